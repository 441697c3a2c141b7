#include "install_helper/helper/helper_context.hpp"

#include "install_helper/recovery/kept_signer_revocations.hpp"
#include "install_helper/recovery/recovery_authority.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace ferrow::helper {
namespace {

using transactions::UniqueHandle;
using PolicyError = WindowsHelperPolicyError;

[[noreturn]] void failLabelled(std::string_view label, std::string_view suffix) {
  throw PolicyError(std::string(label) + std::string(suffix));
}

bool isLowerHexDigest(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool hasAccessAcl(int fd) { return ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0; }

std::string parentOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

std::string leafOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string joinPath(const std::string& folder, std::string_view leaf) {
  return folder == "/" ? "/" + std::string(leaf) : folder + "/" + std::string(leaf);
}

UniqueHandle openHelperObject(const std::string& path, bool directory, std::string_view label) {
  UniqueHandle fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (directory ? O_DIRECTORY : 0)));
  if (!fd.valid()) {
    // A link in the object's place is the link itself, not what it names.
    if (errno == ELOOP || (directory && errno == ENOTDIR)) failLabelled(label, " has unsafe filesystem metadata");
    failLabelled(label, " is unavailable");
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) failLabelled(label, " has unsafe filesystem metadata");
  if (!directory && S_ISDIR(status.st_mode)) failLabelled(label, " is unavailable");
  const bool rightKind = directory ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode);
  if (!rightKind || (!directory && status.st_nlink != 1)) failLabelled(label, " has unsafe filesystem metadata");
  return fd;
}

// Every folder from "/" down to `folder` itself passes the protected check, opened one
// element at a time without following a link.
void verifyProtectedAncestors(const std::string& folder, std::string_view label) {
  UniqueHandle current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) failLabelled(label, " is unavailable");
  verifyProtectedFileDacl(current.get(), label);
  std::size_t start = 1;
  while (start < folder.size()) {
    std::size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    const std::string part = folder.substr(start, end - start);
    UniqueHandle next(::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      if (errno == ELOOP || errno == ENOTDIR) failLabelled(label, " has unsafe filesystem metadata");
      failLabelled(label, " is unavailable");
    }
    verifyProtectedFileDacl(next.get(), label);
    current = std::move(next);
    start = end + 1;
  }
}

std::string finalPathOf(int fd, std::string_view failure) {
  try {
    return finalHelperPath(fd);
  } catch (const std::exception&) {
    throw PolicyError(std::string(failure));
  }
}

// The release root keys of a policy that is only being read, so that the executable's
// signature can be judged before the policy is sealed with its digest.
std::vector<std::string> provisionalRootKeys(std::string_view text, const std::string& packageId) {
  const auto document = runtime::internal::parseHelperPolicy(text, packageId, 1);
  HelperPolicy keysOnly;
  keysOnly.releaseRootPublicKeys = document.releaseRootPublicKeys;
  return recovery::recoveryTrustOf(keysOnly).rootKeys;
}

struct PolicyRead {
  std::string text;
  std::string packageId;
  std::string digest;
};

PolicyRead readCanonicalPolicy(int fd, std::string_view notCanonical) {
  PolicyRead read;
  read.text = readBoundedPolicyText(fd);
  runtime::internal::JsonValue document;
  try {
    document = runtime::internal::parseJson(read.text);
  } catch (const runtime::internal::JsonError&) {
    throw PolicyError(std::string(notCanonical));
  }
  if (runtime::internal::serializeCanonicalJson(document) != read.text) throw PolicyError(std::string(notCanonical));
  const runtime::internal::JsonValue* packageId = document.find("applicationPackageId");
  if (packageId == nullptr || packageId->kind != runtime::internal::JsonKind::string) {
    throw runtime::internal::HelperPolicyError("missingField:applicationPackageId");
  }
  read.packageId = packageId->asString();
  read.digest = sha256HexOf(read.text);
  return read;
}

