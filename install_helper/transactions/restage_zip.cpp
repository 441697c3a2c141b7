#include "install_helper/transactions/restage_zip.hpp"

#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "platform/base/errors.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace ferrow::transactions {
namespace {

constexpr std::size_t kSecurityDescriptorEventRow = 37;
// Extracted files still open and not yet flushed, at most.
constexpr std::size_t kFlushBatch = 256;

[[noreturn]] void zipFail(const std::string& message) { throwWindowsArchiveRestageError(message); }

std::uint64_t addStorage(std::uint64_t a, std::uint64_t b) {
  if (a > std::numeric_limits<std::uint64_t>::max() - b) zipFail("ZIP path storage size overflow");
  return a + b;
}

// Reports the security-descriptor event for a failing create or check, then lets it go on.
template <typename Step>
auto guardedSecurityStep(Step step) -> decltype(step()) {
  try {
    return step();
  } catch (...) {
    helper::reportWindowsHelperEvent(kSecurityDescriptorEventRow);
    throw;
  }
}

bool segmentCharacterAllowed(utf8proc_int32_t point) {
  if (point < 0x20) return false;
  switch (point) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return false;
    default: return true;
  }
}

RestageZipEntry entryOf(std::vector<std::string> components) {
  RestageZipEntry entry;
  for (std::size_t i = 0; i < components.size(); ++i) {
    entry.path += (i == 0 ? "" : "/") + components[i];
    entry.windowsPath += (i == 0 ? "" : "\\") + components[i];
  }
  entry.components = std::move(components);
  entry.foldedKey = foldWindowsCase(entry.windowsPath);
  return entry;
}

void requireDirectoryIdentity(int fd) {
  if (!queryWindowsFileIdentity(fd).directory) zipFail("helper-created ZIP directory identity changed");
}

/// One extraction's inputs and what it has made so far.
struct Extraction {
  RestageSecurity security;
  RestageAuthority authority;
  const RestageCaller& caller;
  const RestageCheckpoint& checkpoint;
  int root;
  RestageExtraction result{};
  /// The folders made, by Windows path.
  std::map<std::string, int> directories{};

  int parentOf(const RestageZipEntry& entry) const {
    const std::string_view parent = parentOfRelativePath(entry.windowsPath);
    if (parent.empty()) return root;
    const auto found = directories.find(std::string(parent));
    if (found == directories.end()) zipFail("ZIP parent directory missing");
    return found->second;
  }
};

/// The namespace's folders, shallowest first, then by path.
std::vector<const RestageZipNamespaceMember*> foldersInCreationOrder(const RestageZipNamespace& names) {
  std::vector<const RestageZipNamespaceMember*> folders;
  for (const auto& [key, member] : names) {
    if (member.isDirectory) folders.push_back(&member);
  }
  std::sort(folders.begin(), folders.end(), [](const auto* a, const auto* b) {
    if (a->entry.components.size() != b->entry.components.size()) {
      return a->entry.components.size() < b->entry.components.size();
    }
    return a->entry.path < b->entry.path;
  });
  return folders;
}

void makeFolder(Extraction& extraction, const RestageZipNamespaceMember& folder) {
  const int parent = extraction.parentOf(folder.entry);
  UniqueHandle handle = guardedSecurityStep([&] {
    UniqueHandle created = openRelative(parent, std::string(leafNameOf(folder.entry.windowsPath)),
                                        RelativeOpen{.kind = RelativeKind::directory,
                                                     .disposition = RelativeDisposition::create,
                                                     .mode = 0700});
    applyRestageSecurity(created.get(), extraction.security, false);
    return created;
  });
  extraction.checkpoint(7);
  guardedSecurityStep([&] { verifyRestageSecurityDescriptor(handle.get(), extraction.authority, extraction.caller); });
  rejectAlternateDataStreams(handle.get());
  requireDirectoryIdentity(handle.get());
  extraction.directories.emplace(folder.entry.windowsPath, handle.get());
  extraction.result.inventory.push_back({folder.entry.path, "directory", 0, {}, {}});
  extraction.result.handles.push_back(std::move(handle));
}

void makeFolders(Extraction& extraction, const RestageZipNamespace& names) {
  for (const RestageZipNamespaceMember* folder : foldersInCreationOrder(names)) makeFolder(extraction, *folder);
}

