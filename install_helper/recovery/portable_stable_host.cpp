#include "install_helper/recovery/portable_stable_host.hpp"

#include "install_helper/recovery/kept_signer_revocations.hpp"
#include "install_helper/recovery/portable_recovery_primitives.hpp"
#include "install_helper/recovery/portable_transaction_index.hpp"
#include "install_helper/recovery/portable_user_storage.hpp"
#include "install_helper/recovery/recovery_authority.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/os/relative_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace ferrow::recovery {
namespace {

using HostError = WindowsPortableRecoveryHostError;
using transactions::UniqueHandle;
namespace json = runtime::internal;

constexpr std::size_t kStableCopyPiece = 65'536;
constexpr std::size_t kMaxStablePathUnits = 32'767;

std::string stablePathKey(std::string_view path) {
  std::string key = std::filesystem::path(path).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

bool sameLowerCaseName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Writes the helper event of row 20 + stage when the preparation is left by an exception.
class StableFailureStage {
 public:
  ~StableFailureStage() {
    if (std::uncaught_exceptions() > entered_) helper::reportWindowsHelperEvent(20 + static_cast<std::size_t>(stage));
  }
  int stage = 0;

 private:
  int entered_ = std::uncaught_exceptions();
};

// An existing copy is opened and checked, a missing one created as the user's; a copy that
// another process created in between is opened instead.
UniqueHandle openOrCreateStableFile(int directory, std::string_view name, uid_t user, bool executable, bool& created) {
  const auto openExisting = [&] {
    UniqueHandle file = transactions::openRelative(
        directory, name,
        transactions::RelativeOpen{.access = transactions::RelativeAccess::readWrite,
                                   .kind = transactions::RelativeKind::nonDirectory});
    if (executable) {
      verifyExactUserExecutable(file.get(), user);
    } else {
      verifyExactUserSecurity(file.get(), user, false);
    }
    return file;
  };
  created = false;
  if (transactions::relativeEntryExists(directory, name)) return openExisting();
  UniqueHandle file;
  try {
    file = createExactUserFile(directory, name, user);
  } catch (const std::exception&) {
    if (transactions::relativeEntryExists(directory, name)) return openExisting();
    throw;
  }
  if (executable && ::fchmod(file.get(), 0700) != 0) throw HostError("portable recovery helper copy initialization failed");
  created = true;
  return file;
}

void writeWholeStable(int fd, std::string_view bytes, const char* failure) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t got = ::pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw HostError(failure);
    written += static_cast<std::size_t>(got);
  }
}

void requireSourceHelper(int helperHandle, const helper::VerifiedExecutableIdentity& identity) {
  if (helperHandle < 0) throw HostError("portable recovery source helper handle is unavailable");
  requireRetainedHelperHandle(identity, transactions::queryWindowsFileIdentity(helperHandle),
                              sha256HexOfFile(helperHandle), stablePathKey(recoveryFinalPath(helperHandle)));
}

