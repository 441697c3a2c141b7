#include "install_helper/transactions/payload_seal.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/contract_patterns.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/os/restage_security.hpp"
#include "install_helper/transactions/restage_types.hpp"
#include "install_helper/transactions/restage_zip.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace ferrow::transactions {
namespace {

using runtime::internal::JsonArray;
using runtime::internal::JsonObject;
using runtime::internal::JsonValue;

[[noreturn]] void sealFail(const std::string& message) { throwWindowsArchiveRestageError(message); }

// Files are opened and checked one by one as the walk meets them, and hashed a batch at a
// time on a few threads: hashing is most of a seal's work, and a process may keep only so
// many descriptors open.
constexpr std::size_t kHashBatch = 256;
constexpr unsigned kMaxHashThreads = 4;

struct PendingHash {
  std::size_t entry;
  UniqueHandle handle;
};

struct SealWalk {
  helper::StagedInventory& entries;
  std::vector<UniqueHandle>& handles;
  std::uint64_t fileTotal = 0;
  std::uint64_t pathTotal = 0;
  std::uint64_t pathLimit = 0;
  std::vector<PendingHash> pending{};
};

unsigned hashThreads() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int count = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
  return std::clamp<unsigned>(static_cast<unsigned>(count), 1, kMaxHashThreads);
}

