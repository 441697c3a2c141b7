#include "install_helper/transactions/archive_restage.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/contract_patterns.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/payload_seal.hpp"
#include "install_helper/transactions/restage_zip.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"
#include "platform/base/errors.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace ferrow::transactions {
namespace {

using runtime::internal::JsonObject;
using runtime::internal::JsonValue;
using runtime::internal::matchesWhole;
using runtime::internal::sha256HexPattern;
using runtime::internal::uuidV4Pattern;

constexpr std::size_t kRowTargetMarker = 35;
constexpr std::size_t kRowDirectoryHandle = 36;
constexpr std::size_t kRowSecurityDescriptor = 37;
constexpr std::size_t kRowStageProvenance = 42;
constexpr std::size_t kRowStageManifest = 43;
constexpr std::size_t kRowRequestBinding = 44;

[[noreturn]] void restageFail(const std::string& message) { throwWindowsArchiveRestageError(message); }

template <typename Step>
auto withEventRow(std::size_t row, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (...) {
    helper::reportWindowsHelperEvent(row);
    throw;
  }
}

// A fault point of the restage: a throwing injector disarms the result first, so that its
// destruction leaves the disk as a crash at this point would.
void restageCheckpoint(ArchiveRestageResult& result, int point) {
  if (result.faultInjector == nullptr) return;
  try {
    result.faultInjector->reachFaultPoint(point);
  } catch (...) {
    result.armed = false;
    throw;
  }
}

std::string makeRestageNonce() {
  std::uint8_t bytes[16];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) restageFail("restage nonce generation failed");
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0xF]);
  }
  if (!matchesWhole(text, uuidV4Pattern())) restageFail("restage nonce is not UUIDv4");
  return text;
}

UniqueHandle createRestageObject(int parent, const std::string& name, bool directory, const RestageSecurity& security) {
  return withEventRow(kRowSecurityDescriptor, [&] {
    UniqueHandle created = openRelative(parent, name,
                                        RelativeOpen{.access = directory ? RelativeAccess::read : RelativeAccess::readWrite,
                                                     .kind = directory ? RelativeKind::directory : RelativeKind::nonDirectory,
                                                     .disposition = RelativeDisposition::create,
                                                     .mode = directory ? mode_t{0700} : mode_t{0600}});
    applyRestageSecurity(created.get(), security, false);
    return created;
  });
}

void verifySecurity(int fd, RestageAuthority authority, const RestageCaller& caller) {
  withEventRow(kRowSecurityDescriptor, [&] { verifyRestageSecurityDescriptor(fd, authority, caller); });
}

void writeAll(int fd, std::string_view bytes, const char* message) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) restageFail(message);
    done += static_cast<std::size_t>(n);
  }
}

std::vector<std::string> restageListDirectory(int directory) {
  const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
  if (dir == nullptr) {
    if (listing >= 0) ::close(listing);
    restageFail("partial restage enumeration failed");
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    names.emplace_back(entry->d_name);
    errno = 0;
  }
  const int code = errno;
  ::closedir(dir);
  if (code != 0) restageFail("partial restage enumeration failed");
  return names;
}

bool entryExists(int parent, const std::string& name) { return relativeEntryExists(parent, name); }

void removeStaleRestageFile(int parent, const std::string& name, RestageAuthority authority, const RestageCaller& caller) {
  if (!entryExists(parent, name)) return;
  const UniqueHandle file = openRelative(parent, name, RelativeOpen{});
  verifyRestageSecurityDescriptor(file.get(), authority, caller);
  rejectAlternateDataStreams(file.get());
  if (queryWindowsFileIdentity(file.get()).directory) restageFail("restage control artifact is not a file");
  deleteByHandle(file.get(), parent, name);
  flushContainingDirectory(parent);
}