std::string memberText(std::string_view text, std::string_view name) {
  const runtime::internal::JsonValue document = runtime::internal::parseJson(text);
  const runtime::internal::JsonValue* member = document.find(name);
  return member != nullptr && member->kind == runtime::internal::JsonKind::string ? member->asString() : std::string();
}

}  // namespace

std::string currentExecutablePath() {
  std::string buffer(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
    throw PolicyError("helper executable path is unavailable");
  }
  buffer.resize(static_cast<std::size_t>(length));
  if (buffer.front() != '/' || buffer.ends_with(" (deleted)")) throw PolicyError("helper executable path is unavailable");
  return buffer;
}

HelperPolicy sealHelperPolicy(std::string_view text, std::string_view policyDigest,
                              std::string_view applicationPackageId, std::string_view helperDigest,
                              runtime::internal::InstallRootRules rules) {
  const auto parsed = runtime::internal::parseHelperPolicy(text, applicationPackageId, 1, rules);
  if (parsed.canonicalText != text || parsed.canonicalSha256 != policyDigest) {
    throw PolicyError("sealed policy digest does not match canonical policy");
  }
  HelperPolicy sealed;
  sealed.policyId = parsed.policyId;
  sealed.applicationPackageId = parsed.applicationPackageId;
  sealed.helperServiceId = parsed.helperServiceId;
  sealed.allowedApplicationSigner = parsed.allowedApplicationSigner;
  sealed.allowedHelperSigner = parsed.allowedHelperSigner;
  sealed.helperEndpointIdentitySha256 = std::string(helperDigest);
  sealed.allowedInstallRoots = parsed.allowedInstallRoots;
  sealed.allowedTargetClasses = parsed.allowedTargetClasses;
  sealed.releaseRootPublicKeys = parsed.releaseRootPublicKeys;
  sealed.allowedStrategies = parsed.allowedStrategies;
  sealed.minimumHelperProtocolVersion = parsed.minimumHelperProtocolVersion;

  if (sealed.policyId.empty() || sealed.applicationPackageId.empty() || sealed.helperServiceId.empty() ||
      sealed.allowedApplicationSigner.value.empty() || sealed.allowedHelperSigner.value.empty() ||
      !isLowerHexDigest(sealed.helperEndpointIdentitySha256) || sealed.allowedTargetClasses.empty() ||
      sealed.releaseRootPublicKeys.empty() || sealed.allowedStrategies.empty() ||
      sealed.minimumHelperProtocolVersion != 1) {
    throw PolicyError("Windows privileged policy requires exact publishers and helper digest");
  }
  if (sealed.allowedInstallRoots.empty()) {
    const bool sameUserOnly =
        sealed.allowedApplicationSigner.kind == "sha256" && sealed.allowedHelperSigner.kind == "sha256" &&
        isLowerHexDigest(sealed.allowedApplicationSigner.value) && isLowerHexDigest(sealed.allowedHelperSigner.value) &&
        sealed.allowedHelperSigner.value == sealed.helperEndpointIdentitySha256 &&
        sealed.allowedTargetClasses == std::vector<std::string>{"sameUserWritable"} &&
        std::all_of(sealed.allowedStrategies.begin(), sealed.allowedStrategies.end(), [](const auto& s) {
          return (s.strategy == "directoryReplace" && s.provider == "platformDirectory") ||
                 (s.strategy == "singleFileReplace" && s.provider == "platformFile");
        });
    if (!sameUserOnly) throw PolicyError("portableElevationRejected");
    sealed.portable = true;
    return sealed;
  }
  if (sealed.allowedApplicationSigner.kind != "authenticodePublisher" ||
      sealed.allowedHelperSigner.kind != "authenticodePublisher") {
    throw PolicyError("portableElevationRejected");
  }
  for (const std::string& root : sealed.allowedInstallRoots) {
    if (rules == runtime::internal::InstallRootRules::windows) {
      if (root.size() < 4 || root[1] != ':' || (root[2] != '\\' && root[2] != '/')) {
        throw PolicyError("install roots must be fixed absolute Windows paths");
      }
    } else if (!isLinuxNormalAbsolutePath(root) || root == "/") {
      throw PolicyError("install roots must be fixed absolute paths");
    }
  }
  return sealed;
}