void copyRetainedHelper(int source, int destination, const helper::VerifiedExecutableIdentity& identity) {
  requireSourceHelper(source, identity);
  if (::lseek(source, 0, SEEK_SET) != 0 || ::lseek(destination, 0, SEEK_SET) != 0 || ::ftruncate(destination, 0) != 0) {
    throw HostError("portable recovery helper copy initialization failed");
  }
  std::vector<char> piece(kStableCopyPiece);
  off_t offset = 0;
  while (true) {
    const ssize_t got = ::pread(source, piece.data(), piece.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw HostError("portable recovery helper source read failed");
    if (got == 0) break;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(got)) {
      const ssize_t put = ::pwrite(destination, piece.data() + done, static_cast<std::size_t>(got) - done,
                                   offset + static_cast<off_t>(done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw HostError("portable recovery helper copy failed");
      done += static_cast<std::size_t>(put);
    }
    offset += got;
  }
  if (::fsync(destination) != 0) throw HostError("portable recovery helper copy was not stable");
  requireSourceHelper(source, identity);
}

// The signature beside the source helper, read without following a link.
std::string readSourceSignature(const helper::VerifiedExecutableIdentity& identity) {
  const std::string path = identity.path + helper::kSignatureSuffix;
  const UniqueHandle file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) throw HostError("portable recovery helper source read failed");
  return readRecoveryFile(file.get(), helper::kMaxSignatureBytes);
}

void writeStableSignature(int hostDirectory, uid_t user, const std::string& signature) {
  bool created = false;
  const UniqueHandle file = openOrCreateStableFile(hostDirectory, kStableHelperSignatureName, user, false, created);
  if (created) {
    writeWholeStable(file.get(), signature, "portable recovery helper copy failed");
    if (::fsync(file.get()) != 0) throw HostError("portable recovery helper copy was not stable");
  }
  if (readRecoveryFile(file.get(), helper::kMaxSignatureBytes) != signature) {
    throw HostError("portable recovery stable helper readback changed");
  }
}

struct StableRevocations {
  std::string text;
  helper::SignerRevocationList list;
};

// The signer revocation list beside a stable copy (`name` in `directory`), when it is a
// plain file that one of `rootKeys` signed. Only the helper writes it, and only lists it
// proved, so one that fails now was signed by a root the policy no longer holds.
std::optional<StableRevocations> readStableRevocations(int directory, const std::string& name,
                                                       std::span<const std::string> rootKeys) {
  const UniqueHandle file(::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) {
    if (errno == ENOENT) return std::nullopt;
    throw HostError("portable recovery file read failed");
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
    throw HostError("portable recovery file read failed");
  }
  StableRevocations found;
  found.text = readRecoveryFile(file.get(), helper::kMaxSignerRevocationBytes);
  try {
    found.list = helper::readSignerRevocationList(found.text, rootKeys);
  } catch (const helper::WindowsHelperTrustError&) {
    return std::nullopt;
  }
  return found;
}

// The copy honours the revocations the helper that made it honoured: the list in force
// goes beside it, replacing an older one whole (a flushed temporary file renamed over it).
void writeStableRevocations(int hostDirectory, uid_t user, const std::optional<std::string>& inForce,
                            std::span<const std::string> rootKeys) {
  if (!inForce) return;
  const helper::SignerRevocationList wanted = helper::readSignerRevocationList(*inForce, rootKeys);
  const std::string name = helper::kSignerRevocationFileName;
  if (const auto present = readStableRevocations(hostDirectory, name, rootKeys);
      present && present->list.sequence >= wanted.sequence) {
    return;
  }
  const std::string temporary = "." + name + "." + helper::makeSecureReadyToken();
  {
    const UniqueHandle file = createExactUserFile(hostDirectory, temporary, user);
    try {
      writeWholeStable(file.get(), *inForce, "portable recovery destination write failed");
      if (::fsync(file.get()) != 0) throw HostError("portable recovery destination flush failed");
      if (::renameat(hostDirectory, temporary.c_str(), hostDirectory, name.c_str()) != 0) {
        throw HostError("portable recovery destination write failed");
      }
    } catch (const std::exception&) {
      ::unlinkat(hostDirectory, temporary.c_str(), 0);
      throw;
    }
  }
  transactions::flushContainingDirectory(hostDirectory);
}

void writeStableCopies(int hostDirectory, const PortableRecoveryEndpoint& endpoint, uid_t user,
                       const HelperPolicy& policy, std::string_view policyText, int helperHandle,
                       const helper::VerifiedExecutableIdentity& helperIdentity,
                       const std::optional<std::string>& signerRevocations) {
  writeStablePolicyCopy(hostDirectory, user, policyText);
  writeStableRevocations(hostDirectory, user, signerRevocations, recoveryTrustOf(policy).rootKeys);
  writeStableHelperCopy(hostDirectory, endpoint, user, policy, helperHandle, helperIdentity);
}

std::string currentModulePath() {
  std::string buffer(kMaxStablePathUnits + 1, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) > kMaxStablePathUnits) return {};
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

}  // namespace

