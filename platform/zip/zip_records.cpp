#include "platform/zip/zip_records.hpp"

#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"
#include "platform/zip/zip_source.hpp"

namespace tarvik::platform {

ZipCentralHeader ZipCentralHeader::read(const char* h) {
  return {.signature = zipUint32(h),
          .madeBy = zipUint16(h + 4),
          .flags = zipUint16(h + 8),
          .method = zipUint16(h + 10),
          .crc32 = zipUint32(h + 16),
          .compressedSize = zipUint32(h + 20),
          .uncompressedSize = zipUint32(h + 24),
          .nameLength = zipUint16(h + 28),
          .extraLength = zipUint16(h + 30),
          .commentLength = zipUint16(h + 32),
          .diskNumberStart = zipUint16(h + 34),
          .externalAttributes = zipUint32(h + 38),
          .localHeaderOffset = zipUint32(h + 42)};
}

ZipLocalHeader ZipLocalHeader::read(const char* h) {
  return {.signature = zipUint32(h),
          .flags = zipUint16(h + 6),
          .method = zipUint16(h + 8),
          .crc32 = zipUint32(h + 14),
          .compressedSize = zipUint32(h + 18),
          .uncompressedSize = zipUint32(h + 22),
          .nameLength = zipUint16(h + 26),
          .extraLength = zipUint16(h + 28)};
}

Zip64Values readZip64Extra(std::string_view extra, bool needUncompressed, bool needCompressed, bool needOffset,
                           bool needDisk) {
  if (!needUncompressed && !needCompressed && !needOffset && !needDisk) return {};
  std::size_t at = 0;
  while (at < extra.size()) {
    if (extra.size() - at < 4) throw FormatError("ZIP extra field is truncated.");
    const std::uint16_t id = zipUint16(extra.data() + at);
    const std::size_t length = zipUint16(extra.data() + at + 2);
    if (extra.size() - at - 4 < length) throw FormatError("ZIP extra field length is invalid.");
    if (id == 0x0001) {
      Zip64Values values;
      std::size_t field = at + 4;
      const std::size_t fieldEnd = field + length;
      const auto take = [&](bool need, std::size_t width, const char* missing) -> std::optional<std::int64_t> {
        if (!need) return std::nullopt;
        if (fieldEnd - field < width) throw FormatError(missing);
        const std::int64_t value =
            width == 8 ? static_cast<std::int64_t>(zipUint64(extra.data() + field)) : zipUint32(extra.data() + field);
        field += width;
        return value;
      };
      values.uncompressedSize = take(needUncompressed, 8, "ZIP64 uncompressed size is missing.");
      values.compressedSize = take(needCompressed, 8, "ZIP64 compressed size is missing.");
      values.localHeaderOffset = take(needOffset, 8, "ZIP64 local-header offset is missing.");
      values.diskNumber = take(needDisk, 4, "ZIP64 disk number is missing.");
      return values;
    }
    at += 4 + length;
  }
  throw FormatError("Required ZIP64 entry metadata is missing.");
}

std::string decodeZipEntryName(std::string_view bytes, std::uint16_t flags) {
  if ((flags & 0x800) != 0) return decodeUtf8Strict(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace tarvik::platform