// Removes a stale extracted root only after every object below it is found and verified.
void removePartialRestage(int parent, const std::string& rootName, UniqueHandle root, const WindowsFileIdentity& identity,
                          RestageAuthority authority, const RestageCaller& caller, const ArchiveRestageLimits& limits) {
  const WindowsFileIdentity again = queryWindowsFileIdentity(root.get());
  if (!(again == identity) || !again.directory) restageFail("restage recovery root identity changed");
  std::uint64_t work = 1;
  auto unit = [&] {
    if (work >= limits.maxRecoveryWork) restageFail("restage recovery work limit exceeded");
    ++work;
  };
  verifyRestageSecurityDescriptor(root.get(), authority, caller);
  rejectAlternateDataStreams(root.get());
  struct Found {
    UniqueHandle handle;
    bool directory;
    std::size_t depth;
    std::string path;
    std::size_t parentIndex;  // index of its directory in `queue`; the root has none
    std::string name;
  };
  std::vector<Found> queue;
  queue.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limits.maxEntries + 1, 1'000'001)));
  queue.push_back({std::move(root), true, 0, "", 0, rootName});
  std::uint64_t pathTotal = 0;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (!queue[i].directory) continue;
    unit();
    for (const std::string& name : restageListDirectory(queue[i].handle.get())) {
      unit();
      if (name == "." || name == "..") continue;
      if (queue.size() - 1 >= limits.maxEntries) restageFail("restage recovery entry limit exceeded");
      const std::size_t depth = queue[i].depth + 1;
      if (depth > limits.maxDepth) restageFail("restage recovery depth limit exceeded");
      const std::string path = queue[i].path.empty() ? name : queue[i].path + "/" + name;
      if (path.size() > 32'767) restageFail("restage recovery path length exceeded");
      pathTotal += path.size();
      if (pathTotal > limits.maxPathStorage) restageFail("restage recovery cumulative path limit exceeded");
      unit();
      UniqueHandle child = openRelative(queue[i].handle.get(), name, RelativeOpen{});
      const WindowsFileIdentity childIdentity = queryWindowsFileIdentity(child.get());
      verifyRestageSecurityDescriptor(child.get(), authority, caller);
      rejectAlternateDataStreams(child.get());
      unit();
      queue.push_back({std::move(child), childIdentity.directory, depth, path, i, name});
    }
  }
  if (work + queue.size() + 1 > limits.maxRecoveryWork) restageFail("restage recovery work limit exceeded");
  for (std::size_t i = queue.size(); i-- > 0;) {
    const int directory = i == 0 ? parent : queue[queue[i].parentIndex].handle.get();
    deleteByHandle(queue[i].handle.get(), directory, queue[i].name);
    queue[i].handle.reset();
  }
  flushContainingDirectory(parent);
}

std::string readControlText(int fd) {
  if (::lseek(fd, 0, SEEK_SET) != 0) restageFail("restage control read seek failed");
  std::string text;
  char chunk[4096];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) restageFail("restage control read failed");
    if (n == 0) return text;
    if (text.size() + static_cast<std::size_t>(n) > kMaxRestageControlBytes) restageFail("restage control exceeds size limit");
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

void bindRestageControlRecord(int parent, const ArchiveRestageBinding& binding, RestageAuthority authority,
                              const RestageCaller& caller) {
  const std::string name = restageControlName(binding.transactionId);
  removeStaleRestageFile(parent, name + ".next", authority, caller);
  if (!entryExists(parent, name)) return;
  const UniqueHandle record = openRelative(parent, name, RelativeOpen{});
  verifyRestageSecurityDescriptor(record.get(), authority, caller);
  rejectAlternateDataStreams(record.get());
  const RestageControlRecord stored = parseRestageControlRecord(readControlText(record.get()));
  if (stored.transactionId != binding.transactionId || stored.packageId != binding.packageId ||
      stored.descriptorSha256 != binding.descriptorSha256 || stored.artifactSha256 != binding.artifactSha256 ||
      stored.authority != restageAuthorityText(authority)) {
    restageFail("existing restage control record binding changed");
  }
  const std::string staleRoot = std::string(helper::kStageNamePrefix) + stored.nonce;
  if (entryExists(parent, staleRoot)) {
    UniqueHandle root = openRelative(parent, staleRoot, RelativeOpen{.kind = RelativeKind::directory});
    const WindowsFileIdentity identity = queryWindowsFileIdentity(root.get());
    removePartialRestage(parent, staleRoot, std::move(root), identity, authority, caller, binding.limits);
  }
  removeStaleRestageFile(parent, ".ferrow-restage-" + stored.nonce + ".zip", authority, caller);
  deleteByHandle(record.get(), parent, name);
  flushContainingDirectory(parent);
}

