#include "app/updater/ferrow/io/update_stage.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/crypto/content_hash.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"
#include "platform/paths/xdg.hpp"
#include "platform/text/utf8.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

namespace tarvik {

namespace fs = std::filesystem;

namespace {

using platform::BeneathDirectory;
using platform::BeneathEntryType;
using platform::FormatError;
using platform::joinRelative;

[[noreturn]] void stageFileSystemError(const std::string& message, const fs::path& path, int error) {
  throw fs::filesystem_error(message, path, std::error_code(error, std::generic_category()));
}

const std::string kStageMarkerName(kStageProvenanceFileName);

/// The stage's name must be valid UTF-8: the marker and the install helper carry it as text.
void stageRequireUtf8Path(const fs::path& path) {
  if (!platform::isValidUtf8(path.native())) {
    throw FormatError("Staging path is not valid UTF-8: " + platform::decodeUtf8Tolerant(path.native()));
  }
}

bool stageIsDirectChild(const fs::path& child, const fs::path& parent) {
  return child != parent && child.parent_path() == parent;
}

std::string stageSha256OfFile(const BeneathDirectory& root, const std::string& relative, std::int64_t& length) {
  // O_NONBLOCK: a pipe swapped in for the file must not stall the inventory.
  const platform::UniqueFd fd = root.openAt(relative, O_RDONLY | O_NONBLOCK);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) stageFileSystemError("stat failed", root.absolute(relative), errno);
  if (!S_ISREG(info.st_mode)) {
    stageFileSystemError("Unsupported staged filesystem entry.", root.absolute(relative), EINVAL);
  }
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  platform::Sha256 hash;
  std::vector<char> buffer(1 << 18);
  length = 0;
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      stageFileSystemError("read failed", root.absolute(relative), errno);
    }
    if (got == 0) break;
    hash.update(buffer.data(), static_cast<std::size_t>(got));
    length += got;
  }
  return platform::toHex(hash.finish());
}

std::string stageReadLink(const BeneathDirectory& root, const std::string& relative) {
  const auto [parent, leaf] = platform::splitParent(relative);
  const platform::UniqueFd folder = root.openDirectory(parent);
  std::string target(4096, '\0');
  const ssize_t got = ::readlinkat(folder.get(), std::string(leaf).c_str(), target.data(), target.size());
  if (got < 0) stageFileSystemError("readlink failed", root.absolute(relative), errno);
  if (static_cast<std::size_t>(got) >= target.size()) {
    stageFileSystemError("readlink failed", root.absolute(relative), ENAMETOOLONG);
  }
  target.resize(static_cast<std::size_t>(got));
  return target;
}

void stageInventoryFolder(const BeneathDirectory& root, const std::string& folder,
                          std::vector<StagedUpdateProvenanceEntry>& entries) {
  for (const auto& item : root.list(folder)) {
    const std::string path = joinRelative(folder, item.name);
    validateStageRelativePath(path, "inventory path");
    if (path == kStageMarkerName) continue;
    StagedUpdateProvenanceEntry entry;
    entry.path = path;
    switch (item.type) {
      case BeneathEntryType::regular:
        entry.kind = StagedEntryKind::file;
        entry.sha256 = stageSha256OfFile(root, path, entry.length);
        entries.push_back(std::move(entry));
        break;
      case BeneathEntryType::directory:
        entry.kind = StagedEntryKind::directory;
        entries.push_back(std::move(entry));
        stageInventoryFolder(root, path, entries);
        break;
      case BeneathEntryType::symlink: {
        std::string target = stageReadLink(root, path);
        std::replace(target.begin(), target.end(), '\\', '/');
        validateStageRelativePath(target, "symlink target");
        // Resolved lexically against the link's folder, the target must stay in the stage.
        const fs::path resolved = (fs::path("/stage") / platform::splitParent(path).first / target).lexically_normal();
        const fs::path relativeToStage = resolved.lexically_relative("/stage");
        if (resolved != "/stage" && (relativeToStage.empty() || *relativeToStage.begin() == "..")) {
          throw FormatError("Symlink target escapes stage: " + path);
        }
        entry.kind = StagedEntryKind::symlink;
        entry.target = std::move(target);
        entries.push_back(std::move(entry));
        break;
      }
      default:
        stageFileSystemError("Unsupported staged filesystem entry.", root.absolute(path), EINVAL);
    }
  }
}

