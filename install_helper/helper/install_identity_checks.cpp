#include "install_helper/helper/install_identity_checks.hpp"

#include "install_helper/helper/one_shot_channel.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_endpoint_record.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/install_authorization.hpp"
#include "install_helper/transactions/installed_application_record.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace ferrow::helper {
namespace {

using runtime::internal::NativeInstallAuthorizationError;
using transactions::UniqueHandle;

std::string normalKey(std::string_view path) {
  std::string key = std::filesystem::path(path).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

std::string joinTarget(const std::string& target, std::string_view relative) {
  return target.ends_with('/') ? target + std::string(relative) : target + "/" + std::string(relative);
}

// The signer binding of the application's executable under the policy.
bool applicationSignerBinds(const VerifiedExecutableIdentity& identity,
                            const runtime::internal::NativeInstallRequestV1& request,
                            const recovery::HelperPolicy& policy) {
  if (policy.portable) {
    requireRequestUtf8(request.caller.signerIdentity, "caller signer");
    return policy.allowedApplicationSigner.kind == "sha256" &&
           policy.allowedApplicationSigner.value == identity.sha256 &&
           request.caller.signerIdentity == identity.publisher;
  }
  requireRequestUtf8(policy.allowedApplicationSigner.value, "application publisher");
  return policy.allowedApplicationSigner.value == identity.publisher;
}

void setRow(int* eventRow, int row) {
  if (eventRow != nullptr) *eventRow = row;
}

}  // namespace

void requireRequestUtf8(std::string_view text, std::string_view label) {
  if (text.empty() || text.size() > 2'147'483'647 || !isStrictUtf8(text)) {
    throw NativeInstallAuthorizationError(std::string(label) + " is invalid UTF-8");
  }
}

std::string resolveCanonicalDirectory(std::string_view path, std::string_view label) {
  requireRequestUtf8(path, label);
  const std::string text(path);
  char* resolved = ::realpath(text.c_str(), nullptr);
  std::string result = resolved != nullptr ? resolved : "";
  std::free(resolved);
  struct stat status {};
  if (result.empty() || result.front() != '/' || ::stat(result.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    throw NativeInstallAuthorizationError(std::string(label) + " is not a canonical directory");
  }
  return result;
}

bool pathIsWithinOrEqual(std::string_view path, std::string_view root) {
  if (root.empty() || path.empty()) return false;
  const std::string p = normalKey(path);
  const std::string r = normalKey(root);
  if (p == r) return true;
  if (r == "/") return p.front() == '/';
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

std::string readHelperMetadataFile(const std::string& path, std::size_t limit) {
  const UniqueHandle fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) throw NativeInstallAuthorizationError("helper metadata file is unavailable");
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) > limit) {
    throw NativeInstallAuthorizationError("helper metadata file is not a bounded regular file");
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  std::string bytes(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd.get(), bytes.data() + done, std::min<std::size_t>(size - done, 65'536));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw NativeInstallAuthorizationError("helper metadata file read failed");
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

void validateInstallIdentityMarker(std::string_view text, std::string_view packageId) {
  const runtime::internal::JsonValue value = runtime::internal::parseJson(text);
  const runtime::internal::JsonObject& members = value.asObject();
  const auto mismatch = [] { return NativeInstallAuthorizationError("installed target identity marker mismatch"); };
  if (members.size() != 2 || value.find("packageId") == nullptr || value.find("schemaVersion") == nullptr) {
    throw mismatch();
  }
  if (value.at("schemaVersion").asInteger() != 1 || value.at("packageId").asString() != packageId ||
      runtime::internal::serializeCanonicalJson(value) != text) {
    throw mismatch();
  }
}

void verifyInstalledIdentityMarkerAt(int directory, std::string_view packageId, std::string_view expectedSha256) {
  const std::string text = transactions::readRelativeFile(directory, kInstallIdentityMarkerFileName, kMaxIdentityMarkerBytes);
  validateInstallIdentityMarker(text, packageId);
  if (sha256HexOf(text) != expectedSha256) {
    throw NativeInstallAuthorizationError("installed target identity marker mismatch");
  }
}

void verifyInstalledTargetIdentity(const std::string& target, const runtime::internal::NativeInstallRequestV1& request,
                                   const recovery::HelperPolicy& policy, const CallerPeer& caller,
                                   const IdentityCheckTrust& trust, int* eventRow) {
  if (!policy.portable) {
    const std::optional<std::string> record = transactions::readInstalledApplicationRecord(
        target, request.packageId, caller.uid, trust.installedRecordsDirectory);
    if (record && sha256HexOf(*record) == request.target.identityProofSha256) return;
  }
  setRow(eventRow, 35);
  const std::string text = readHelperMetadataFile(joinTarget(target, kInstallIdentityMarkerFileName), kMaxIdentityMarkerBytes);
  validateInstallIdentityMarker(text, request.packageId);
  if (sha256HexOf(text) != request.target.identityProofSha256) {
    throw NativeInstallAuthorizationError("installed target identity marker mismatch");
  }
}

void stageInstallIdentityMarker(const std::string& target, const std::string& stage, std::string_view packageId,
                                std::string_view expectedSha256, std::string_view transactionId,
                                const StagedInventory& inventory) {
  const std::string text = readHelperMetadataFile(joinTarget(stage, kInstallIdentityMarkerFileName), kMaxIdentityMarkerBytes);
  validateInstallIdentityMarker(text, packageId);
  const std::string digest = sha256HexOf(text);
  if (digest != expectedSha256) throw NativeInstallAuthorizationError("staged install identity marker digest mismatch");
  if (inventory.empty()) {
    throw NativeInstallAuthorizationError("staged install identity marker is not uniquely provenance-bound");
  }
  std::size_t listed = 0;
  for (const auto& entry : inventory) {
    if (entry.path != kInstallIdentityMarkerFileName) continue;
    if (entry.kind != "file" || !entry.target.empty() || entry.length != static_cast<std::int64_t>(text.size()) ||
        entry.sha256 != digest) {
      throw NativeInstallAuthorizationError("staged install identity marker is not provenance-bound");
    }
    ++listed;
  }
  if (listed != 1) throw NativeInstallAuthorizationError("staged install identity marker is not uniquely provenance-bound");

  const UniqueHandle root(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!root.valid()) throw NativeInstallAuthorizationError("portable install root is unavailable for identity adoption");
  if (!transactions::queryWindowsFileIdentity(root.get()).directory) {
    throw NativeInstallAuthorizationError("portable install root identity is not a directory");
  }
  if (transactions::relativeEntryExists(root.get(), kInstallIdentityMarkerFileName)) {
    verifyInstalledIdentityMarkerAt(root.get(), packageId, expectedSha256);
    return;
  }
  requireRequestUtf8(transactionId, "transaction ID");
  const std::string candidate = std::string(kInstallIdentityMarkerFileName) + "." + std::string(transactionId) + ".next";
  UniqueHandle file = transactions::openRelative(
      root.get(), candidate,
      {.access = transactions::RelativeAccess::readWrite,
       .kind = transactions::RelativeKind::nonDirectory,
       .disposition = transactions::RelativeDisposition::create,
       .mode = 0644});
  std::size_t done = 0;
  bool written = true;
  while (written && done < text.size()) {
    const ssize_t n = ::write(file.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  if (!written || ::fsync(file.get()) != 0) {
    transactions::deleteByHandle(file.get(), root.get(), candidate);
    throw NativeInstallAuthorizationError("portable install identity marker write failed");
  }
  transactions::renameRelative(file.get(), root.get(), candidate, root.get(), kInstallIdentityMarkerFileName, false);
  file.reset();
  transactions::flushContainingDirectory(root.get());
  verifyInstalledIdentityMarkerAt(root.get(), packageId, expectedSha256);
}

void requireCanonicalRelativeExecutablePath(std::string_view path) {
  const std::filesystem::path p{std::string(path)};
  if (path.empty() || path.front() == '/' || p.is_absolute() || p.has_root_name() ||
      p.lexically_normal().string() != path) {
    throw NativeInstallAuthorizationError("target executable path is not canonical relative");
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('/', start);
    const std::string_view element = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (element.empty() || element == "." || element == "..") {
      throw NativeInstallAuthorizationError("target executable path escapes target");
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

void verifyTargetAuthority(const std::string& target, const runtime::internal::NativeInstallRequestV1& request,
                           const recovery::HelperPolicy& policy, const CallerPeer& caller,
                           const IdentityCheckTrust& trust, int* eventRow) {
  if (!policy.portable &&
      std::none_of(policy.allowedInstallRoots.begin(), policy.allowedInstallRoots.end(),
                   [&](const std::string& root) { return pathIsWithinOrEqual(target, root); })) {
    throw NativeInstallAuthorizationError("target is outside sealed install roots");
  }
  requireRequestUtf8(request.target.targetNameHint, "target name");
  // Paths compare exactly here, so the name hint does too.
  if (linuxLeafName(normalKey(target)) != request.target.targetNameHint) {
    throw NativeInstallAuthorizationError("target name hint changed");
  }
  requireRequestUtf8(request.target.executableRelativePath, "target executable");
  requireCanonicalRelativeExecutablePath(request.target.executableRelativePath);
  setRow(eventRow, 31);
  const std::string executable = joinTarget(target, request.target.executableRelativePath);
  const VerifiedExecutableIdentity identity = openFixedHelperExecutable(executable, trust.rootKeys);
  const bool binds = applicationSignerBinds(identity, request, policy);
  if (!identity.trusted || !binds || !pathMatchesFileIdentity(executable, identity)) {
    throw NativeInstallAuthorizationError("installed executable Authenticode identity mismatch");
  }
  if (policy.portable) {
    setRow(eventRow, 32);
    verifyExactCallerRoot(target, retainedCallerImagePath(caller), caller, eventRow);
  }
}

void verifyRetainedCaller(const CallerPeer& caller, const std::string& target,
                          const runtime::internal::NativeInstallRequestV1& request,
                          const recovery::HelperPolicy& policy, const IdentityCheckTrust& trust) {
  const pid_t pid = retainedCallerProcessId(caller);
  if (pid != request.caller.processId) {
    throw NativeInstallAuthorizationError("caller process ID does not match the retained pipe server");
  }
  std::uint64_t start = 0;
  try {
    start = transactions::queryProcessStartIdentity(caller.pidfd);
  } catch (const std::exception&) {
    throw NativeInstallAuthorizationError("caller process start identity changed");
  }
  if (transactions::formatProcessStartIdentity(start) != request.caller.processStartIdentity) {
    throw NativeInstallAuthorizationError("caller process start identity changed");
  }
  if (request.packageId != policy.applicationPackageId || request.caller.packageId != request.packageId) {
    throw NativeInstallAuthorizationError("caller package or signer binding is rejected");
  }
  const std::string image = retainedCallerImagePath(caller);
  const VerifiedExecutableIdentity identity = openFixedHelperExecutable(image, trust.rootKeys);
  requireRequestUtf8(request.target.executableRelativePath, "target executable");
  const std::string expected = joinTarget(target, request.target.executableRelativePath);
  bool binds = false;
  if (policy.portable) {
    binds = applicationSignerBinds(identity, request, policy);
  } else if (request.caller.signerIdentity == policy.allowedApplicationSigner.value) {
    binds = applicationSignerBinds(identity, request, policy);
  }
  bool still = false;
  try {
    still = transactions::queryProcessStartIdentity(caller.pidfd) == start && retainedCallerProcessId(caller) == pid;
  } catch (const std::exception&) {
    still = false;
  }
  if (!identity.trusted || !binds || request.caller.executableSha256 != identity.sha256 ||
      normalKey(identity.path) != normalKey(expected) || !pathMatchesFileIdentity(image, identity) || !still) {
    throw NativeInstallAuthorizationError("retained caller executable identity is rejected");
  }
}

int checkCallerDirectoryAccess(const std::string& path, const CallerPeer& caller, int access) {
  const UniqueHandle fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return 1;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return 2;
  if (!S_ISDIR(status.st_mode)) return 1;
  // The same-user helper runs as its caller, so the kernel judges the caller's access
  // (mode bits and any ACL) as its own.
  if (caller.uid != ::geteuid()) return 3;
  return ::faccessat(fd.get(), "", access, AT_EACCESS | AT_EMPTY_PATH) == 0 ? 0 : 6;
}

void verifyExactCallerRoot(const std::string& target, const std::string& callerImage, const CallerPeer& caller,
                           int* eventRow) {
  const int read = checkCallerDirectoryAccess(target, caller, kDirectoryReadAccess);
  const std::string parent(linuxParentPath(normalKey(target)));
  const int mutate = checkCallerDirectoryAccess(parent, caller, kParentMutationAccess);
  const std::string image = normalKey(callerImage);
  const bool rootMatches = !target.empty() && !image.empty() && !linuxLeafName(normalKey(target)).empty() &&
                           !linuxLeafName(image).empty() && linuxParentPath(image) == normalKey(target);
  if (eventRow != nullptr) {
    if (!rootMatches) {
      *eventRow = 32;
    } else if (read != 0) {
      *eventRow = 33;
      if (const auto row = accessCheckFailureEvent(read)) reportWindowsHelperEvent(*row);
    } else if (mutate != 0) {
      *eventRow = 34;
      if (const auto row = accessCheckFailureEvent(mutate)) reportWindowsHelperEvent(*row);
    }
  }
  if (!rootMatches || read != 0 || mutate != 0) {
    throw NativeInstallAuthorizationError("portable target is not the exact writable caller application root");
  }
}

std::string retainedCallerImagePath(const CallerPeer& caller) {
  try {
    return queryProcessImagePath(retainedCallerProcessId(caller), caller.pidfd);
  } catch (const WindowsOneShotTransportError&) {
    throw std::runtime_error("retained caller executable path is unavailable");
  }
}

pid_t retainedCallerProcessId(const CallerPeer& caller) {
  if (caller.pid <= 0 || caller.pidfd < 0) throw std::runtime_error("retained caller process ID is unavailable");
  return caller.pid;
}

std::optional<std::size_t> accessCheckFailureEvent(int result) {
  if (result < 1 || result > 6) return std::nullopt;
  return static_cast<std::size_t>(35 + result);
}

}  // namespace ferrow::helper