UniqueHandle writeRestageControlRecord(ArchiveRestageResult& result, const RestageControlRecord& record,
                                       const RestageSecurity& security, RestageAuthority authority,
                                       const RestageCaller& caller) {
  const std::string name = restageControlName(record.transactionId);
  const std::string candidateName = name + ".next";
  UniqueHandle candidate = createRestageObject(result.parent.get(), candidateName, false, security);
  try {
    if (result.faultInjector != nullptr) result.faultInjector->reachFaultPoint(0);
    verifySecurity(candidate.get(), authority, caller);
    writeAll(candidate.get(), record.toCanonicalJson(), "restage control write failed");
    if (::ftruncate(candidate.get(), ::lseek(candidate.get(), 0, SEEK_CUR)) != 0 || ::fsync(candidate.get()) != 0) {
      restageFail("restage control durability flush failed");
    }
    if (result.faultInjector != nullptr) result.faultInjector->reachFaultPoint(1);
    renameRelative(candidate.get(), result.parent.get(), candidateName, result.parent.get(), name, false);
  } catch (...) {
    try {
      deleteByHandle(candidate.get(), result.parent.get(), candidateName);
      flushContainingDirectory(result.parent.get());
    } catch (...) {
      helper::ignoreHelperFailure(
          "a restage control candidate left behind; the failure that stopped the write is reported");
    }
    throw;
  }
  if (result.faultInjector != nullptr) result.faultInjector->reachFaultPoint(2);
  flushContainingDirectory(result.parent.get());
  return candidate;
}

/// What every step of one restage reads.
struct RestageInputs {
  const ArchiveRestageBinding& binding;
  RestageAuthority authority;
  const RestageCaller& caller;
  RestageSecurity security;
};

/// The stage and its signed ZIP, held open for the whole restage.
struct RetainedStage {
  UniqueHandle stage;
  UniqueHandle signedZip;
  WindowsFileIdentity signedIdentity;
};

RetainedStage openRetainedStage(ArchiveRestageResult& r, std::string_view stagePath,
                                const ArchiveRestageBinding& binding) {
  RetainedStage retained;
  retained.stage = withEventRow(kRowStageProvenance, [&] { return openAbsoluteDirectory(stagePath); });
  withEventRow(kRowStageProvenance, [&] {
    r.stageParent = openParentDirectory(stagePath);
    r.stageName = std::string(leafNameOf(stagePath));
    r.stageIdentity = queryWindowsFileIdentity(retained.stage.get());
  });
  retained.signedZip = withEventRow(kRowStageManifest, [&] {
    return openRelative(retained.stage.get(), ".ferrow_artifact.zip", RelativeOpen{.kind = RelativeKind::nonDirectory});
  });
  retained.signedIdentity = withEventRow(kRowRequestBinding, [&] {
    const WindowsFileIdentity identity = queryWindowsFileIdentity(retained.signedZip.get());
    rejectAlternateDataStreams(retained.signedZip.get());
    if (identity.directory || fileLengthByHandle(retained.signedZip.get()) != binding.artifactLength) {
      restageFail("retained signed ZIP length changed");
    }
    return identity;
  });
  return retained;
}

/// Names this restage with a fresh nonce and writes its control record.
void writeControl(ArchiveRestageResult& r, const RestageInputs& in) {
  const ArchiveRestageBinding& binding = in.binding;
  r.nonce = makeRestageNonce();
  r.packageId = binding.packageId;
  r.descriptorSha256 = binding.descriptorSha256;
  r.artifactSha256 = binding.artifactSha256;
  const RestageControlRecord record{.transactionId = binding.transactionId,
                                    .nonce = r.nonce,
                                    .packageId = binding.packageId,
                                    .descriptorSha256 = binding.descriptorSha256,
                                    .artifactSha256 = binding.artifactSha256,
                                    .authority = std::string(restageAuthorityText(in.authority))};
  r.controlName = restageControlName(binding.transactionId);
  withEventRow(kRowTargetMarker,
               [&] { r.control = writeRestageControlRecord(r, record, in.security, in.authority, in.caller); });
}