struct OpenStage {
  fs::path path;
  std::shared_ptr<BeneathDirectory> folder;
};

OpenStage openStageRoot(const fs::path& stage) {
  fs::path root = canonicalRealDirectory(stage, "stage root");
  auto folder = BeneathDirectory::open(root);
  return {std::move(root), std::move(folder)};
}

std::vector<StagedUpdateProvenanceEntry> stageInventory(const OpenStage& stage) {
  std::vector<StagedUpdateProvenanceEntry> entries;
  stageInventoryFolder(*stage.folder, "", entries);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return entries;
}

StagedUpdateProvenanceState stageReadMarker(const OpenStage& stage) {
  if (stage.folder->typeOf(kStageMarkerName) != BeneathEntryType::regular) {
    throw FormatError("Stage provenance marker is missing or not a file.");
  }
  StagedUpdateProvenanceState state = parseStagedUpdateProvenanceMarker(stage.folder->readFile(kStageMarkerName));
  validateOwnedStageName(stage.path.filename().native(), state.provenance.nonce);
  return state;
}

StagedUpdateProvenance stageVerify(const OpenStage& stage, bool allowMissingEntries, std::string_view expectedSha256) {
  if (!platform::isContentHashHex(expectedSha256)) throw FormatError("Expected provenance SHA-256 is invalid.");
  StagedUpdateProvenanceState state = stageReadMarker(stage);
  if (state.sha256 != expectedSha256) throw FormatError("Stage provenance marker digest changed.");
  const auto fresh = stageInventory(stage);
  const auto& recorded = state.provenance.entries;
  if (!allowMissingEntries) {
    if (canonicalEntriesJson(fresh) != canonicalEntriesJson(recorded)) {
      throw FormatError("Staged update inventory changed.");
    }
  } else {
    std::unordered_map<std::string_view, const StagedUpdateProvenanceEntry*> byPath;
    for (const auto& entry : recorded) byPath.emplace(entry.path, &entry);
    for (const auto& entry : fresh) {
      const auto found = byPath.find(entry.path);
      if (found == byPath.end() || !(*found->second == entry)) throw FormatError("Staged update inventory changed.");
    }
  }
  return std::move(state.provenance);
}

}  // namespace

StageNonceBytes secureStageNonceBytes() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  StageNonceBytes bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return bytes;
}

bool isUpdateCheckFolderName(std::string_view name) {
  // mkdtemp's six letters and digits after the prefix.
  if (!name.starts_with(kUpdateCheckFolderPrefix) || name.size() != kUpdateCheckFolderPrefix.size() + 6) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kUpdateCheckFolderPrefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

fs::path defaultStagingParent() { return platform::xdgCacheHome() / "tarvik" / "updates"; }

void ensureStagingParentBlocking(const fs::path& parent) {
  const fs::path absolute = fs::absolute(parent).lexically_normal();
  fs::path partial;
  for (const auto& part : absolute) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) stageFileSystemError("mkdir failed", partial, errno);
  }
  const platform::UniqueFd fd(::open(absolute.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) stageFileSystemError("staging parent must be a real directory.", absolute, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) stageFileSystemError("stat failed", absolute, errno);
  // Another user could read, replace or plant what is staged in a folder of theirs.
  if (info.st_uid != ::geteuid()) stageFileSystemError("Staging parent belongs to another user.", absolute, EPERM);
  if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) {
    stageFileSystemError("chmod failed", absolute, errno);
  }
  // Whoever may rename a folder above it may swap the whole staging parent: every folder
  // up to "/" must be root's or the user's, and one that others may write to must be sticky.
  std::error_code error;
  const fs::path real = fs::canonical(absolute, error);
  if (error) stageFileSystemError("staging parent must be a real directory.", absolute, error.value());
  for (fs::path folder = real.parent_path();; folder = folder.parent_path()) {
    struct stat above {};
    if (::lstat(folder.c_str(), &above) != 0) stageFileSystemError("stat failed", folder, errno);
    if (above.st_uid != 0 && above.st_uid != ::geteuid()) {
      stageFileSystemError("Staging parent lies in a folder of another user.", folder, EPERM);
    }
    if ((above.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (above.st_mode & S_ISVTX) == 0) {
      stageFileSystemError("Staging parent lies in a folder others may change.", folder, EPERM);
    }
    if (folder == folder.parent_path()) break;
  }
}