void writeStableHelperCopy(int hostDirectory, const PortableRecoveryEndpoint& endpoint, uid_t user,
                           const HelperPolicy& policy, int helperHandle,
                           const helper::VerifiedExecutableIdentity& helperIdentity) {
  writeStableSignature(hostDirectory, user, readSourceSignature(helperIdentity));
  {
    bool created = false;
    const UniqueHandle copy = openOrCreateStableFile(hostDirectory, kStableHelperName, user, true, created);
    if (created) {
      copyRetainedHelper(helperHandle, copy.get(), helperIdentity);
      transactions::flushContainingDirectory(hostDirectory);
    }
    verifyExactUserExecutable(copy.get(), user);
  }
  const RecoveryTrust trust = recoveryTrustOf(policy);
  const helper::VerifiedExecutableIdentity copied = helper::openFixedHelperExecutable(endpoint.helperPath, trust.rootKeys);
  helper::verifyHelperTrust(copied, helperTrustPolicyOf(policy), false);
  if (copied.sha256 != endpoint.helperSha256 || stablePathKey(copied.path) != stablePathKey(endpoint.helperPath) ||
      !helper::pathMatchesFileIdentity(endpoint.helperPath, copied)) {
    throw HostError("portable recovery stable helper readback changed");
  }
}

PortableRecoveryEndpoint preparePortableRecoveryEndpoint(const HelperPolicy& policy,
                                                         const helper::VerifiedExecutableIdentity& helperIdentity,
                                                         int helperHandle, int policyHandle, pid_t callerProcess) {
  return preparePortableRecoveryEndpoint(policy, helperIdentity, helperHandle, policyHandle, callerProcess,
                                         currentModulePath());
}

PortableRecoveryEndpoint preparePortableRecoveryEndpoint(const HelperPolicy& policy,
                                                         const helper::VerifiedExecutableIdentity& helperIdentity,
                                                         int helperHandle, int policyHandle, pid_t callerProcess,
                                                         std::string_view modulePath,
                                                         const std::optional<std::string>& signerRevocations) {
  StableFailureStage failure;
  const ProcessUserState own = queryCurrentProcessUser();
  uid_t caller = 0;
  try {
    caller = queryProcessUserSid(callerProcess);
  } catch (const std::exception&) {
    throw HostError("portable recovery SID conversion failed");
  }
  requireExactNonElevatedUser(userSidString(caller), own.userSidString, own.elevated, own.localSystem);
  if (!policy.portable || caller != own.user) throw HostError("portable recovery caller is another user");

  failure.stage = 1;
  helper::verifyHelperTrust(helperIdentity, helperTrustPolicyOf(policy), false);
  requireSourceHelper(helperHandle, helperIdentity);
  const std::string helperFinal = stablePathKey(recoveryFinalPath(helperHandle));
  std::string policyFinal;
  const std::string policyText = readRecoveryPolicyText(policyHandle, &policyFinal);
  const std::filesystem::path helperFile(helperFinal);
  const std::filesystem::path policyFile(policyFinal);
  if (stablePathKey(policyFile.parent_path().string()) != stablePathKey(helperFile.parent_path().string()) ||
      !sameLowerCaseName(policyFile.filename().string(), kStablePolicyName)) {
    throw HostError("portable recovery source policy is not adjacent");
  }
  if (!sameHelperPolicy(policy, sealStableRecoveryPolicy(policyText, helperIdentity.sha256))) {
    throw HostError("portable recovery source policy binding changed");
  }

  failure.stage = 2;
  std::string localAppDataPath;
  const UniqueHandle localAppData = openRetainedLocalAppData(&localAppDataPath);
  const std::string policySha256 = helper::sha256HexOf(policyText);
  const PortableRecoveryEndpoint endpoint = preparePortableRecoveryHostCopy(
      localAppDataPath, policy, helperIdentity.sha256, policySha256, own.userSidString);
  const int probe = endpoint.probe(helperFinal, policyFinal);
  if (probe == 2) throw HostError("portable recovery stable host overlaps the current application");
  if (probe == 1) {
    failure.stage = 3;
    const PortableRecoveryHostContext context = loadCurrentPortableHelper(modulePath);
    const PortableRecoveryEndpoint& e = context.endpoint;
    const auto& running = context.helperIdentity;
    const bool same =
        sameHelperPolicy(policy, context.policy) &&
        computeIndexBindingSha256(policy) == computeIndexBindingSha256(context.policy) && e.version == endpoint.version &&
        e.policyId == endpoint.policyId && e.applicationPackageId == endpoint.applicationPackageId &&
        e.userSid == endpoint.userSid && e.hostIdentitySha256 == endpoint.hostIdentitySha256 &&
        e.helperSha256 == endpoint.helperSha256 && e.policySha256 == endpoint.policySha256 &&
        stablePathKey(e.localAppDataPath) == stablePathKey(endpoint.localAppDataPath) &&
        stablePathKey(e.hostDirectory) == stablePathKey(endpoint.hostDirectory) &&
        stablePathKey(e.helperPath) == stablePathKey(endpoint.helperPath) &&
        stablePathKey(e.policyPath) == stablePathKey(endpoint.policyPath) && running.trusted &&
        running.publisher == helperIdentity.publisher && running.sha256 == helperIdentity.sha256 &&
        running.protectedLocation == helperIdentity.protectedLocation &&
        running.volumeSerial == helperIdentity.volumeSerial && running.fileId == helperIdentity.fileId &&
        stablePathKey(helperIdentity.path) == stablePathKey(context.executablePath);
    if (!same) throw HostError("portable recovery stable source binding changed");
    return e;
  }

  bool existed = false;
  PortableRecoveryHostChain chain = openPortableRecoveryHostChain(localAppData.get(), endpoint, own.user, true, &existed);
  if (!chain.hostDirectory.valid()) throw HostError("portable recovery stable endpoint is unavailable");

  failure.stage = 3;
  try {
    writeStableCopies(chain.hostDirectory.get(), endpoint, own.user, policy, policyText, helperHandle, helperIdentity,
                      signerRevocations);
  } catch (const std::exception&) {
    if (!existed) throw;
    // A copy left by an earlier or different attempt: set it aside once and build anew.
    const transactions::WindowsFileIdentity old = transactions::queryWindowsFileIdentity(chain.hostDirectory.get());
    const std::string aside = endpoint.helperSha256 + ".incomplete-" + helper::makeSecureReadyToken();
    transactions::renameRelative(chain.hostDirectory.get(), chain.identity.get(), endpoint.helperSha256,
                                 chain.identity.get(), aside, false);
    transactions::flushContainingDirectory(chain.identity.get());
    chain.hostDirectory.reset();
    chain = openPortableRecoveryHostChain(localAppData.get(), endpoint, own.user, true);
    if (!chain.hostDirectory.valid()) throw HostError("portable recovery stable endpoint is unavailable");
    writeStableCopies(chain.hostDirectory.get(), endpoint, own.user, policy, policyText, helperHandle, helperIdentity,
                      signerRevocations);
    transactions::verifyChildIdentityAndFlushParent(chain.identity.get(), aside, old);
  }
  const std::string stablePolicy = readRecoveryPolicyFile(endpoint.policyPath);
  if (stablePolicy != policyText || helper::sha256HexOf(stablePolicy) != endpoint.policySha256) {
    throw HostError("portable recovery stable policy digest changed");
  }
  return endpoint;
}

