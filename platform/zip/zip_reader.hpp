#pragma once

#include "platform/zip/zip_source.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {

/// One entry of a ZIP central directory, as `ZipReader` decodes it.
struct ZipEntry {
  /// The entry name as UTF-8: decoded strictly when the archive flags it as UTF-8,
  /// otherwise byte by byte as ISO-8859-1. Not normalised: callers judge its safety.
  std::string name;
  /// False for a folder (a name ending in "/", or a folder type in the attributes).
  bool isFile = true;
  /// Unix `st_mode` (type and permission bits) when the archive was made on Unix, else 0.
  std::uint32_t mode = 0;
  /// The declared uncompressed size.
  std::int64_t size = 0;
  /// The target of a Unix symbolic-link entry (its content); empty for anything else.
  std::string linkTarget;

  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::int64_t compressedSize = 0;
  std::int64_t localHeaderOffset = 0;

  bool operator==(const ZipEntry&) const = default;
};

/// Reads a ZIP archive's central directory (classic and zip64) and decodes entries
/// (stored and deflate) as streams, never holding the archive or an entry in memory.
/// Structural faults are `FormatError`s; read failures of the source pass through.
///
/// The reader only guards its own memory and reads; it does not judge names, sizes or
/// limits: callers that unpack untrusted archives check the entries first. Blocking:
/// use it off the event loop. One reader may decode from one thread at a time.
class ZipReader {
 public:
  explicit ZipReader(std::unique_ptr<ZipSource> source);
  static ZipReader open(const std::filesystem::path& archive);

  /// Every entry, in central-directory order.
  const std::vector<ZipEntry>& entries() const { return entries_; }

  /// Decodes `entry`'s content into `sink` in slices; checks the CRC-32, that the
  /// compressed data ends where its size says, and that the content is exactly the
  /// declared size: a slice that would carry it past that size fails before the sink
  /// sees it.
  void decode(const ZipEntry& entry, const std::function<void(std::string_view)>& sink) const;

 private:
  void readDirectory();
  std::int64_t dataStart(const ZipEntry& entry) const;

  std::unique_ptr<ZipSource> source_;
  std::vector<ZipEntry> entries_;
};

}  // namespace tarvik::platform
