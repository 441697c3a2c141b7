#include "app/updater/ferrow/io/zip_preflight.hpp"

#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"
#include "platform/zip/zip_reader.hpp"
#include "platform/zip/zip_source.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace tarvik {

namespace {

using platform::FormatError;
using platform::zipUint16;
using platform::zipUint32;
using platform::zipUint64;
namespace zip_signature = platform::zip_signature;

constexpr std::array<std::string_view, 3> kReservedStageFiles = {
    ".ferrow_artifact.zip", ".ferrow_release_manifest.json", ".ferrow_stage_provenance.json"};

std::int64_t zipInt64(const char* p) { return static_cast<std::int64_t>(zipUint64(p)); }

bool addOverflows(std::int64_t a, std::int64_t b, std::int64_t& sum) { return __builtin_add_overflow(a, b, &sum); }

std::string foldedPathKey(const std::string& path) {
  utf8proc_uint8_t* folded = nullptr;
  const auto length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(path.data()), static_cast<utf8proc_ssize_t>(path.size()),
                   &folded, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
  if (length < 0) return path;
  std::string key(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(length));
  std::free(folded);
  return key;
}

/// The paths an archive unpacks to. Two entries at one path would be written one over
/// the other, and paths equal but for letter case (including the folders they imply)
/// collide on case-insensitive file systems and in the install helper's rules.
class ArchivePathSet {
 public:
  void add(const std::string& path, const std::string& name) {
    if (!entries_.insert(path).second) throw FormatError("ZIP entries share one path: " + name);
    for (std::size_t end = path.find('/'); ; end = path.find('/', end + 1)) {
      const std::string prefix = path.substr(0, end);
      const auto [at, inserted] = folded_.try_emplace(foldedPathKey(prefix), prefix);
      if (!inserted && at->second != prefix) throw FormatError("ZIP entry paths differ only in letter case: " + name);
      if (end == std::string::npos) break;
    }
  }

 private:
  std::unordered_set<std::string> entries_;
  std::unordered_map<std::string, std::string> folded_;
};

std::string latin1Name(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) platform::appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

struct EndOfCentralDirectory {
  std::int64_t offset = 0;
  std::int64_t totalEntries = 0;
  std::int64_t directorySize = 0;
  std::int64_t directoryOffset = 0;
};

struct DirectoryLocation {
  std::int64_t entries = 0;
  std::int64_t size = 0;
  std::int64_t offset = 0;
  std::int64_t limit = 0;
};

struct Zip64Extra {
  std::optional<std::int64_t> uncompressedSize;
  std::optional<std::int64_t> compressedSize;
  std::optional<std::int64_t> localHeaderOffset;
  std::optional<std::int64_t> diskNumber;
};

struct LocalRecord {
  std::int64_t offset = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::int64_t compressedSize = 0;
  std::int64_t uncompressedSize = 0;
  std::string nameBytes;
  bool zip64Sizes = false;
};

struct DataDescriptorCandidate {
  std::uint32_t crc32 = 0;
  std::int64_t compressedSize = 0;
  std::int64_t uncompressedSize = 0;
};

class Preflight {
 public:
  Preflight(const platform::ZipSource& archive, std::int64_t maxEntryBytes, std::int64_t maxTotalBytes,
            bool rejectSymlinks)
      : archive_(archive), maxEntryBytes_(maxEntryBytes), maxTotalBytes_(maxTotalBytes), rejectSymlinks_(rejectSymlinks) {}

  void run() {
    const auto end = readEndOfCentralDirectory();
    const auto location = readDirectoryLocation(end);
    if (location.entries > kZipMaxEntries) {
      throw FormatError("ZIP contains " + std::to_string(location.entries) + " entries; limit is " +
                        std::to_string(kZipMaxEntries) + ".");
    }
    if (location.offset < 0 || location.size < 0) throw FormatError("ZIP64 directory metadata overflows.");
    std::int64_t directoryEnd = 0;
    if (addOverflows(location.offset, location.size, directoryEnd) || directoryEnd > location.limit) {
      throw FormatError("ZIP central-directory range is invalid.");
    }
    auto records = walkCentralDirectory(location, directoryEnd);
    std::stable_sort(records.begin(), records.end(),
                     [](const LocalRecord& a, const LocalRecord& b) { return a.offset < b.offset; });
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (i + 1 < records.size() && records[i + 1].offset == records[i].offset) {
        throw FormatError("ZIP local-file offsets overlap.");
      }
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
      const std::int64_t areaEnd = i + 1 < records.size() ? records[i + 1].offset : location.offset;
      validateLocalRecord(records[i], areaEnd);
    }
  }

