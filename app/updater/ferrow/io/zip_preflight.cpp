#include "app/updater/ferrow/io/zip_preflight.hpp"

#include "platform/base/errors.hpp"
#include "platform/stage_names/reserved_stage_names.hpp"
#include "platform/text/utf8.hpp"
#include "platform/zip/zip_reader.hpp"
#include "platform/zip/zip_records.hpp"
#include "platform/zip/zip_source.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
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

// The stage's own files, and the identity marker the install helper writes into the
// installed tree: the install helper refuses the same names, so an archive carrying one is
// refused here before its whole download.
constexpr auto kReservedStageFiles = platform::kReservedStageFileNames;

std::int64_t zipInt64(const char* p) { return static_cast<std::int64_t>(zipUint64(p)); }

bool addOverflows(std::int64_t a, std::int64_t b, std::int64_t& sum) { return __builtin_add_overflow(a, b, &sum); }

// Lower-cases code point by code point, as the install helper compares names.
std::string foldedPathKey(const std::string& path) {
  std::string key;
  key.reserve(path.size());
  for (const char32_t c : platform::toCodePoints(path)) {
    platform::appendUtf8(key, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  }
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
    if (zipUint32(locator.data()) != zip_signature::kZip64Locator &&
        platform::classicEndHoldsFullCount(end.totalEntries, end.directorySize, end.directoryOffset)) {
      return {.entries = end.totalEntries, .size = end.directorySize, .offset = end.directoryOffset, .limit = end.offset};
    }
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

  std::vector<LocalRecord> walkCentralDirectory(const DirectoryLocation& location, std::int64_t directoryEnd) {
    std::vector<LocalRecord> records;
    records.reserve(static_cast<std::size_t>(std::min<std::int64_t>(location.entries, location.size / 46)));
    ArchivePathSet paths;
    std::int64_t total = 0;
    std::int64_t position = location.offset;
    for (std::int64_t index = 0; index < location.entries; ++index) {
      if (directoryEnd - position < 46) throw FormatError("ZIP central directory is truncated.");
      const auto h = platform::ZipCentralHeader::read(readAt(position, platform::ZipCentralHeader::kSize).data());
      if (h.signature != zip_signature::kCentralFile) throw FormatError("ZIP central-file header is malformed.");
      const std::int64_t variable = std::int64_t{h.nameLength} + h.extraLength + h.commentLength;
      if (directoryEnd - position - 46 < variable) throw FormatError("ZIP central-file metadata is truncated.");
      LocalRecord record;
      record.flags = h.flags;
      record.method = h.method;
      record.crc32 = h.crc32;
      record.nameBytes = readAt(position + 46, h.nameLength);
      const std::string extra = readAt(position + 46 + h.nameLength, h.extraLength);

      const auto zip64 = platform::readZip64Extra(extra, h.uncompressedSize == 0xFFFFFFFF, h.compressedSize == 0xFFFFFFFF,
                                                  h.localHeaderOffset == 0xFFFFFFFF, h.diskNumberStart == 0xFFFF);
      record.uncompressedSize = zip64.uncompressedSize.value_or(h.uncompressedSize);
      record.compressedSize = zip64.compressedSize.value_or(h.compressedSize);
      record.offset = zip64.localHeaderOffset.value_or(h.localHeaderOffset);
      record.zip64Sizes = h.compressedSize == 0xFFFFFFFF || h.uncompressedSize == 0xFFFFFFFF;
      if (zip64.diskNumber.value_or(h.diskNumberStart) != 0) throw FormatError("Multi-disk ZIP archives are unsupported.");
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
      const std::string name = platform::decodeZipEntryName(record.nameBytes, record.flags);
      const std::string path = normalizeArchivePath(name);
      // What the reader cannot decode is refused now, before any of the archive is
      // unpacked.
      if ((record.flags & 0x1) != 0) throw FormatError("Encrypted ZIP entries are unsupported: " + name);
      if (record.method != 0 && record.method != 8) {
        throw FormatError("Unsupported ZIP compression method " + std::to_string(record.method) + ": " + name);
      }
      if (rejectSymlinks_ && (h.madeBy >> 8) == 3 && ((h.externalAttributes >> 16) & 0xF000) == 0xA000) {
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
    const auto h = platform::ZipLocalHeader::read(readAt(record.offset, platform::ZipLocalHeader::kSize).data());
    if (h.signature != zip_signature::kLocalFile) throw FormatError("ZIP local-file header is malformed.");
    if (h.flags != record.flags) throw FormatError("ZIP local and central general-purpose flags differ.");
    if (h.method != record.method) throw FormatError("ZIP local and central compression methods differ.");
    std::int64_t dataStart = 0;
    std::int64_t dataEnd = 0;
    if (addOverflows(record.offset, 30 + std::int64_t{h.nameLength} + h.extraLength, dataStart) ||
        addOverflows(dataStart, record.compressedSize, dataEnd) || dataEnd > areaEnd) {
      throw FormatError("ZIP local-file data range is invalid.");
    }
    if (readAt(record.offset + 30, h.nameLength) != record.nameBytes) {
      throw FormatError("ZIP local and central filenames differ.");
    }
    const std::string extra = readAt(record.offset + 30 + h.nameLength, h.extraLength);
    const auto zip64 =
        platform::readZip64Extra(extra, h.uncompressedSize == 0xFFFFFFFF, h.compressedSize == 0xFFFFFFFF, false, false);
    const std::int64_t localCompressed = zip64.compressedSize.value_or(h.compressedSize);
    const std::int64_t localUncompressed = zip64.uncompressedSize.value_or(h.uncompressedSize);
    if (localCompressed < 0 || localUncompressed < 0) throw FormatError("ZIP64 local entry metadata overflows.");

    if ((h.flags & 0x8) == 0) {
      if (h.crc32 != record.crc32) throw FormatError("ZIP local and central CRC values differ.");
      if (localCompressed != record.compressedSize) throw FormatError("ZIP local and central compressed sizes differ.");
      if (localUncompressed != record.uncompressedSize) {
        throw FormatError("ZIP local and central uncompressed sizes differ.");
      }
      return;
    }
    if (h.crc32 != 0 && h.crc32 != record.crc32) throw FormatError("ZIP local and central CRC values differ.");
    validateDescriptorLocalSize(h.compressedSize, localCompressed, record.compressedSize, "compressed");
    validateDescriptorLocalSize(h.uncompressedSize, localUncompressed, record.uncompressedSize, "uncompressed");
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
    // Nor may a top-level folder take one of those names.
    if (const std::string top = foldedPathKey(path.substr(0, path.find('/')));
        std::find(kReservedStageFiles.begin(), kReservedStageFiles.end(), top) != kReservedStageFiles.end()) {
      throw FormatError("ZIP entry uses a reserved updater control-plane file: " + entry.name);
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