/// Writes an entry's bytes into `fd`, no more than its declared size, and hashes what it
/// wrote. False when the data is malformed or a write fails.
bool decodeInto(int fd, const tarvik::platform::ZipReader& reader, const RestageZipPlanItem& item,
                std::uint64_t& written, RestageSha256& digest) {
  try {
    reader.decode(reader.entries().at(item.fileIndex), [&](std::string_view piece) {
      // The declared size bounds what is written, whatever the data inflates to.
      if (piece.size() > item.uncompressedSize - written) zipFail("protected ZIP extraction failed");
      std::size_t done = 0;
      while (done < piece.size()) {
        const ssize_t n = ::pwrite(fd, piece.data() + done, piece.size() - done, static_cast<off_t>(written + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) zipFail("protected ZIP extraction failed");
        done += static_cast<std::size_t>(n);
      }
      written += piece.size();
      digest.add(piece);
    });
  } catch (const tarvik::platform::FormatError&) {
    return false;
  } catch (const WindowsArchiveRestageError&) {
    return false;
  }
  return true;
}

/// Makes one file and writes it; its writeback is started, not waited for.
UniqueHandle extractFile(Extraction& extraction, const tarvik::platform::ZipReader& reader,
                         const RestageZipPlanItem& item) {
  const int parent = extraction.parentOf(item.entry);
  UniqueHandle file = guardedSecurityStep([&] {
    UniqueHandle created = openRelative(parent, std::string(leafNameOf(item.entry.windowsPath)),
                                        RelativeOpen{.access = RelativeAccess::readWrite,
                                                     .kind = RelativeKind::nonDirectory,
                                                     .disposition = RelativeDisposition::create,
                                                     .mode = 0600});
    applyRestageSecurity(created.get(), extraction.security, item.executable);
    return created;
  });
  extraction.checkpoint(8);
  guardedSecurityStep([&] { verifyRestageSecurityDescriptor(file.get(), extraction.authority, extraction.caller); });
  std::uint64_t written = 0;
  // The inventory's digest is of the bytes written; the traversal seal that follows the
  // extraction reads every file back and must agree with it.
  RestageSha256 digest;
  bool ok = decodeInto(file.get(), reader, item, written, digest);
  // Starts the writeback only; the batch's flush waits for it.
  if (ok) (void)::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  struct stat status {};
  ok = ok && written == item.uncompressedSize && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
       static_cast<std::uint64_t>(status.st_size) == item.uncompressedSize;
  if (!ok) zipFail("protected ZIP extraction failed");
  rejectAlternateDataStreams(file.get());
  if (status.st_nlink != 1) zipFail("helper-created ZIP file identity changed");
  extraction.result.inventory.push_back(
      {item.entry.path, "file", static_cast<std::int64_t>(item.uncompressedSize), digest.finish(), {}});
  return file;
}

void fsyncAll(std::vector<UniqueHandle>& unflushed) {
  for (const UniqueHandle& written : unflushed) {
    if (::fsync(written.get()) != 0) zipFail("protected ZIP extraction failed");
  }
  // Closed once flushed: an archive may hold more files than a process may keep open,
  // and an open descriptor would not keep other writers out anyway.
  unflushed.clear();
}

// Every file is flushed before the extraction ends, a batch at a time: its writeback starts
// as soon as it is written, so that one journal commit makes a whole batch durable where
// a flush right after each file would wait for a commit of its own.
void extractFiles(Extraction& extraction, const tarvik::platform::ZipReader& reader,
                  const std::vector<RestageZipPlanItem>& plan) {
  std::vector<UniqueHandle> unflushed;
  for (const RestageZipPlanItem& item : plan) {
    if (item.isDirectory) continue;
    unflushed.push_back(extractFile(extraction, reader, item));
    if (unflushed.size() == kFlushBatch) fsyncAll(unflushed);
    extraction.checkpoint(9);
  }
  fsyncAll(unflushed);
}

// Each folder made here holds entries of its own; deepest first, so that a folder is
// flushed after every entry made in it. The root and its parent are the caller's.
void flushFolders(const Extraction& extraction) {
  for (auto folder = extraction.directories.rbegin(); folder != extraction.directories.rend(); ++folder) {
    flushContainingDirectory(folder->second);
  }
}

}  // namespace

