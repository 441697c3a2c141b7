#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvik::platform {

/// The bytes of a ZIP archive, read at any offset without loading the whole archive.
/// Reads block on the disk for a file: use them off the event loop.
class ZipSource {
 public:
  virtual ~ZipSource() = default;
  virtual std::int64_t size() const = 0;
  /// Reads up to `length` bytes at `offset` into `out`; returns how many were read,
  /// fewer only at the end of the source. Offsets past the end read nothing.
  virtual std::size_t readAt(std::int64_t offset, char* out, std::size_t length) const = 0;
};

/// An archive file held open for reading; closed when destroyed. Opening or reading
/// failures are `std::filesystem::filesystem_error`.
class FileZipSource final : public ZipSource {
 public:
  explicit FileZipSource(const std::filesystem::path& path);
  ~FileZipSource() override;
  FileZipSource(const FileZipSource&) = delete;
  FileZipSource& operator=(const FileZipSource&) = delete;

  std::int64_t size() const override { return size_; }
  std::size_t readAt(std::int64_t offset, char* out, std::size_t length) const override;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::int64_t size_ = 0;
};

/// An archive in memory (for tests and fuzzing); `bytes` must outlive the source.
class MemoryZipSource final : public ZipSource {
 public:
  explicit MemoryZipSource(std::string_view bytes) : bytes_(bytes) {}
  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::size_t readAt(std::int64_t offset, char* out, std::size_t length) const override;

 private:
  std::string_view bytes_;
};

/// Little-endian fields of ZIP records.
inline std::uint16_t zipUint16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
inline std::uint32_t zipUint32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
inline std::uint64_t zipUint64(const char* p) {
  return static_cast<std::uint64_t>(zipUint32(p)) | (static_cast<std::uint64_t>(zipUint32(p + 4)) << 32);
}

namespace zip_signature {
inline constexpr std::uint32_t kLocalFile = 0x04034b50;
inline constexpr std::uint32_t kCentralFile = 0x02014b50;
inline constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
inline constexpr std::uint32_t kZip64EndOfCentralDirectory = 0x06064b50;
inline constexpr std::uint32_t kZip64Locator = 0x07064b50;
inline constexpr std::uint32_t kDataDescriptor = 0x08074b50;
}  // namespace zip_signature

}  // namespace tarvik::platform