// Hashes the pending files into their entries and closes them; the first failure is thrown
// once every thread has stopped.
void hashPending(SealWalk& walk) {
  std::vector<PendingHash>& pending = walk.pending;
  if (pending.empty()) return;
  std::atomic<std::size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  auto work = [&] {
    for (std::size_t at; (at = next.fetch_add(1)) < pending.size();) {
      try {
        walk.entries[pending[at].entry].sha256 = restageFileSha256Hex(pending[at].handle.get());
      } catch (...) {
        const std::lock_guard<std::mutex> hold(failureLock);
        if (!failure) failure = std::current_exception();
        next = pending.size();
      }
    }
  };
  static const unsigned threads = hashThreads();
  std::vector<std::thread> helpers;
  const std::size_t extra = std::min<std::size_t>(threads, (pending.size() + 15) / 16) - 1;
  try {
    for (std::size_t i = 0; i < extra; ++i) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    helper::ignoreHelperFailure("no more hashing threads: fewer threads, same result");
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  pending.clear();
  if (failure) std::rethrow_exception(failure);
}

std::vector<std::string> sealListDirectory(int directory) {
  const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
  if (dir == nullptr) {
    if (listing >= 0) ::close(listing);
    sealFail("activated payload enumeration failed");
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int code = errno;
  ::closedir(dir);
  if (code != 0) sealFail("activated payload enumeration failed");
  return names;
}

void sealActivatedPayload(SealWalk& walk, int directory, const std::string& prefix, std::size_t depth) {
  if (depth > kMaxSealDepth || walk.entries.size() >= kMaxSealEntries) sealFail("activated payload traversal limit exceeded");
  for (const std::string& name : sealListDirectory(directory)) {
    // An installed tree holds its own identity marker; only the stage's control files are
    // out of place at its top.
    if (applyZipPathRules(name, false, prefix.empty() && isStageControlFileName(name)).components.size() != 1) {
      sealFail("activated payload component is not canonical");
    }
    if (prefix.size() > 32'766) sealFail("activated payload path length limit exceeded");
    const std::string path = prefix.empty() ? name : prefix + "/" + name;
    if (path.size() > 32'767) sealFail("activated payload path length limit exceeded");
    if (path.size() > walk.pathLimit || walk.pathTotal > walk.pathLimit - path.size()) {
      sealFail("activated payload cumulative path limit exceeded");
    }
    walk.pathTotal += path.size();
    OpenedObject opened = openRelativeObject(directory, name, RelativeOpen{});
    UniqueHandle object = std::move(opened.handle);
    const WindowsFileIdentity& identity = opened.identity;
    rejectAlternateDataStreams(object.get());
    if (identity.directory) {
      walk.entries.push_back({path, "directory", 0, {}, {}});
      sealActivatedPayload(walk, object.get(), path, depth + 1);
    } else {
      if (opened.length < 0) sealFail("activated payload size limit exceeded");
      const auto length = static_cast<std::uint64_t>(opened.length);
      if (length > kMaxSealFileBytes || walk.fileTotal + length > kMaxSealTotalBytes) {
        sealFail("activated payload size limit exceeded");
      }
      walk.fileTotal += length;
      walk.entries.push_back({path, "file", static_cast<std::int64_t>(length), {}, {}});
      // A file's descriptor is closed once it is hashed: nothing here can deny other
      // writers while it is open, and a tree may hold more files than a process may keep
      // open.
      walk.pending.push_back({walk.entries.size() - 1, std::move(object)});
      if (walk.pending.size() == kHashBatch) hashPending(walk);
    }
    if (identity.directory) walk.handles.push_back(std::move(object));
    if (walk.entries.size() > kMaxSealEntries) sealFail("activated payload entry limit exceeded");
  }
}

std::uint64_t escapedLength(std::string_view text) {
  std::uint64_t length = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    length += byte < 0x20 ? 6 : (c == '"' || c == '\\') ? 2 : 1;
  }
  return length;
}

}  // namespace

void checkPayloadSealBudget(std::string_view packageId, std::string_view descriptorSha256,
                            std::string_view artifactSha256, const helper::StagedInventory& entries,
                            std::uint64_t sealByteLimit) {
  if (sealByteLimit < 512) sealFail("payload seal byte limit exceeded");
  std::uint64_t estimate = 512;
  auto add = [&](std::uint64_t amount) {
    if (amount > sealByteLimit || estimate > sealByteLimit - amount) sealFail("payload seal byte limit exceeded");
    estimate += amount;
  };
  for (std::string_view text : {packageId, descriptorSha256, artifactSha256}) add(2 + escapedLength(text));
  for (const helper::StagedInventoryEntry& entry : entries) {
    add(256);
    add(2 + escapedLength(entry.path));
    add(2 + escapedLength(entry.kind));
    if (entry.kind == "file") add(2 + escapedLength(entry.sha256));
  }
}

std::string encodePayloadSealDocument(std::string_view packageId, std::string_view descriptorSha256,
                                      std::string_view artifactSha256, const helper::StagedInventory& sortedEntries) {
  JsonArray list;
  list.reserve(sortedEntries.size());
  for (const helper::StagedInventoryEntry& e : sortedEntries) {
    JsonObject entry;
    entry["kind"] = JsonValue::fromString(e.kind);
    entry["length"] = JsonValue::fromInteger(e.length);
    entry["path"] = JsonValue::fromString(e.path);
    if (e.kind == "file") entry["sha256"] = JsonValue::fromString(e.sha256);
    list.push_back(JsonValue::fromObject(std::move(entry)));
  }
  JsonObject object;
  object["artifactSha256"] = JsonValue::fromString(std::string(artifactSha256));
  object["descriptorSha256"] = JsonValue::fromString(std::string(descriptorSha256));
  object["entries"] = JsonValue::fromArray(std::move(list));
  object["packageId"] = JsonValue::fromString(std::string(packageId));
  object["schemaVersion"] = JsonValue::fromInteger(1);
  return runtime::internal::serializeCanonicalJson(JsonValue::fromObject(std::move(object)));
}

PayloadSeal sealInventoryEntries(helper::StagedInventory entries, std::string_view packageId,
                                 std::string_view descriptorSha256, std::string_view artifactSha256,
                                 std::uint64_t sealByteLimit) {
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  checkPayloadSealBudget(packageId, descriptorSha256, artifactSha256, entries, sealByteLimit);
  const std::string document = encodePayloadSealDocument(packageId, descriptorSha256, artifactSha256, entries);
  if (document.size() > sealByteLimit) sealFail("payload seal byte limit exceeded");
  return PayloadSeal{std::move(entries), restageSha256Hex(document)};
}

PayloadSeal computePayloadSeal(int root, std::string_view packageId, std::string_view descriptorSha256,
                               std::string_view artifactSha256, std::vector<UniqueHandle>* handles,
                               std::uint64_t cumulativePathLimit, std::uint64_t sealByteLimit) {
  using runtime::internal::matchesWhole;
  using runtime::internal::sha256HexPattern;
  if (root < 0 || packageId.empty() || !matchesWhole(descriptorSha256, sha256HexPattern()) ||
      !matchesWhole(artifactSha256, sha256HexPattern()) || handles == nullptr || cumulativePathLimit < 1 ||
      cumulativePathLimit > kMaxSealLimit || sealByteLimit < 1 || sealByteLimit > kMaxSealLimit) {
    sealFail("payload seal input is invalid");
  }
  rejectAlternateDataStreams(root);
  helper::StagedInventory entries;
  SealWalk walk{entries, *handles, 0, 0, cumulativePathLimit};
  sealActivatedPayload(walk, root, "", 0);
  hashPending(walk);
  return sealInventoryEntries(std::move(entries), packageId, descriptorSha256, artifactSha256, sealByteLimit);
}

PayloadSeal sealNamedPayloadDirectory(int parent, std::string_view name, std::string_view packageId,
                                      std::string_view descriptorSha256, std::string_view artifactSha256,
                                      std::vector<UniqueHandle>* handles) {
  if (parent < 0 || name.empty() || handles == nullptr) sealFail("payload seal input is invalid");
  UniqueHandle directory = openRelative(parent, name, RelativeOpen{.kind = RelativeKind::directory});
  PayloadSeal seal = computePayloadSeal(directory.get(), packageId, descriptorSha256, artifactSha256, handles,
                                        kMaxSealLimit, kMaxSealLimit);
  handles->push_back(std::move(directory));
  return seal;
}

}  // namespace ferrow::transactions
