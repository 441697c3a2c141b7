#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {

/// Builds a ZIP archive in memory: stored or deflated files, folders and Unix links, with
/// data descriptors and zip64 records on request. Made for test fixtures and generated
/// benchmark archives, so it can also declare sizes that disagree with the content.
class ZipWriter {
 public:
  struct FileOptions {
    bool deflate = true;
    /// Unix `st_mode`; 0 writes an entry "made by" MS-DOS without Unix attributes.
    std::uint32_t mode = 0100644;
    /// Leaves CRC-32 and sizes out of the local header and writes a descriptor after
    /// the data, with its optional signature when `descriptorSignature`.
    bool dataDescriptor = false;
    bool descriptorSignature = true;
    /// Writes both sizes through zip64 extra fields.
    bool zip64 = false;
    /// The uncompressed size written in the headers, when it should differ from the
    /// content's.
    std::optional<std::uint64_t> declaredSize;
  };

  void addFile(std::string_view name, std::string_view content, const FileOptions& options);
  void addFile(std::string_view name, std::string_view content) { addFile(name, content, FileOptions{}); }
  void addFolder(std::string_view name, std::uint32_t mode = 040755);
  void addSymlink(std::string_view name, std::string_view target);

  /// Ends the archive with its central directory; zip64 end records are written when
  /// the counts need them or `forceZip64End` asks for them. The writer is spent after.
  std::string finish(bool forceZip64End = false);

  /// Bytes written so far (the offset of the next local header).
  std::size_t size() const { return out_.size(); }

 private:
  struct Central {
    std::string name;
    std::uint16_t madeBy = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t uncompressed = 0;
    std::uint32_t external = 0;
    std::uint64_t offset = 0;
    bool zip64 = false;
  };
  void add(Central central, std::string_view data, const FileOptions& options);

  std::string out_;
  std::vector<Central> central_;
};

}  // namespace tarvik::platform