std::size_t zipPathUtf16Length(std::string_view text) {
  if (text.empty() || text.size() > 2'147'483'647u) zipFail("ZIP path is not bounded UTF-8");
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t point = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                                static_cast<utf8proc_ssize_t>(text.size() - at), &point);
    if (n <= 0 || point < 0) zipFail("ZIP path is not valid UTF-8");
    units += point >= 0x10000 ? 2 : 1;
    at += static_cast<std::size_t>(n);
  }
  return units;
}

std::string foldWindowsCase(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t point = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                                static_cast<utf8proc_ssize_t>(text.size() - at), &point);
    if (n <= 0 || point < 0) zipFail("Windows case-folding failed");
    utf8proc_uint8_t encoded[4];
    const utf8proc_ssize_t written = utf8proc_encode_char(utf8proc_tolower(point), encoded);
    folded.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
    at += static_cast<std::size_t>(n);
  }
  return folded;
}

bool isReservedWindowsDeviceName(std::string_view segment) {
  std::string base(segment.substr(0, segment.find('.')));
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CLOCK$") return true;
  return base.size() == 4 && base[3] >= '1' && base[3] <= '9' && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0);
}

bool isRootControlPlaneName(std::string_view segment) {
  const std::string folded = foldWindowsCase(segment);
  return std::any_of(std::begin(kStageControlNames), std::end(kStageControlNames),
                     [&](std::string_view name) { return folded == name; });
}

bool isStageControlFileName(std::string_view segment) {
  const std::string folded = foldWindowsCase(segment);
  return folded != ".ferrow_install_identity.json" && isRootControlPlaneName(segment);
}

std::uint64_t RestageZipEntry::storageSize() const {
  std::uint64_t size = 120;
  size = addStorage(size, path.size());
  size = addStorage(size, 2 * static_cast<std::uint64_t>(windowsPath.empty() ? 0 : zipPathUtf16Length(windowsPath)));
  size = addStorage(size, foldedKey.size());
  for (const std::string& component : components) {
    size = addStorage(size, 32);
    size = addStorage(size, 2 * static_cast<std::uint64_t>(zipPathUtf16Length(component)));
  }
  return size;
}

RestageZipEntry RestageZipEntry::prefix(const RestageZipEntry& entry, std::size_t count) {
  return entryOf(std::vector<std::string>(entry.components.begin(), entry.components.begin() + static_cast<std::ptrdiff_t>(count)));
}

RestageZipEntry applyZipPathRules(std::string_view name, bool isDirectory, bool checkRootControlNames) {
  if (name.empty() || name.size() > 32'767 || name.front() == '/' || name.front() == '\\' ||
      name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos ||
      (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')) {
    zipFail("ZIP absolute, drive, UNC, ADS, or malformed path rejected");
  }
  std::string_view path = name;
  if (isDirectory) {
    if (path.back() != '/' || (path.size() >= 2 && path.substr(path.size() - 2) == "//")) {
      zipFail("ZIP directory path is not canonical");
    }
    path.remove_suffix(1);
  } else if (path.back() == '/') {
    zipFail("ZIP file path has a directory suffix");
  }
  if (path.empty()) zipFail("ZIP root entry rejected");
  std::vector<std::string> components;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") zipFail("ZIP traversal or non-canonical segment rejected");
    const std::size_t units = zipPathUtf16Length(segment);
    bool valid = units >= 1 && units <= 255 && segment.back() != '.' && segment.back() != ' ' &&
                 !isReservedWindowsDeviceName(segment);
    for (std::size_t at = 0; valid && at < segment.size();) {
      utf8proc_int32_t point = 0;
      at += static_cast<std::size_t>(utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(segment.data() + at),
                                                      static_cast<utf8proc_ssize_t>(segment.size() - at), &point));
      valid = segmentCharacterAllowed(point);
    }
    if (!valid) zipFail("ZIP reserved, device, trailing, or invalid segment rejected");
    components.emplace_back(segment);
    if (components.size() > 256) zipFail("ZIP path depth rejected");
    start = end + 1;
  }
  if (checkRootControlNames && isRootControlPlaneName(components.front())) {
    zipFail("ZIP root control-plane name rejected");
  }
  return entryOf(std::move(components));
}