 private:
  std::string readAt(std::int64_t offset, std::int64_t length) const {
    if (offset < 0 || length < 0) throw FormatError("ZIP metadata range is invalid.");
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (archive_.readAt(offset, bytes.data(), bytes.size()) != bytes.size()) {
      throw FormatError("ZIP metadata is truncated.");
    }
    return bytes;
  }

  EndOfCentralDirectory readEndOfCentralDirectory() const {
    const std::int64_t fileSize = archive_.size();
    const std::int64_t windowLength = std::min<std::int64_t>(fileSize, 22 + 65535);
    const std::int64_t windowStart = fileSize - windowLength;
    const std::string window = readAt(windowStart, windowLength);
    for (std::int64_t i = windowLength - 22; i >= 0; --i) {
      const char* p = window.data() + i;
      if (zipUint32(p) != zip_signature::kEndOfCentralDirectory) continue;
      if (windowStart + i + 22 + zipUint16(p + 20) != fileSize) continue;
      const std::uint16_t disk = zipUint16(p + 4);
      const std::uint16_t directoryDisk = zipUint16(p + 6);
      const std::uint16_t diskEntries = zipUint16(p + 8);
      const std::uint16_t totalEntries = zipUint16(p + 10);
      if (disk != 0 || directoryDisk != 0 || diskEntries != totalEntries) {
        throw FormatError("Multi-disk ZIP archives are unsupported.");
      }
      return {.offset = windowStart + i,
              .totalEntries = totalEntries,
              .directorySize = zipUint32(p + 12),
              .directoryOffset = zipUint32(p + 16)};
    }
    throw FormatError("ZIP end-of-central-directory is malformed.");
  }

  DirectoryLocation readDirectoryLocation(const EndOfCentralDirectory& end) const {
    if (end.totalEntries != 0xFFFF && end.directorySize != 0xFFFFFFFF && end.directoryOffset != 0xFFFFFFFF) {
      return {.entries = end.totalEntries, .size = end.directorySize, .offset = end.directoryOffset, .limit = end.offset};
    }
    if (end.offset < 20) throw FormatError("ZIP64 locator is missing.");
    const std::int64_t locatorOffset = end.offset - 20;
    const std::string locator = readAt(locatorOffset, 20);
    if (zipUint32(locator.data()) != zip_signature::kZip64Locator || zipUint32(locator.data() + 4) != 0 ||
        zipUint32(locator.data() + 16) != 1) {
      throw FormatError("ZIP64 locator is malformed.");
    }
    const std::int64_t recordOffset = zipInt64(locator.data() + 8);
    if (recordOffset < 0 || recordOffset > locatorOffset - 56) throw FormatError("ZIP64 directory record range is invalid.");
    const std::string record = readAt(recordOffset, 56);
    const std::int64_t recordSize = zipInt64(record.data() + 4);
    std::int64_t recordEnd = 0;
    const bool endOverflows = recordSize < 0 || addOverflows(recordOffset, recordSize, recordEnd) ||
                              addOverflows(recordEnd, 12, recordEnd);
    if (zipUint32(record.data()) != zip_signature::kZip64EndOfCentralDirectory || recordSize < 44 || endOverflows ||
        recordEnd > locatorOffset || zipUint32(record.data() + 16) != 0 || zipUint32(record.data() + 20) != 0) {
      throw FormatError("ZIP64 directory record is malformed.");
    }
    const std::int64_t diskEntries = zipInt64(record.data() + 24);
    const std::int64_t totalEntries = zipInt64(record.data() + 32);
    if (diskEntries != totalEntries || totalEntries < 0) throw FormatError("ZIP64 entry count is invalid.");
    return {.entries = totalEntries,
            .size = zipInt64(record.data() + 40),
            .offset = zipInt64(record.data() + 48),
            .limit = recordOffset};
  }