PortableRecoveryHostContext loadCurrentPortableHelper() { return loadCurrentPortableHelper(currentModulePath()); }

PortableRecoveryHostContext loadCurrentPortableHelper(std::string_view modulePathText) {
  const ProcessUserState own = queryCurrentProcessUser();
  requireExactNonElevatedUser(own.userSidString, own.userSidString, own.elevated, own.localSystem);
  helper::reportWindowsHelperEvent(32);
  if (modulePathText.empty() || modulePathText.size() > kMaxStablePathUnits || modulePathText.front() != '/') {
    throw HostError("portable recovery current executable path is unavailable");
  }
  const std::string modulePath(modulePathText);
  helper::reportWindowsHelperEvent(33);

  // The keys that certify the helper's signer are the policy's, so the adjacent policy is
  // read before the executable is judged.
  const std::string adjacentPolicy = (std::filesystem::path(modulePath).parent_path() / kStablePolicyName).string();
  std::string policyText;
  {
    const UniqueHandle file(::open(adjacentPolicy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
      throw HostError("portable recovery policy cannot open");
    }
    // Its links are judged with the host folder's copy below.
    policyText = readRecoveryFile(file.get(), 262'144);
    if (policyText.empty()) throw HostError("portable recovery policy is empty");
    if (!json::isCanonicalJson(policyText)) throw HostError("portable recovery policy is not canonical JSON");
  }
  std::string provisionalDigest;
  {
    const UniqueHandle module(::open(modulePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!module.valid()) throw HostError("portable recovery stable helper identity changed");
    provisionalDigest = sha256HexOfFile(module.get());
  }
  const RecoveryTrust trust = recoveryTrustOf(sealStableRecoveryPolicy(policyText, provisionalDigest));
  // Before any signature is judged, the revocations in force: the newer of the list beside
  // this copy and the one the user's helper kept.
  {
    const auto beside = readStableRevocations(
        AT_FDCWD, (std::filesystem::path(modulePath).parent_path() / helper::kSignerRevocationFileName).string(),
        trust.rootKeys);
    const std::optional<KeptHelperState> kept = KeptHelperState::openPortableIfPresent();
    (void)putSignerRevocationsInForce(kept ? &*kept : nullptr, beside ? std::optional(beside->text) : std::nullopt,
                                      trust.rootKeys, false);
  }
  const helper::VerifiedExecutableIdentity identity = helper::openFixedHelperExecutable(modulePath, trust.rootKeys);
  helper::reportWindowsHelperEvent(34);
  helper::reportWindowsHelperEvent(35);
  const HelperPolicy policy = sealStableRecoveryPolicy(policyText, identity.sha256);
  helper::verifyHelperTrust(identity, helperTrustPolicyOf(policy), false);
  if (!helper::pathMatchesFileIdentity(modulePath, identity)) {
    throw HostError("portable recovery stable helper identity changed");
  }
  helper::reportWindowsHelperEvent(36);

  std::string localAppDataPath;
  const UniqueHandle localAppData = openRetainedLocalAppData(&localAppDataPath);
  const PortableRecoveryEndpoint endpoint = preparePortableRecoveryHostCopy(
      localAppDataPath, policy, identity.sha256, helper::sha256HexOf(policyText), own.userSidString);
  if (stablePathKey(endpoint.helperPath) != stablePathKey(modulePath) ||
      stablePathKey(endpoint.policyPath) != stablePathKey(adjacentPolicy)) {
    throw HostError("portable recovery process is outside the stable endpoint");
  }
  const PortableRecoveryHostChain chain = openPortableRecoveryHostChain(localAppData.get(), endpoint, own.user, false);
  if (!chain.root.valid() || !chain.identity.valid() || !chain.hostDirectory.valid()) {
    throw HostError("portable recovery stable endpoint is unavailable");
  }
  const auto openHostFile = [&](std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) throw HostError("portable recovery file leaf is invalid");
    return transactions::openRelative(chain.hostDirectory.get(), name,
                                      transactions::RelativeOpen{.kind = transactions::RelativeKind::any});
  };
  const UniqueHandle helperFile = openHostFile(kStableHelperName);
  // Opened without the file layer's link check: a policy copy with another link is judged
  // as a changed readback below.
  const UniqueHandle policyFile(::openat(chain.hostDirectory.get(), std::string(kStablePolicyName).c_str(),
                                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!policyFile.valid()) throw HostError("portable recovery stable endpoint readback changed");
  helper::reportWindowsHelperEvent(43);
  verifyExactUserExecutable(helperFile.get(), own.user);
  verifyExactUserSecurity(policyFile.get(), own.user, false);

  struct stat policyStatus {};
  const bool plainPolicy = ::fstat(policyFile.get(), &policyStatus) == 0 && S_ISREG(policyStatus.st_mode) &&
                           policyStatus.st_nlink == 1;
  requireRetainedHelperHandle(identity, transactions::queryWindowsFileIdentity(helperFile.get()),
                              sha256HexOfFile(helperFile.get()), stablePathKey(recoveryFinalPath(helperFile.get())));
  helper::reportWindowsHelperEvent(44);
  if (!plainPolicy || readRecoveryFile(policyFile.get(), 262'144) != policyText ||
      stablePathKey(recoveryFinalPath(policyFile.get())) != stablePathKey(endpoint.policyPath)) {
    throw HostError("portable recovery stable endpoint readback changed");
  }
  helper::reportWindowsHelperEvent(45);

  PortableRecoveryHostContext context;
  context.policy = policy;
  context.helperIdentity = identity;
  context.helperIdentity.path.clear();
  context.executablePath = modulePath;
  context.endpoint = endpoint;
  return context;
}

void requirePortableHostPolicy(const HelperPolicy& transactionPolicy) {
  if (!sameHelperPolicy(loadCurrentPortableHelper().policy, transactionPolicy)) {
    throw HostError("portable recovery host policy differs from the transaction policy");
  }
}

}  // namespace ferrow::recovery