awaitable<void> ensureStagingParent(fs::path parent) {
  auto work = [parent = std::move(parent)] { ensureStagingParentBlocking(parent); };
  co_await platform::runOffLoop(std::move(work));
}

fs::path canonicalRealDirectory(const fs::path& path, std::string_view label) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::is_directory(status)) {
    stageFileSystemError(std::string(label) + " must be a real directory.", path, error ? error.value() : ENOTDIR);
  }
  fs::path canonical = fs::canonical(path);
  stageRequireUtf8Path(canonical);
  return canonical;
}

fs::path createOwnedStagingDirectoryBlocking(const fs::path& parent, const StageRandomSource& random) {
  const fs::path root = canonicalRealDirectory(parent, "staging parent");
  if (root.parent_path() == root) stageFileSystemError("Filesystem roots cannot be staging parents.", parent, EINVAL);
  const std::string nonce = stageNonceFromBytes(random());
  if (!isStageNonce(nonce)) throw FormatError("Invalid owned staging nonce: " + nonce);
  const std::string name = std::string(kStageNamePrefix) + nonce;
  const fs::path child = root / name;
  if (!stageIsDirectChild(child, root)) {
    stageFileSystemError("Owned staging child escapes its canonical parent.", child, EXDEV);
  }
  const auto folder = BeneathDirectory::open(root);
  if (folder->typeOf(name) != BeneathEntryType::absent) {
    stageFileSystemError("Owned staging child already exists.", child, EEXIST);
  }
  try {
    folder->createDirectory(name, 0700);
  } catch (const fs::filesystem_error& error) {
    stageFileSystemError("Unable to exclusively create owned staging child.", child, error.code().value());
  }
  return child;
}

awaitable<fs::path> createOwnedStagingDirectory(fs::path parent, StageRandomSource random) {
  auto work = [parent = std::move(parent), random = std::move(random)] {
    return createOwnedStagingDirectoryBlocking(parent, random);
  };
  fs::path stage = co_await platform::runOffLoop(std::move(work));
  co_return stage;
}

StagedUpdateProvenanceState writeStagedUpdateProvenanceBlocking(const StageProvenanceRequest& request,
                                                                const fs::path& stage) {
  const OpenStage root = openStageRoot(stage);
  validateOwnedStageName(root.path.filename().native(), request.nonce);
  if (request.packageId.find_first_not_of(" \t\n\v\f\r") == std::string::npos ||
      !platform::isContentHashHex(request.artifactSha256) || !platform::isContentHashHex(request.descriptorSha256)) {
    throw FormatError("Stage provenance metadata is invalid.");
  }
  const fs::path markerPath = root.path / kStageMarkerName;
  if (root.folder->typeOf(kStageMarkerName) != BeneathEntryType::absent) {
    stageFileSystemError("Stage provenance marker already exists.", markerPath, EEXIST);
  }
  StagedUpdateProvenance provenance{.nonce = request.nonce,
                                    .packageId = request.packageId,
                                    .descriptorSha256 = request.descriptorSha256,
                                    .artifactSha256 = request.artifactSha256,
                                    .entries = stageInventory(root)};
  const std::string bytes = provenance.canonicalJson();
  try {
    root.folder->createFile(kStageMarkerName, bytes, 0644);
  } catch (const fs::filesystem_error& error) {
    if (error.code().value() == EEXIST) {
      stageFileSystemError("Stage provenance marker already exists.", markerPath, EEXIST);
    }
    throw;
  }
  return {std::move(provenance), platform::toHex(platform::sha256(bytes))};
}

