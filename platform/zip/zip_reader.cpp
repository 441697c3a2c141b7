#include "platform/zip/zip_reader.hpp"

#include "platform/base/errors.hpp"
#include "platform/zip/zip_records.hpp"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string>

namespace tarvik::platform {

namespace {

constexpr std::int64_t kZipReaderSlice = 256 * 1024;
constexpr std::size_t kMaxLinkTarget = 4096;

std::string readZipBytes(const ZipSource& source, std::int64_t offset, std::int64_t length) {
  if (offset < 0 || length < 0 || offset > source.size() || length > source.size() - offset) {
    throw FormatError("ZIP archive is truncated.");
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (source.readAt(offset, bytes.data(), bytes.size()) != bytes.size()) throw FormatError("ZIP archive is truncated.");
  return bytes;
}

std::int64_t checkedZipSize(std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    throw FormatError("ZIP64 entry metadata overflows.");
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace

ZipReader::ZipReader(std::unique_ptr<ZipSource> source) : source_(std::move(source)) { readDirectory(); }

ZipReader ZipReader::open(const std::filesystem::path& archive) {
  return ZipReader(std::make_unique<FileZipSource>(archive));
}

void ZipReader::readDirectory() {
  const std::int64_t fileSize = source_->size();
  if (fileSize < 22) throw FormatError("ZIP end-of-central-directory is missing.");
  const std::int64_t windowStart = fileSize - std::min<std::int64_t>(fileSize, 22 + 65535);
  const std::string window = readZipBytes(*source_, windowStart, fileSize - windowStart);
  std::int64_t end = -1;
  for (auto i = static_cast<std::int64_t>(window.size()) - 22; i >= 0; --i) {
    const char* p = window.data() + i;
    if (zipUint32(p) == zip_signature::kEndOfCentralDirectory &&
        i + 22 + zipUint16(p + 20) == static_cast<std::int64_t>(window.size())) {
      end = i;
      break;
    }
  }
  if (end < 0) throw FormatError("ZIP end-of-central-directory is malformed.");
  const char* record = window.data() + end;
  std::uint64_t count = zipUint16(record + 10);
  std::uint64_t directorySize = zipUint32(record + 12);
  std::uint64_t directoryOffset = zipUint32(record + 16);
  const std::int64_t endOffset = windowStart + end;
  std::int64_t limit = endOffset;
  if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
    if (endOffset < 20) throw FormatError("ZIP64 locator is missing.");
    const std::string locator = readZipBytes(*source_, endOffset - 20, 20);
    if (zipUint32(locator.data()) != zip_signature::kZip64Locator) {
      if (!classicEndHoldsFullCount(count, directorySize, directoryOffset)) {
        throw FormatError("ZIP64 locator is malformed.");
      }
    } else {
      const std::int64_t recordOffset = checkedZipSize(zipUint64(locator.data() + 8));
      const std::string zip64 = readZipBytes(*source_, recordOffset, 56);
      if (zipUint32(zip64.data()) != zip_signature::kZip64EndOfCentralDirectory) {
        throw FormatError("ZIP64 directory record is malformed.");
      }
      count = zipUint64(zip64.data() + 32);
      directorySize = zipUint64(zip64.data() + 40);
      directoryOffset = zipUint64(zip64.data() + 48);
      limit = recordOffset;
    }
  }
  const std::int64_t offset = checkedZipSize(directoryOffset);
  const std::int64_t size = checkedZipSize(directorySize);
  if (size > limit - offset || offset > limit) throw FormatError("ZIP central-directory range is invalid.");
  // Each central header takes at least 46 bytes: a count beyond that is a lie that must
  // not size our allocation.
  if (count > static_cast<std::uint64_t>(size / 46)) throw FormatError("ZIP central directory is truncated.");

  entries_.reserve(static_cast<std::size_t>(count));
  std::int64_t position = offset;
  const std::int64_t directoryEnd = offset + size;
  for (std::uint64_t index = 0; index < count; ++index) {
    if (directoryEnd - position < 46) throw FormatError("ZIP central directory is truncated.");
    const auto header = ZipCentralHeader::read(readZipBytes(*source_, position, ZipCentralHeader::kSize).data());
    if (header.signature != zip_signature::kCentralFile) throw FormatError("ZIP central-file header is malformed.");
    const std::int64_t variable = std::int64_t{header.nameLength} + header.extraLength + header.commentLength;
    if (directoryEnd - position - 46 < variable) throw FormatError("ZIP central-file metadata is truncated.");
    const std::string nameBytes = readZipBytes(*source_, position + 46, header.nameLength);
    const std::string extra = readZipBytes(*source_, position + 46 + header.nameLength, header.extraLength);
    const auto zip64 = readZip64Extra(extra, header.uncompressedSize == 0xFFFFFFFF,
                                      header.compressedSize == 0xFFFFFFFF, header.localHeaderOffset == 0xFFFFFFFF,
                                      false);

    ZipEntry entry;
    entry.flags = header.flags;
    entry.method = header.method;
    entry.crc32 = header.crc32;
    entry.size = zip64.uncompressedSize.value_or(header.uncompressedSize);
    entry.compressedSize = zip64.compressedSize.value_or(header.compressedSize);
    entry.localHeaderOffset = zip64.localHeaderOffset.value_or(header.localHeaderOffset);
    if (entry.size < 0 || entry.compressedSize < 0 || entry.localHeaderOffset < 0) {
      throw FormatError("ZIP64 entry metadata overflows.");
    }
    entry.name = decodeZipEntryName(nameBytes, header.flags);
    if ((header.madeBy >> 8) == 3) entry.mode = header.externalAttributes >> 16;
    const bool folderName = !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
    entry.isFile =
        !(folderName || (entry.mode != 0 && S_ISDIR(entry.mode)) || (header.externalAttributes & 0x10) != 0);
    entries_.push_back(std::move(entry));
    position += 46 + variable;
  }

  for (auto& entry : entries_) {
    if (entry.mode == 0 || !S_ISLNK(entry.mode)) continue;
    std::string target;
    try {
      decode(entry, [&](std::string_view bytes) {
        if (target.size() + bytes.size() > kMaxLinkTarget) throw FormatError("ZIP symbolic-link target is too long: " + entry.name);
        target.append(bytes);
      });
    } catch (const FormatError&) {
      // A link whose target cannot be read is still a link: keep it recognisable.
      target = "?";
    }
    entry.linkTarget = target.empty() ? std::string("?") : std::move(target);
  }
}

std::int64_t ZipReader::dataStart(const ZipEntry& entry) const {
  const auto header = ZipLocalHeader::read(readZipBytes(*source_, entry.localHeaderOffset, ZipLocalHeader::kSize).data());
  if (header.signature != zip_signature::kLocalFile) throw FormatError("ZIP local-file header is malformed.");
  return entry.localHeaderOffset + 30 + header.nameLength + header.extraLength;
}

void ZipReader::decode(const ZipEntry& entry, const std::function<void(std::string_view)>& sink) const {
  if ((entry.flags & 0x1) != 0) throw FormatError("Encrypted ZIP entries are unsupported: " + entry.name);
  if (entry.method != 0 && entry.method != 8) {
    throw FormatError("Unsupported ZIP compression method " + std::to_string(entry.method) + ": " + entry.name);
  }
  const std::int64_t start = dataStart(entry);
  if (start > source_->size() || entry.compressedSize > source_->size() - start) {
    throw FormatError("ZIP entry data is truncated: " + entry.name);
  }
  std::string input(static_cast<std::size_t>(std::min(entry.compressedSize, kZipReaderSlice)), '\0');
  uLong crc = ::crc32(0, nullptr, 0);
  std::int64_t produced = 0;
  const auto emit = [&](const char* data, std::size_t length) {
    // Data that decodes to more than the entry declares stops there: nothing past the
    // declared size reaches the sink.
    if (static_cast<std::int64_t>(length) > entry.size - produced) {
      throw FormatError("ZIP entry decoded size differs from metadata: " + entry.name);
    }
    produced += static_cast<std::int64_t>(length);
    std::size_t done = 0;
    while (done < length) {
      // zlib counts in 32-bit lengths.
      const auto part = static_cast<uInt>(std::min<std::size_t>(length - done, 1u << 30));
      crc = ::crc32(crc, reinterpret_cast<const Bytef*>(data + done), part);
      done += part;
    }
    if (length > 0) sink(std::string_view(data, length));
  };

  std::int64_t position = start;
  std::int64_t left = entry.compressedSize;
  if (entry.method == 0) {
    while (left > 0) {
      const auto length = static_cast<std::size_t>(std::min<std::int64_t>(left, kZipReaderSlice));
      if (source_->readAt(position, input.data(), length) != length) throw FormatError("ZIP entry data is truncated: " + entry.name);
      emit(input.data(), length);
      position += static_cast<std::int64_t>(length);
      left -= static_cast<std::int64_t>(length);
    }
  } else {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    struct InflateEnd {
      z_stream* s;
      ~InflateEnd() { inflateEnd(s); }
    } ender{&stream};
    std::string output(kZipReaderSlice, '\0');
    int status = Z_OK;
    while (status != Z_STREAM_END) {
      if (stream.avail_in == 0) {
        if (left == 0) throw FormatError("ZIP entry data is corrupt: " + entry.name);
        const auto length = static_cast<std::size_t>(std::min<std::int64_t>(left, kZipReaderSlice));
        if (source_->readAt(position, input.data(), length) != length) throw FormatError("ZIP entry data is truncated: " + entry.name);
        position += static_cast<std::int64_t>(length);
        left -= static_cast<std::int64_t>(length);
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(length);
      }
      stream.next_out = reinterpret_cast<Bytef*>(output.data());
      stream.avail_out = static_cast<uInt>(output.size());
      status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && !(status == Z_BUF_ERROR && stream.avail_in == 0)) {
        throw FormatError("ZIP entry data is corrupt: " + entry.name);
      }
      emit(output.data(), output.size() - stream.avail_out);
    }
    if (stream.avail_in != 0 || left != 0) throw FormatError("ZIP entry data is corrupt: " + entry.name);
  }
  if (produced != entry.size) throw FormatError("ZIP entry decoded size differs from metadata: " + entry.name);
  if (static_cast<std::uint32_t>(crc) != entry.crc32) throw FormatError("ZIP entry CRC-32 differs: " + entry.name);
}

}  // namespace tarvik::platform
