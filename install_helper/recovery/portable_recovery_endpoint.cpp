#include "install_helper/recovery/portable_recovery_endpoint.hpp"

#include "install_helper/recovery/portable_recovery_primitives.hpp"
#include "install_helper/recovery/portable_user_storage.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "platform/crypto/sha256.hpp"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace ferrow::recovery {
namespace {

using HostError = WindowsPortableRecoveryHostError;
using transactions::UniqueHandle;

constexpr std::size_t kMaxPolicyCopyBytes = 262'144;

std::string endpointKey(std::string_view path) {
  std::string key = std::filesystem::path(path).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

bool isNormalAbsolute(std::string_view path) {
  return !path.empty() && path.front() == '/' && std::filesystem::path(path).lexically_normal().string() == path &&
         (path.size() == 1 || path.back() != '/');
}

std::string hostIdentityText(const PortableRecoveryEndpoint& e) {
  return "portable-recovery-host-v1\n" + e.policyId + "\n" + e.applicationPackageId + "\n" + e.helperSha256 + "\n" +
         e.policySha256 + "\n" + e.userSid;
}

std::string joinPath(std::string_view folder, std::string_view name) {
  return (std::filesystem::path(folder) / name).string();
}

std::string hostDirectoryOf(const PortableRecoveryEndpoint& e, std::string_view identity) {
  return joinPath(joinPath(joinPath(e.localAppDataPath, kPortableHostRootName), identity), e.helperSha256);
}

void requireLeaf(std::string_view name, const char* message) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    throw HostError(message);
  }
}

UniqueHandle openOrCreateHostDirectory(int parent, std::string_view name, uid_t user, bool create) {
  requireLeaf(name, "portable recovery directory leaf is invalid");
  auto openExisting = [&] {
    UniqueHandle handle = transactions::openRelative(
        parent, name, transactions::RelativeOpen{.kind = transactions::RelativeKind::directory});
    if (!transactions::queryWindowsFileIdentity(handle.get()).directory) {
      throw HostError("portable recovery component is not a plain directory");
    }
    verifyExactUserSecurity(handle.get(), user, true);
    return handle;
  };
  if (transactions::relativeEntryExists(parent, name)) {
    try {
      return openExisting();
    } catch (const std::exception&) {
      if (!create || transactions::relativeEntryExists(parent, name)) throw;
    }
  }
  if (!create) return UniqueHandle();
  UniqueHandle created;
  try {
    created = createExactUserDirectory(parent, name, user);
  } catch (const std::exception&) {
    if (transactions::relativeEntryExists(parent, name)) return openExisting();
    throw;
  }
  transactions::flushContainingDirectory(parent);
  return created;
}

}  // namespace

PortableRecoveryEndpoint preparePortableRecoveryHostCopy(std::string_view localAppDataPath, const HelperPolicy& policy,
                                                         std::string_view helperSha256, std::string_view policySha256,
                                                         std::string_view userSidString) {
  const uid_t user = parseRecoverySid(userSidString);
  if (!policy.portable || !isNormalAbsolute(localAppDataPath) || !isLowerHexSha256(helperSha256) ||
      helperSha256 != policy.helperEndpointIdentitySha256 || !isLowerHexSha256(policySha256) ||
      isLocalSystemSid(user)) {
    throw HostError("portable recovery endpoint authority is invalid");
  }
  PortableRecoveryEndpoint e;
  e.policyId = policy.policyId;
  e.applicationPackageId = policy.applicationPackageId;
  e.userSid = std::string(userSidString);
  e.helperSha256 = std::string(helperSha256);
  e.policySha256 = std::string(policySha256);
  e.localAppDataPath = std::string(localAppDataPath);
  e.hostIdentitySha256 = tarvik::platform::toHex(tarvik::platform::sha256(hostIdentityText(e)));
  e.hostDirectory = hostDirectoryOf(e, e.hostIdentitySha256);
  e.helperPath = joinPath(e.hostDirectory, kStableHelperName);
  e.policyPath = joinPath(e.hostDirectory, kStablePolicyName);
  e.validate();
  return e;
}