bool hasPolicyAuthority(const HelperPolicy& policy, std::int64_t protocolVersion, std::string_view targetClass,
                        std::string_view strategy, std::string_view provider) {
  if (protocolVersion != 1 || protocolVersion < policy.minimumHelperProtocolVersion) return false;
  if (std::find(policy.allowedTargetClasses.begin(), policy.allowedTargetClasses.end(), targetClass) ==
      policy.allowedTargetClasses.end()) {
    return false;
  }
  return std::any_of(policy.allowedStrategies.begin(), policy.allowedStrategies.end(),
                     [&](const auto& s) { return s.strategy == strategy && s.provider == provider; });
}

void verifyProtectedFileDacl(int fd, std::string_view label) {
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) failLabelled(label, " protected DACL is unavailable");
  if (status.st_uid != 0) failLabelled(label, " owner or DACL protection is invalid");
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 || hasAccessAcl(fd)) {
    failLabelled(label, " grants untrusted write authority");
  }
}

void verifyCallerCannotWrite(int fd, uid_t caller, std::string_view label) {
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) failLabelled(label, " security descriptor is unavailable");
  // Root may write anything; an owner may change the mode and then write.
  bool writable = caller == 0 || status.st_uid == caller || (status.st_mode & S_IWOTH) != 0;
  if (!writable && (status.st_mode & S_IWGRP) != 0) {
    const passwd* account = ::getpwuid(caller);
    if (account == nullptr) failLabelled(label, " caller access check failed");
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) {
      groups.resize(static_cast<std::size_t>(count));
      if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) {
        failLabelled(label, " caller access check failed");
      }
    }
    groups.resize(static_cast<std::size_t>(count));
    writable = std::find(groups.begin(), groups.end(), status.st_gid) != groups.end();
  }
  if (writable) failLabelled(label, " is writable by the named-pipe caller");
}

UniqueHandle openProtectedHelperFile(const std::string& path, bool directory, std::optional<uid_t> caller,
                                     std::string_view label) {
  UniqueHandle fd = openHelperObject(path, directory, label);
  verifyProtectedFileDacl(fd.get(), label);
  if (caller) verifyCallerCannotWrite(fd.get(), *caller, label);
  return fd;
}

UniqueHandle openPortableHelperFile(const std::string& path, bool directory, std::string_view label) {
  return openHelperObject(path, directory, label);
}

std::string readBoundedPolicyText(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 1 ||
      static_cast<std::uint64_t>(status.st_size) > kMaxPolicyFileBytes) {
    throw PolicyError("protected policy is not a bounded regular file");
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  std::string text(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const std::size_t want = std::min<std::size_t>(size - done, 65'536);
    const ssize_t got = ::read(fd, text.data() + done, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || static_cast<std::size_t>(got) > want) throw PolicyError("protected policy read failed");
    done += static_cast<std::size_t>(got);
  }
  if (text.back() == '\n') text.pop_back();
  return text;
}

namespace {

// The signer revocations in force for the rest of the run: the newer of the list beside
// the policy and the one the helper kept from earlier runs, both judged by the policy's root
// keys. The kept one lies outside every install folder, so an update that replaces the
// folder does not lift a revocation. A list beside the policy that is there but not valid
// stops the run: what it revokes cannot be known.
std::optional<std::string> loadSignerRevocations(const std::string& parent, const std::string& policyText,
                                                 const std::string& packageId, bool protectedHelper,
                                                 std::optional<uid_t> caller,
                                                 const std::filesystem::path& protectedStateDirectory) {
  setRevokedSignerKeys({});
  const std::string path = joinPath(parent, kSignerRevocationFileName);
  std::optional<std::string> beside;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 || errno != ENOENT) {
    const UniqueHandle list = protectedHelper
                                  ? openProtectedHelperFile(path, false, caller, "protected signer revocation list")
                                  : openPortableHelperFile(path, false, "portable signer revocation list");
    beside = readBoundedPolicyText(list.get());
  }
  try {
    // Before its endpoint is registered the protected helper keeps nothing yet.
    const std::optional<recovery::KeptHelperState> kept =
        protectedHelper ? recovery::KeptHelperState::openProtectedIfPresent(protectedStateDirectory)
                        : std::optional(recovery::KeptHelperState::openPortable());
    return recovery::putSignerRevocationsInForce(kept ? &*kept : nullptr, beside,
                                                 provisionalRootKeys(policyText, packageId), true);
  } catch (const WindowsHelperTrustError& error) {
    throw PolicyError(error.what());
  } catch (const PolicyError&) {
    throw;
  } catch (const std::runtime_error& error) {
    // The kept state cannot be read or written: which signers are revoked cannot be known.
    throw PolicyError(error.what());
  }
}

}  // namespace