awaitable<StagedUpdateProvenanceState> writeStagedUpdateProvenance(StageProvenanceRequest request, fs::path stage) {
  auto work = [request = std::move(request), stage = std::move(stage)] {
    return writeStagedUpdateProvenanceBlocking(request, stage);
  };
  StagedUpdateProvenanceState state = co_await platform::runOffLoop(std::move(work));
  co_return state;
}

StagedUpdateProvenanceState readStagedUpdateProvenanceBlocking(const fs::path& stage) {
  return stageReadMarker(openStageRoot(stage));
}

awaitable<StagedUpdateProvenanceState> readStagedUpdateProvenance(fs::path stage) {
  auto work = [stage = std::move(stage)] { return readStagedUpdateProvenanceBlocking(stage); };
  StagedUpdateProvenanceState state = co_await platform::runOffLoop(std::move(work));
  co_return state;
}

std::vector<StagedUpdateProvenanceEntry> inventoryStageBlocking(const fs::path& stage) {
  return stageInventory(openStageRoot(stage));
}

StagedUpdateProvenance verifyStagedUpdateProvenanceBlocking(bool allowMissingEntries, std::string_view expectedSha256,
                                                            const fs::path& stage) {
  if (!platform::isContentHashHex(expectedSha256)) throw FormatError("Expected provenance SHA-256 is invalid.");
  return stageVerify(openStageRoot(stage), allowMissingEntries, expectedSha256);
}

awaitable<StagedUpdateProvenance> verifyStagedUpdateProvenance(bool allowMissingEntries, std::string expectedSha256,
                                                               fs::path stage) {
  auto work = [allowMissingEntries, expected = std::move(expectedSha256), stage = std::move(stage)] {
    return verifyStagedUpdateProvenanceBlocking(allowMissingEntries, expected, stage);
  };
  StagedUpdateProvenance provenance = co_await platform::runOffLoop(std::move(work));
  co_return provenance;
}

void deleteOwnedStagingDirectoryBlocking(std::string_view nonce, const fs::path& parent, const fs::path& stage,
                                         bool allowMissingEntries) {
  if (!isStageNonce(nonce)) throw FormatError("Owned staging cleanup nonce is invalid.");
  const fs::path root = canonicalRealDirectory(parent, "staging parent");
  const OpenStage opened = openStageRoot(stage);
  if (!stageIsDirectChild(opened.path, root)) throw FormatError("Owned staging cleanup path escapes parent.");
  const std::string name = opened.path.filename().native();
  validateOwnedStageName(name, nonce);
  const StagedUpdateProvenanceState state = stageReadMarker(opened);
  if (state.provenance.nonce != nonce) throw FormatError("Owned staging cleanup nonce does not match.");
  stageVerify(opened, allowMissingEntries, state.sha256);
  BeneathDirectory::open(root)->removeTree(name);
}

awaitable<void> deleteOwnedStagingDirectory(std::string nonce, fs::path parent, fs::path stage,
                                            bool allowMissingEntries) {
  auto work = [nonce = std::move(nonce), parent = std::move(parent), stage = std::move(stage), allowMissingEntries] {
    deleteOwnedStagingDirectoryBlocking(nonce, parent, stage, allowMissingEntries);
  };
  co_await platform::runOffLoop(std::move(work));
}