  static Zip64Extra readZip64Extra(std::string_view extra, bool needUncompressed, bool needCompressed,
                                   bool needOffset, bool needDisk) {
    if (!needUncompressed && !needCompressed && !needOffset && !needDisk) return {};
    std::size_t at = 0;
    while (at < extra.size()) {
      if (extra.size() - at < 4) throw FormatError("ZIP extra field is truncated.");
      const std::uint16_t id = zipUint16(extra.data() + at);
      const std::size_t length = zipUint16(extra.data() + at + 2);
      if (extra.size() - at - 4 < length) throw FormatError("ZIP extra field length is invalid.");
      if (id == 0x0001) {
        Zip64Extra values;
        std::size_t field = at + 4;
        const std::size_t fieldEnd = field + length;
        const auto take = [&](bool need, std::size_t width, const char* missing) -> std::optional<std::int64_t> {
          if (!need) return std::nullopt;
          if (fieldEnd - field < width) throw FormatError(missing);
          const std::int64_t value = width == 8 ? zipInt64(extra.data() + field) : zipUint32(extra.data() + field);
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

  std::vector<LocalRecord> walkCentralDirectory(const DirectoryLocation& location, std::int64_t directoryEnd) {
    std::vector<LocalRecord> records;
    records.reserve(static_cast<std::size_t>(std::min<std::int64_t>(location.entries, location.size / 46)));
    ArchivePathSet paths;
    std::int64_t total = 0;
    std::int64_t position = location.offset;
    for (std::int64_t index = 0; index < location.entries; ++index) {
      if (directoryEnd - position < 46) throw FormatError("ZIP central directory is truncated.");
      const std::string header = readAt(position, 46);
      const char* h = header.data();
      if (zipUint32(h) != zip_signature::kCentralFile) throw FormatError("ZIP central-file header is malformed.");
      const std::uint16_t madeBy = zipUint16(h + 4);
      const std::uint16_t nameLength = zipUint16(h + 28);
      const std::uint16_t extraLength = zipUint16(h + 30);
      const std::uint16_t commentLength = zipUint16(h + 32);
      const std::int64_t variable = std::int64_t{nameLength} + extraLength + commentLength;
      if (directoryEnd - position - 46 < variable) throw FormatError("ZIP central-file metadata is truncated.");
      LocalRecord record;
      record.flags = zipUint16(h + 8);
      record.method = zipUint16(h + 10);
      record.crc32 = zipUint32(h + 16);
      const std::uint32_t compressed32 = zipUint32(h + 20);
      const std::uint32_t uncompressed32 = zipUint32(h + 24);
      const std::uint16_t disk16 = zipUint16(h + 34);
      const std::uint32_t external = zipUint32(h + 38);
      const std::uint32_t offset32 = zipUint32(h + 42);
      record.nameBytes = readAt(position + 46, nameLength);
      const std::string extra = readAt(position + 46 + nameLength, extraLength);

      const auto zip64 = readZip64Extra(extra, uncompressed32 == 0xFFFFFFFF, compressed32 == 0xFFFFFFFF,
                                        offset32 == 0xFFFFFFFF, disk16 == 0xFFFF);
      record.uncompressedSize = zip64.uncompressedSize.value_or(uncompressed32);
      record.compressedSize = zip64.compressedSize.value_or(compressed32);
      record.offset = zip64.localHeaderOffset.value_or(offset32);
      record.zip64Sizes = compressed32 == 0xFFFFFFFF || uncompressed32 == 0xFFFFFFFF;
      if (zip64.diskNumber.value_or(disk16) != 0) throw FormatError("Multi-disk ZIP archives are unsupported.");
      if (record.uncompressedSize < 0 || record.compressedSize < 0 || record.offset < 0) {
        throw FormatError("ZIP64 entry metadata overflows.");
      }
      if (record.uncompressedSize > maxEntryBytes_) {
        throw FormatError("ZIP entry exceeds the " + std::to_string(maxEntryBytes_) + "-byte limit.");
      }
      total += record.uncompressedSize;
      if (total > maxTotalBytes_) {
        throw FormatError("ZIP entries exceed the " + std::to_string(maxTotalBytes_) + "-byte cumulative limit.");
      }
      const std::string name =
          (record.flags & 0x800) != 0 ? platform::decodeUtf8Strict(record.nameBytes) : latin1Name(record.nameBytes);
      const std::string path = normalizeArchivePath(name);
      if (rejectSymlinks_ && (madeBy >> 8) == 3 && ((external >> 16) & 0xF000) == 0xA000) {
        throw FormatError("ZIP entry is a symbolic link: " + name);
      }
      if (!path.empty()) paths.add(path, name);
      records.push_back(std::move(record));
      position += 46 + variable;
    }
    if (position != directoryEnd) throw FormatError("ZIP central-directory size is inconsistent.");
    return records;
  }

  void validateLocalRecord(const LocalRecord& record, std::int64_t areaEnd) const {
    if (record.offset > areaEnd - 30) throw FormatError("ZIP local-file header range is invalid.");
    const std::string header = readAt(record.offset, 30);
    const char* h = header.data();
    if (zipUint32(h) != zip_signature::kLocalFile) throw FormatError("ZIP local-file header is malformed.");
    const std::uint16_t flags = zipUint16(h + 6);
    const std::uint16_t method = zipUint16(h + 8);
    const std::uint32_t crc = zipUint32(h + 14);
    const std::uint32_t compressed32 = zipUint32(h + 18);
    const std::uint32_t uncompressed32 = zipUint32(h + 22);
    const std::uint16_t nameLength = zipUint16(h + 26);
    const std::uint16_t extraLength = zipUint16(h + 28);
    if (flags != record.flags) throw FormatError("ZIP local and central general-purpose flags differ.");
    if (method != record.method) throw FormatError("ZIP local and central compression methods differ.");
    std::int64_t dataStart = 0;
    std::int64_t dataEnd = 0;
    if (addOverflows(record.offset, 30 + std::int64_t{nameLength} + extraLength, dataStart) ||
        addOverflows(dataStart, record.compressedSize, dataEnd) || dataEnd > areaEnd) {
      throw FormatError("ZIP local-file data range is invalid.");
    }
    if (readAt(record.offset + 30, nameLength) != record.nameBytes) {
      throw FormatError("ZIP local and central filenames differ.");
    }
    const std::string extra = readAt(record.offset + 30 + nameLength, extraLength);
    const auto zip64 = readZip64Extra(extra, uncompressed32 == 0xFFFFFFFF, compressed32 == 0xFFFFFFFF, false, false);
    const std::int64_t localCompressed = zip64.compressedSize.value_or(compressed32);
    const std::int64_t localUncompressed = zip64.uncompressedSize.value_or(uncompressed32);
    if (localCompressed < 0 || localUncompressed < 0) throw FormatError("ZIP64 local entry metadata overflows.");

    if ((flags & 0x8) == 0) {
      if (crc != record.crc32) throw FormatError("ZIP local and central CRC values differ.");
      if (localCompressed != record.compressedSize) throw FormatError("ZIP local and central compressed sizes differ.");
      if (localUncompressed != record.uncompressedSize) {
        throw FormatError("ZIP local and central uncompressed sizes differ.");
      }
      return;
    }
    if (crc != 0 && crc != record.crc32) throw FormatError("ZIP local and central CRC values differ.");
    validateDescriptorLocalSize(compressed32, localCompressed, record.compressedSize, "compressed");
    validateDescriptorLocalSize(uncompressed32, localUncompressed, record.uncompressedSize, "uncompressed");
    validateDataDescriptor(record, dataEnd, areaEnd);
  }

  static void validateDescriptorLocalSize(std::uint32_t field, std::int64_t local, std::int64_t central,
                                          const char* which) {
    if (field != 0 && local != central) throw FormatError(std::string("ZIP local and central ") + which + " sizes differ.");
  }

  void validateDataDescriptor(const LocalRecord& record, std::int64_t position, std::int64_t areaEnd) const {
    const std::int64_t room = areaEnd - position;
    const std::int64_t unsignedLength = record.zip64Sizes ? 20 : 12;
    const std::int64_t signedLength = unsignedLength + 4;
    if (room < unsignedLength) throw FormatError("ZIP data descriptor is truncated.");
    const std::int64_t readLength = std::min(room, signedLength);
    const std::string bytes = readAt(position, readLength);
    const auto candidateAt = [&](std::size_t at) {
      const char* p = bytes.data() + at;
      if (record.zip64Sizes) {
        return DataDescriptorCandidate{zipUint32(p), zipInt64(p + 4), zipInt64(p + 12)};
      }
      return DataDescriptorCandidate{zipUint32(p), zipUint32(p + 4), zipUint32(p + 8)};
    };
    const bool signature = zipUint32(bytes.data()) == zip_signature::kDataDescriptor;
    const bool signedRead = readLength == signedLength;
    std::vector<DataDescriptorCandidate> candidates;
    if (signature && signedRead) candidates.push_back(candidateAt(4));
    candidates.push_back(candidateAt(0));
    bool negative = false;
    for (const auto& c : candidates) {
      if (c.compressedSize < 0 || c.uncompressedSize < 0) {
        negative = true;
        continue;
      }
      if (c.crc32 == record.crc32 && c.compressedSize == record.compressedSize &&
          c.uncompressedSize == record.uncompressedSize) {
        return;
      }
    }
    if (negative) throw FormatError("ZIP64 data descriptor metadata overflows.");
    if (!signature || signedRead) throw FormatError("ZIP data descriptor and central metadata differ.");
    throw FormatError("ZIP data descriptor is truncated.");
  }

  const platform::ZipSource& archive_;
  std::int64_t maxEntryBytes_;
  std::int64_t maxTotalBytes_;
  bool rejectSymlinks_;
};

}  // namespace

std::string normalizeArchivePath(std::string_view name) {
  std::string slashed(name);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const bool drive = slashed.size() >= 2 && std::isalpha(static_cast<unsigned char>(slashed[0])) != 0 &&
                     static_cast<unsigned char>(slashed[0]) < 0x80 && slashed[1] == ':';
  bool unsafe = slashed.starts_with('/') || drive;
  std::string out;
  std::size_t start = 0;
  while (start <= slashed.size()) {
    const std::size_t end = std::min(slashed.find('/', start), slashed.size());
    const std::string_view segment = std::string_view(slashed).substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") unsafe = true;
    if (!out.empty()) out += '/';
    out += segment;
  }
  if (unsafe) throw FormatError("Unsafe update path: " + std::string(name));
  return out;
}

void preflightZipArchive(const platform::ZipSource& archive, std::int64_t maxEntryBytes, std::int64_t maxTotalBytes,
                         bool rejectSymlinks) {
  if (archive.size() < 22) throw FormatError("ZIP end-of-central-directory is missing.");
  try {
    Preflight(archive, maxEntryBytes, maxTotalBytes, rejectSymlinks).run();
  } catch (const FormatError&) {
    throw;
  } catch (const std::filesystem::filesystem_error& error) {
    throw FormatError("Unable to read ZIP metadata: " + error.code().message());
  } catch (const std::out_of_range&) {
    throw FormatError("ZIP metadata contains an invalid range.");
  } catch (const std::length_error&) {
    throw FormatError("ZIP metadata contains an invalid range.");
  }
}

void validateDecodedArchive(const std::vector<platform::ZipEntry>& entries, const std::filesystem::path& destination,
                            std::int64_t maxEntryBytes, std::int64_t maxTotalBytes) {
  const auto count = static_cast<std::int64_t>(entries.size());
  if (count > kZipMaxEntries) {
    throw FormatError("ZIP contains " + std::to_string(count) + " entries; limit is " + std::to_string(kZipMaxEntries) +
                      ".");
  }
  const std::filesystem::path root = std::filesystem::absolute(destination).lexically_normal();
  ArchivePathSet paths;
  std::int64_t total = 0;
  for (const auto& entry : entries) {
    if (entry.size < 0 || entry.size > maxEntryBytes) throw FormatError("ZIP entry is too large: " + entry.name);
    total += entry.size;
    if (total > maxTotalBytes) throw FormatError("ZIP cumulative uncompressed size is too large.");
    const std::string path = normalizeArchivePath(entry.name);
    if (path.empty()) continue;
    if (path.find('/') == std::string::npos) {
      std::string lower = path;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (std::find(kReservedStageFiles.begin(), kReservedStageFiles.end(), lower) != kReservedStageFiles.end()) {
        throw FormatError("ZIP entry uses a reserved updater control-plane file: " + entry.name);
      }
    }
    if (!entry.linkTarget.empty()) throw FormatError("ZIP entry is a symbolic link: " + entry.name);
    const std::filesystem::path target = (root / path).lexically_normal();
    const auto relative = target.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") {
      throw FormatError("ZIP entry escapes staging root: " + entry.name);
    }
    paths.add(path, entry.name);
  }
}

}  // namespace tarvik