std::vector<RestageZipPlanItem> checkZipArchiveLimits(const tarvik::platform::ZipReader& reader,
                                                      const ArchiveRestageLimits& limits, RestageZipNamespace& names) {
  limits.validate();
  const auto& entries = reader.entries();
  if (entries.empty() || entries.size() > limits.maxEntries) zipFail("ZIP entry count limit exceeded");
  std::vector<RestageZipPlanItem> plan;
  plan.reserve(entries.size());
  std::uint64_t expansion = 0;
  std::uint64_t storage = 0;
  auto charge = [&](std::uint64_t amount) {
    if (amount > limits.maxPathStorage || storage > limits.maxPathStorage - amount) {
      zipFail("ZIP cumulative path storage limit exceeded");
    }
    storage += amount;
  };
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const tarvik::platform::ZipEntry& zip = entries[index];
    if ((zip.flags & 0x1) != 0 || (zip.method != 0 && zip.method != 8)) {
      zipFail("ZIP encrypted or unsupported method rejected");
    }
    const bool isDirectory = !zip.isFile;
    const std::uint32_t type = zip.mode & 0xF000;
    const bool typeOk = type != 0xA000 && zip.linkTarget.empty() &&
                        (isDirectory ? (type == 0 || type == 0x4000) && zip.size == 0 : type == 0 || type == 0x8000);
    if (!typeOk || zip.size < 0) zipFail("ZIP symlink, reparse, hardlink, or unsupported type rejected");
    const auto size = static_cast<std::uint64_t>(zip.size);
    if (size > limits.maxEntryExpansion) zipFail("ZIP single-entry expansion limit exceeded");
    if (expansion + size > limits.maxTotalExpansion) zipFail("ZIP total expansion limit exceeded");
    expansion += size;

    RestageZipEntry entry = applyZipPathRules(zip.name, isDirectory, true);
    charge(entry.storageSize());
    for (std::size_t n = 1; n < entry.components.size(); ++n) {
      RestageZipEntry parent = RestageZipEntry::prefix(entry, n);
      const auto found = names.find(parent.foldedKey);
      if (found != names.end()) {
        if (!found->second.isDirectory || found->second.entry.windowsPath != parent.windowsPath) {
          zipFail("ZIP case-insensitive parent collision rejected");
        }
        continue;
      }
      charge(parent.storageSize());
      charge(parent.foldedKey.size());
      std::string key = parent.foldedKey;
      names.emplace(std::move(key), RestageZipNamespaceMember{std::move(parent), true, false});
    }
    const auto found = names.find(entry.foldedKey);
    if (found != names.end()) {
      RestageZipNamespaceMember& member = found->second;
      if (member.entry.windowsPath != entry.windowsPath || !member.isDirectory || !isDirectory || member.explicitEntry) {
        zipFail("ZIP duplicate or case-insensitive collision rejected");
      }
      member.explicitEntry = true;
    } else {
      charge(entry.storageSize());
      charge(entry.foldedKey.size());
      names.emplace(entry.foldedKey, RestageZipNamespaceMember{entry, isDirectory, true});
    }
    plan.push_back(RestageZipPlanItem{.fileIndex = static_cast<std::uint32_t>(index),
                                      .entry = std::move(entry),
                                      .isDirectory = isDirectory,
                                      .uncompressedSize = size,
                                      .executable = (zip.mode & 0111) != 0});
  }
  return plan;
}

RestageExtraction extractRestagedArchive(const tarvik::platform::ZipReader& reader,
                                         const std::vector<RestageZipPlanItem>& plan, const RestageZipNamespace& names,
                                         int root, RestageAuthority authority, const RestageCaller& caller,
                                         const RestageCheckpoint& checkpoint) {
  Extraction extraction{.security = makeRestageSecurity(authority, caller),
                        .authority = authority,
                        .caller = caller,
                        .checkpoint = checkpoint,
                        .root = root};
  makeFolders(extraction, names);
  extractFiles(extraction, reader, plan);
  flushFolders(extraction);
  return std::move(extraction.result);
}

DescriptorZipSource::DescriptorZipSource(int fd) : fd_(fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) zipFail("file length query failed");
  size_ = static_cast<std::int64_t>(st.st_size);
}

std::size_t DescriptorZipSource::readAt(std::int64_t offset, char* out, std::size_t length) const {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) zipFail("protected ZIP read failed");
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace ferrow::transactions