/// Copies the signed ZIP from its start into the protected copy; the number of bytes copied.
std::int64_t copyHashing(ArchiveRestageResult& r, int signedZip, RestageSha256& hash) {
  if (::lseek(signedZip, 0, SEEK_SET) != 0) restageFail("retained signed ZIP seek failed");
  std::int64_t copied = 0;
  std::vector<char> buffer(65536);
  while (true) {
    const ssize_t n = ::read(signedZip, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) restageFail("retained signed ZIP read failed");
    if (n == 0) break;
    const std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
    writeAll(r.restageArchive.get(), piece, "protected signed ZIP copy failed");
    hash.add(piece);
    if (copied > std::numeric_limits<std::int64_t>::max() - n) restageFail("protected signed ZIP copy length overflow");
    restageCheckpoint(r, 4);
    copied += n;
  }
  return copied;
}

/// Copies the signed ZIP into a protected file beside the target and proves the copy is the
/// signed archive; the copy's name goes, its descriptor stays for the extraction.
void copySignedZip(ArchiveRestageResult& r, const RetainedStage& stage, const RestageInputs& in) {
  const ArchiveRestageBinding& binding = in.binding;
  r.restageArchiveName = ".ferrow-restage-" + r.nonce + ".zip";
  r.restageArchive = createRestageObject(r.parent.get(), r.restageArchiveName, false, in.security);
  restageCheckpoint(r, 3);
  verifySecurity(r.restageArchive.get(), in.authority, in.caller);

  RestageSha256 hash;
  const std::int64_t copied = copyHashing(r, stage.signedZip.get(), hash);
  const bool copyMatches = ::fsync(r.restageArchive.get()) == 0 && copied == binding.artifactLength &&
                           hash.finish() == binding.artifactSha256 &&
                           queryWindowsFileIdentity(stage.signedZip.get()) == stage.signedIdentity &&
                           fileLengthByHandle(r.restageArchive.get()) == binding.artifactLength &&
                           restageFileSha256Hex(r.restageArchive.get()) == binding.artifactSha256;
  if (!copyMatches) restageFail("protected signed ZIP digest or retained identity mismatch");
  rejectAlternateDataStreams(r.restageArchive.get());
  deleteByHandle(r.restageArchive.get(), r.parent.get(), r.restageArchiveName);
  flushContainingDirectory(r.parent.get());
  restageCheckpoint(r, 5);
}

void createPayloadRoot(ArchiveRestageResult& r, std::string_view targetParentPath, const RestageInputs& in) {
  r.rootName = std::string(helper::kStageNamePrefix) + r.nonce;
  r.root = createRestageObject(r.parent.get(), r.rootName, true, in.security);
  restageCheckpoint(r, 6);
  r.rootIdentity = queryWindowsFileIdentity(r.root.get());
  verifySecurity(r.root.get(), in.authority, in.caller);
  r.rootPath = std::string(targetParentPath) + (targetParentPath == "/" ? "" : "/") + r.rootName;
}

/// Checks the copy's entries against the limits and extracts them into the payload root.
RestageExtraction extractPayload(ArchiveRestageResult& r, const RestageInputs& in) {
  std::unique_ptr<tarvik::platform::ZipReader> reader;
  try {
    reader = std::make_unique<tarvik::platform::ZipReader>(std::make_unique<DescriptorZipSource>(r.restageArchive.get()));
  } catch (const tarvik::platform::FormatError&) {
    restageFail("protected signed ZIP reader initialization failed");
  }
  RestageZipNamespace names;
  const std::vector<RestageZipPlanItem> plan = checkZipArchiveLimits(*reader, in.binding.limits, names);
  RestageExtraction extraction = extractRestagedArchive(*reader, plan, names, r.root.get(), in.authority, in.caller,
                                                        [&](int point) { restageCheckpoint(r, point); });
  reader.reset();
  flushContainingDirectory(r.root.get());
  flushContainingDirectory(r.parent.get());
  restageCheckpoint(r, 10);
  return extraction;
}