void PortableRecoveryEndpoint::validate() const {
  bool authority = version == 1 && !policyId.empty() && !applicationPackageId.empty();
  const uid_t user = parseRecoverySid(userSid);
  authority = authority && !isLocalSystemSid(user) && isLowerHexSha256(hostIdentitySha256) &&
              isLowerHexSha256(helperSha256) && isLowerHexSha256(policySha256) && !localAppDataPath.empty() &&
              localAppDataPath.front() == '/';
  if (!authority) throw HostError("portable recovery endpoint authority is invalid");
  const std::string identity = tarvik::platform::toHex(tarvik::platform::sha256(hostIdentityText(*this)));
  const std::string directory = hostDirectoryOf(*this, identity);
  if (identity != hostIdentitySha256 || endpointKey(hostDirectory) != endpointKey(directory) ||
      endpointKey(helperPath) != endpointKey(joinPath(directory, kStableHelperName)) ||
      endpointKey(policyPath) != endpointKey(joinPath(directory, kStablePolicyName))) {
    throw HostError("portable recovery endpoint path binding changed");
  }
}

int PortableRecoveryEndpoint::probe(std::string_view helper, std::string_view policy) const {
  validate();
  const std::filesystem::path helperFile(helper);
  const std::filesystem::path policyFile(policy);
  if (helper.empty() || helper.front() != '/' || policy.empty() || policy.front() != '/' ||
      helperFile.filename() != kStableHelperName || policyFile.filename() != kStablePolicyName ||
      endpointKey(helperFile.parent_path().string()) != endpointKey(policyFile.parent_path().string())) {
    return 2;
  }
  const bool helperIs = endpointKey(helper) == endpointKey(helperPath);
  const bool policyIs = endpointKey(policy) == endpointKey(policyPath);
  if (helperIs && policyIs) return 1;
  if (helperIs || policyIs) return 2;
  const std::string folder = helperFile.parent_path().string();
  return isPathWithin(hostDirectory, folder) || isPathWithin(folder, hostDirectory) ? 2 : 0;
}

void PortableRecoveryEndpoint::ensureNoMutationOverlap(std::string_view targetPath, std::string_view stagePath) const {
  validate();
  if (targetPath.empty() || targetPath.front() != '/' || stagePath.empty() || stagePath.front() != '/' ||
      isPathWithin(hostDirectory, targetPath) || isPathWithin(targetPath, hostDirectory) ||
      isPathWithin(hostDirectory, stagePath) || isPathWithin(stagePath, hostDirectory)) {
    throw HostError("portable recovery host overlaps a mutation root");
  }
}

PortableRecoveryHostChain openPortableRecoveryHostChain(int localAppData, const PortableRecoveryEndpoint& endpoint,
                                                        uid_t user, bool create, bool* existed) {
  PortableRecoveryHostChain chain;
  chain.root = openOrCreateHostDirectory(localAppData, kPortableHostRootName, user, create);
  if (!chain.root.valid()) return chain;
  chain.identity = openOrCreateHostDirectory(chain.root.get(), endpoint.hostIdentitySha256, user, create);
  if (!chain.identity.valid()) return chain;
  if (existed != nullptr) *existed = transactions::relativeEntryExists(chain.identity.get(), endpoint.helperSha256);
  chain.hostDirectory = openOrCreateHostDirectory(chain.identity.get(), endpoint.helperSha256, user, create);
  return chain;
}

void writeStablePolicyCopy(int hostDirectory, uid_t user, std::string_view policyText) {
  UniqueHandle file;
  bool created = false;
  if (transactions::relativeEntryExists(hostDirectory, kStablePolicyName)) {
    file = transactions::openRelative(
        hostDirectory, kStablePolicyName,
        transactions::RelativeOpen{.access = transactions::RelativeAccess::read,
                                   .kind = transactions::RelativeKind::nonDirectory});
  } else {
    file = createExactUserFile(hostDirectory, kStablePolicyName, user);
    created = true;
  }
  if (created) {
    if (::ftruncate(file.get(), 0) != 0) throw HostError("portable recovery destination initialization failed");
    std::size_t written = 0;
    while (written < policyText.size()) {
      const ssize_t got = ::write(file.get(), policyText.data() + written, policyText.size() - written);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw HostError("portable recovery destination write failed");
      written += static_cast<std::size_t>(got);
    }
    if (::fsync(file.get()) != 0) throw HostError("portable recovery destination flush failed");
    transactions::flushContainingDirectory(hostDirectory);
  }
  verifyExactUserSecurity(file.get(), user, false);
  transactions::queryWindowsFileIdentity(file.get());  // a hard-linked copy is refused here
  if (readRecoveryFile(file.get(), kMaxPolicyCopyBytes) != policyText) {
    throw HostError("portable recovery stable policy readback changed");
  }
}

}  // namespace ferrow::recovery