platform::UniqueFd leaseUpdateCheckFolderBlocking(const fs::path& folder) {
  platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) stageFileSystemError("Cannot open the update check folder.", folder, errno);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) stageFileSystemError("Update check folder is held.", folder, errno);
  return fd;
}

std::vector<fs::path> sweepAbandonedUpdateCheckFoldersBlocking(const fs::path& parent) {
  std::vector<fs::path> removed;
  const fs::path root = canonicalRealDirectory(parent, "staging parent");
  const auto folder = BeneathDirectory::open(root);
  for (const auto& item : folder->list("")) {
    if (item.type != BeneathEntryType::directory || !isUpdateCheckFolderName(item.name)) continue;
    try {
      const auto info = folder->status(item.name);
      if (!info || !S_ISDIR(info->st_mode) || info->st_uid != ::geteuid()) continue;
      const platform::UniqueFd held = folder->openDirectory(item.name);
      // A running check holds its folder; one that ended or died holds nothing.
      if (::flock(held.get(), LOCK_EX | LOCK_NB) != 0) continue;
      folder->removeTree(item.name);
      removed.push_back(root / item.name);
    } catch (const fs::filesystem_error&) {
      platform::ignoreFailure("tarvik.update.stage",
                              "a check folder that cannot be removed now stays for a later sweep");
    }
  }
  return removed;
}

StagingDirectoryCleanupReport cleanupStaleFerrowStagingDirectoriesBlocking(const fs::path& parent,
                                                                           std::chrono::system_clock::time_point now) {
  StagingDirectoryCleanupReport report;
  std::error_code missing;
  if (fs::symlink_status(parent, missing).type() == fs::file_type::not_found) return report;
  const fs::path root = canonicalRealDirectory(parent, "staging parent");
  const auto folder = BeneathDirectory::open(root);
  const auto cutoff = now - kStaleStageAge;
  for (const auto& item : folder->list("")) {
    // Only real folders: a link named like a stage is never followed.
    const bool isStage = item.name.starts_with(kStageNamePrefix);
    if (item.type != BeneathEntryType::directory || !(isStage || isUpdateCheckFolderName(item.name))) continue;
    const fs::path stage = root / item.name;
    try {
      const auto info = folder->status(item.name);
      if (!info || !S_ISDIR(info->st_mode)) continue;
      const auto modified =
          std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
              std::chrono::seconds(info->st_mtim.tv_sec) + std::chrono::nanoseconds(info->st_mtim.tv_nsec)));
      if (modified >= cutoff) continue;
      if (!isStage) {
        // A check's working folder that a crash left behind holds nothing to prove; it
        // goes when it is ours.
        if (info->st_uid != ::geteuid()) continue;
        folder->removeTree(item.name);
        report.removed.push_back(stage);
        continue;
      }
      const std::string nonce = item.name.substr(kStageNamePrefix.size());
      if (readStagedUpdateProvenanceBlocking(stage).provenance.nonce != nonce) continue;
      deleteOwnedStagingDirectoryBlocking(nonce, root, stage, false);
      report.removed.push_back(stage);
    } catch (const FormatError&) {
      platform::ignoreFailure("tarvik.update.stage",
                              "a stage not provably ours, or changed since it was finished, is never deleted");
    } catch (const fs::filesystem_error&) {
      report.failed.push_back(stage);
    }
  }
  return report;
}

awaitable<StagingDirectoryCleanupReport> cleanupStaleFerrowStagingDirectories(fs::path parent,
                                                                              const platform::Clock& clock) {
  const auto now = clock.wallNow();
  auto work = [parent = std::move(parent), now] { return cleanupStaleFerrowStagingDirectoriesBlocking(parent, now); };
  StagingDirectoryCleanupReport report = co_await platform::runOffLoop(std::move(work));
  co_return report;
}

}  // namespace tarvik