/// Seals what was written and what a traversal of the reopened root finds; they must agree.
/// The result then holds the traversal's handles in place of the extraction's.
void sealPayload(ArchiveRestageResult& r, RestageExtraction& extraction, const ArchiveRestageBinding& binding) {
  PayloadSeal inventorySeal = sealInventoryEntries(std::move(extraction.inventory), binding.packageId,
                                                   binding.descriptorSha256, binding.artifactSha256,
                                                   binding.limits.maxSealBytes);
  UniqueHandle reopened = openRelative(r.parent.get(), r.rootName, RelativeOpen{.kind = RelativeKind::directory});
  if (!(queryWindowsFileIdentity(reopened.get()) == r.rootIdentity)) restageFail("extracted payload root identity changed");
  std::vector<UniqueHandle> traversalHandles;
  const PayloadSeal traversalSeal =
      computePayloadSeal(reopened.get(), binding.packageId, binding.descriptorSha256, binding.artifactSha256,
                         &traversalHandles, binding.limits.maxPathStorage, binding.limits.maxSealBytes);
  if (traversalSeal.sealSha256 != inventorySeal.sealSha256) restageFail("extracted payload differs from signed ZIP inventory");
  extraction.handles.clear();
  r.retainedHandles = std::move(traversalHandles);
  r.root = std::move(reopened);
  r.entries = std::move(inventorySeal.entries);
  r.sealSha256 = inventorySeal.sealSha256;
  restageCheckpoint(r, 11);
}

}  // namespace

std::string restageControlName(std::string_view transactionId) {
  return ".ferrow-" + std::string(transactionId) + ".restage.json";
}

std::string RestageControlRecord::toCanonicalJson() const {
  JsonObject object;
  object["artifactSha256"] = JsonValue::fromString(artifactSha256);
  object["authority"] = JsonValue::fromString(authority);
  object["descriptorSha256"] = JsonValue::fromString(descriptorSha256);
  object["nonce"] = JsonValue::fromString(nonce);
  object["packageId"] = JsonValue::fromString(packageId);
  object["schemaVersion"] = JsonValue::fromInteger(1);
  object["transactionId"] = JsonValue::fromString(transactionId);
  return runtime::internal::serializeCanonicalJson(JsonValue::fromObject(std::move(object)));
}

RestageControlRecord parseRestageControlRecord(std::string_view text) {
  const JsonValue value = runtime::internal::parseJson(text);
  static constexpr const char* kKeys[] = {"artifactSha256", "authority",     "descriptorSha256", "nonce",
                                          "packageId",      "schemaVersion", "transactionId"};
  bool canonical = runtime::internal::serializeCanonicalJson(value) == text && value.kind == runtime::internal::JsonKind::object &&
                   value.object.size() == std::size(kKeys);
  for (const char* key : kKeys) canonical = canonical && value.find(key) != nullptr;
  if (!canonical || value.at("schemaVersion").kind != runtime::internal::JsonKind::integer ||
      value.at("schemaVersion").integer != 1) {
    restageFail("restage control record is not canonical schema v1");
  }
  RestageControlRecord record{.transactionId = value.at("transactionId").asString(),
                              .nonce = value.at("nonce").asString(),
                              .packageId = value.at("packageId").asString(),
                              .descriptorSha256 = value.at("descriptorSha256").asString(),
                              .artifactSha256 = value.at("artifactSha256").asString(),
                              .authority = value.at("authority").asString()};
  if (!matchesWhole(record.transactionId, uuidV4Pattern()) || !matchesWhole(record.nonce, uuidV4Pattern()) ||
      record.packageId.empty() || !matchesWhole(record.descriptorSha256, sha256HexPattern()) ||
      !matchesWhole(record.artifactSha256, sha256HexPattern()) || !parseRestageAuthority(record.authority)) {
    restageFail("restage control authority binding is invalid");
  }
  return record;
}