ProtectedHelperContext loadProtectedHelperContext(std::optional<uid_t> caller, std::optional<std::string> transactionId,
                                                  bool registration, const HelperLoadOptions& options) {
  const std::string exePath = options.executablePath.empty() ? currentExecutablePath() : options.executablePath;
  if (!isLinuxNormalAbsolutePath(exePath)) throw PolicyError("helper executable path is unavailable");

  // The parent folder and every folder above it are root's alone.
  const std::string parent = parentOf(exePath);
  {
    const UniqueHandle parentHandle = openProtectedHelperFile(parent, true, caller, "protected helper parent");
    verifyProtectedAncestors(parent, "protected helper parent");
  }
  UniqueHandle executable = openProtectedHelperFile(exePath, false, caller, "protected helper executable");
  UniqueHandle policyFile =
      openProtectedHelperFile(joinPath(parent, kHelperPolicyFileName), false, caller, "protected helper policy");
  const std::string policyPath = finalPathOf(policyFile.get(), "protected policy final path is unavailable");
  if (parentOf(policyPath) != parent || leafOf(policyPath) != kHelperPolicyFileName) {
    throw PolicyError("helper policy is not adjacent to the protected helper");
  }
  const PolicyRead policy = readCanonicalPolicy(policyFile.get(), "protected helper policy is not canonical JSON");
  (void)loadSignerRevocations(parent, policy.text, policy.packageId, true, caller, options.protectedStateDirectory);

  VerifiedExecutableIdentity identity;
  try {
    identity = openFixedHelperExecutable(exePath, provisionalRootKeys(policy.text, policy.packageId));
  } catch (const WindowsHelperTrustError&) {
    throw PolicyError("helper executable is not a retained protected signed binary");
  }
  if (!identity.trusted || !pathMatchesFileIdentity(exePath, identity)) {
    throw PolicyError("helper executable is not a retained protected signed binary");
  }
  if (identity.path != exePath || !handleMatchesFileIdentity(executable.get(), identity)) {
    throw PolicyError("protected helper handle identity changed");
  }
  // The folders and the file were just proved root's alone.
  identity.protectedLocation = true;

  ProtectedHelperEndpointRecord record;
  if (registration) {
    record.schemaVersion = 1;
    record.policyId = memberText(policy.text, "policyId");
    record.helperServiceId = memberText(policy.text, "helperServiceId");
    record.packageId = policy.packageId;
    record.helperPath = exePath;
    record.policyPath = policyPath;
    record.helperSha256 = identity.sha256;
    record.policySha256 = policy.digest;
    (void)record.toJson();
  } else {
    const WindowsProtectedHelperLocator locator(options.protectedStateDirectory);
    const std::optional<ProtectedHelperEndpointRecord> found =
        transactionId ? locator.findTransactionEndpoint(*transactionId)
                      : locator.findRegisteredEndpoint(policy.packageId, exePath);
    if (!found) throw PolicyError("registered protected helper endpoint is unavailable");
    record = *found;
    if (record.packageId != policy.packageId || record.policyId != memberText(policy.text, "policyId") ||
        record.helperServiceId != memberText(policy.text, "helperServiceId") || record.helperPath != exePath ||
        record.policyPath != policyPath || record.helperSha256 != identity.sha256 ||
        record.policySha256 != policy.digest) {
      throw PolicyError("registered protected helper endpoint binding changed");
    }
  }
  HelperPolicy sealed = sealHelperPolicy(policy.text, record.policySha256, policy.packageId, record.helperSha256);
  verifyHelperTrust(identity, recovery::helperTrustPolicyOf(sealed), true);
  if (!pathMatchesFileIdentity(exePath, identity)) throw PolicyError("helper executable changed after policy validation");
  return ProtectedHelperContext{.policy = std::move(sealed),
                                .identity = std::move(identity),
                                .record = std::move(record),
                                .executable = std::move(executable),
                                .policyFile = std::move(policyFile)};
}

