#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {

/// The fixed part of a central-directory file header (46 bytes, signature first), its
/// 32-bit and 16-bit fields as stored.
struct ZipCentralHeader {
  static constexpr std::size_t kSize = 46;
  std::uint32_t signature = 0;
  std::uint16_t madeBy = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
  std::uint16_t commentLength = 0;
  std::uint16_t diskNumberStart = 0;
  std::uint32_t externalAttributes = 0;
  std::uint32_t localHeaderOffset = 0;

  static ZipCentralHeader read(const char* bytes);
};

/// The fixed part of a local file header (30 bytes, signature first).
struct ZipLocalHeader {
  static constexpr std::size_t kSize = 30;
  std::uint32_t signature = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;

  static ZipLocalHeader read(const char* bytes);
};

/// The values a zip64 extra field supplies in place of saturated header fields. 64-bit
/// values are read as signed: a value with the top bit set comes out negative, for the
/// caller to refuse.
struct Zip64Values {
  std::optional<std::int64_t> uncompressedSize;
  std::optional<std::int64_t> compressedSize;
  std::optional<std::int64_t> localHeaderOffset;
  std::optional<std::int64_t> diskNumber;
};

/// Reads the needed values from the first zip64 record (id 1) of an extra field, in the
/// record's fixed order; the field is not examined when nothing is needed. A malformed
/// field, a missing value or a missing record is a `FormatError`.
Zip64Values readZip64Extra(std::string_view extra, bool needUncompressed, bool needCompressed, bool needOffset,
                           bool needDisk);

/// Whether a classic end record without a zip64 locator still describes its directory:
/// writers that need no zip64 for exactly 65,535 entries store that count as 0xFFFF, the
/// value that otherwise defers to the zip64 record. True when neither the size nor the
/// offset is saturated and the directory is large enough to hold that many entries; the
/// walk then proves the count.
inline bool classicEndHoldsFullCount(std::uint64_t count, std::uint64_t directorySize, std::uint64_t directoryOffset) {
  constexpr std::uint64_t kCentralHeaderSize = 46;
  return count == 0xFFFF && directorySize != 0xFFFFFFFF && directoryOffset != 0xFFFFFFFF &&
         directorySize >= count * kCentralHeaderSize;
}

/// An entry name as UTF-8: strictly decoded when flag bit 11 marks it as UTF-8 (a
/// `FormatError` when malformed), else byte by byte as ISO-8859-1.
std::string decodeZipEntryName(std::string_view bytes, std::uint16_t flags);

}  // namespace tarvik::platform