void ArchiveRestageBinding::validate() const {
  limits.validate();
  const bool valid = matchesWhole(transactionId, uuidV4Pattern()) && !packageId.empty() &&
                     matchesWhole(descriptorSha256, sha256HexPattern()) &&
                     matchesWhole(artifactSha256, sha256HexPattern()) && artifactLength > 0 && !descriptorBytes.empty();
  if (!valid) restageFail("signed archive restage binding is invalid");
  if (runtime::internal::serializeCanonicalJson(runtime::internal::parseJson(descriptorBytes)) != descriptorBytes ||
      restageSha256Hex(descriptorBytes) != descriptorSha256) {
    restageFail("signed archive restage binding is invalid");
  }
}

ArchiveRestageResult::~ArchiveRestageResult() {
  if (armed && parent.valid()) {
    retainedHandles.clear();
    root.reset();
    try {
      if (!rootName.empty()) verifyChildIdentityAndFlushParent(parent.get(), rootName, rootIdentity);
    } catch (...) {
      helper::ignoreHelperFailure("a restage root that changed or failed to flush is left to recovery");
    }
    try {
      // Normally the copy's name is gone already and only its descriptor is left.
      if (restageArchive.valid() && !restageArchiveName.empty()) {
        deleteByHandle(restageArchive.get(), parent.get(), restageArchiveName);
      }
    } catch (...) {
      helper::ignoreHelperFailure("a restaged archive copy left behind is found and removed by recovery");
    }
    try {
      if (control.valid()) {
        deleteByHandle(control.get(), parent.get(), controlName);
        flushContainingDirectory(parent.get());
      }
    } catch (...) {
      helper::ignoreHelperFailure("a restage control left behind is found and removed by recovery");
    }
  }
}

std::unique_ptr<ArchiveRestageResult> restageSignedArchive(std::string_view stagePath, std::string_view targetParentPath,
                                                           const ArchiveRestageBinding& binding,
                                                           RestageAuthority authority, const RestageCaller& caller,
                                                           WindowsTransactionFaultInjector* injector) {
  withEventRow(kRowRequestBinding, [&] { binding.validate(); });
  auto result = std::make_unique<ArchiveRestageResult>();
  result->faultInjector = injector;
  ArchiveRestageResult& r = *result;
  const RestageInputs in{.binding = binding,
                         .authority = authority,
                         .caller = caller,
                         .security = makeRestageSecurity(authority, caller)};

  const RetainedStage stage = openRetainedStage(r, stagePath, binding);
  withEventRow(kRowDirectoryHandle, [&] { r.parent = openAbsoluteDirectory(targetParentPath); });
  withEventRow(kRowTargetMarker, [&] { bindRestageControlRecord(r.parent.get(), binding, authority, caller); });
  writeControl(r, in);
  copySignedZip(r, stage, in);
  createPayloadRoot(r, targetParentPath, in);
  RestageExtraction extraction = extractPayload(r, in);
  sealPayload(r, extraction, binding);
  return result;
}

void releaseArchiveRestage(std::unique_ptr<ArchiveRestageResult>& result) {
  if (!result) restageFail("archive restage result is empty");
  ArchiveRestageResult& r = *result;
  r.armed = false;
  if (r.faultInjector != nullptr) r.faultInjector->reachFaultPoint(12);
  r.retainedHandles.clear();
  if (r.control.valid()) {
    deleteByHandle(r.control.get(), r.parent.get(), r.controlName);
    r.control.reset();
    flushContainingDirectory(r.parent.get());
  }
  if (r.stageParent.valid() && !r.stageName.empty()) {
    try {
      verifyChildIdentityAndFlushParent(r.stageParent.get(), r.stageName, r.stageIdentity);
      flushContainingDirectory(r.stageParent.get());
    } catch (...) {
      helper::ignoreHelperFailure("the release is durable; a stage that changed or failed to flush stays as it is");
    }
    r.stageParent.reset();
  }
}

}  // namespace ferrow::transactions