ProtectedHelperContext loadProtectedHelperContextForCaller(uid_t caller, const HelperLoadOptions& options) {
  return loadProtectedHelperContext(caller, std::nullopt, false, options);
}

ProtectedHelperContext loadProtectedHelperContextForTransaction(const std::string& transactionId,
                                                                const HelperLoadOptions& options) {
  return loadProtectedHelperContext(std::nullopt, transactionId, false, options);
}

ProtectedHelperContext loadProtectedHelperContextForRegistration(const HelperLoadOptions& options) {
  return loadProtectedHelperContext(std::nullopt, std::nullopt, true, options);
}

PortableHelperContext loadPortableHelperContext(pid_t callerProcess, const HelperLoadOptions& options) {
  if (callerProcess <= 0) throw PolicyError("portable helper caller process ID is invalid");
  int error = 0;
  const UniqueHandle caller = transactions::openProcessDescriptor(static_cast<std::uint32_t>(callerProcess), error);
  if (!caller.valid() || !transactions::processDescriptorRunning(caller.get())) {
    throw PolicyError("portable helper caller cannot be retained");
  }
  const std::string exePath = options.executablePath.empty() ? currentExecutablePath() : options.executablePath;
  if (!isLinuxNormalAbsolutePath(exePath)) throw PolicyError("helper executable path is unavailable");
  const std::string parent = parentOf(exePath);

  UniqueHandle executable = openPortableHelperFile(exePath, false, "portable helper executable");
  UniqueHandle policyFile = openPortableHelperFile(joinPath(parent, kHelperPolicyFileName), false, "portable helper policy");
  const std::string policyPath = finalPathOf(policyFile.get(), "portable helper policy is not adjacent to the helper");
  const PolicyRead policy = readCanonicalPolicy(policyFile.get(), "portable helper policy is not canonical JSON");
  std::optional<std::string> signerRevocations =
      loadSignerRevocations(parent, policy.text, policy.packageId, false, std::nullopt, {});

  const VerifiedExecutableIdentity identity =
      openFixedHelperExecutable(exePath, provisionalRootKeys(policy.text, policy.packageId));
  if (identity.path != exePath || !handleMatchesFileIdentity(executable.get(), identity)) {
    throw PolicyError("portable helper handle identity changed");
  }
  if (parentOf(policyPath) != parentOf(identity.path) || leafOf(policyPath) != kHelperPolicyFileName) {
    throw PolicyError("portable helper policy is not adjacent to the helper");
  }
  HelperPolicy sealed = sealHelperPolicy(policy.text, policy.digest, policy.packageId, identity.sha256);
  if (!sealed.portable) throw PolicyError("portable helper policy grants unsupported authority");
  verifyHelperTrust(identity, recovery::helperTrustPolicyOf(sealed), false);
  if (!pathMatchesFileIdentity(exePath, identity)) {
    throw PolicyError("portable helper executable changed after policy validation");
  }
  return PortableHelperContext{.policy = std::move(sealed),
                               .identity = identity,
                               .executable = std::move(executable),
                               .policyFile = std::move(policyFile),
                               .signerRevocations = std::move(signerRevocations)};
}

}  // namespace ferrow::helper
