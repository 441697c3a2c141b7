#include "install_helper/recovery/portable_recovery_primitives.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/runtime/helper_policy.hpp"
#include "platform/crypto/sha256.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <vector>

namespace ferrow::recovery {
namespace {

using HostError = WindowsPortableRecoveryHostError;

constexpr std::size_t kMaxPolicyBytes = 262'144;

std::string pathKey(std::string_view path) {
  std::string key = std::filesystem::path(path).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

ProcessUserState queryCurrentProcessUser() {
  ProcessUserState state;
  state.user = ::geteuid();
  state.userSidString = "uid:" + std::to_string(state.user);
  state.localSystem = isLocalSystemSid(state.user);
  state.elevated = ::geteuid() != ::getuid();
  return state;
}

uid_t queryProcessUserSid(pid_t process) {
  if (process <= 0) throw HostError("portable recovery process token is unavailable");
  struct stat st {};
  const std::string path = "/proc/" + std::to_string(process);
  if (::stat(path.c_str(), &st) != 0) throw HostError("portable recovery process token is unavailable");
  return st.st_uid;
}

uid_t parseRecoverySid(std::string_view sid) {
  constexpr std::string_view prefix = "uid:";
  const std::string_view digits = sid.starts_with(prefix) ? sid.substr(prefix.size()) : std::string_view();
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits.front() == '0') ||
      error != std::errc{} || end != digits.data() + digits.size() || value > 0xFFFFFFFEu) {
    throw HostError("portable recovery SID is invalid");
  }
  return static_cast<uid_t>(value);
}

void requireExactNonElevatedUser(std::string_view expected, std::string_view actual, bool elevated, bool localSystem) {
  const uid_t want = parseRecoverySid(expected);
  const uid_t have = parseRecoverySid(actual);
  if (elevated || localSystem || isLocalSystemSid(have) || want != have) {
    throw HostError("portable recovery host must run as the exact non-elevated user");
  }
}

bool isPathWithin(std::string_view a, std::string_view b) {
  const std::string keyA = pathKey(a);
  const std::string keyB = pathKey(b);
  if (keyA == keyB) return true;
  if (keyB == "/") return keyA.starts_with('/');
  return keyA.size() > keyB.size() && keyA.starts_with(keyB) && keyA[keyB.size()] == '/';
}

std::string readRecoveryFile(int fd, std::size_t limit) {
  if (::lseek(fd, 0, SEEK_SET) != 0) throw HostError("portable recovery file seek failed");
  std::string bytes;
  std::vector<char> piece(16'384);
  while (true) {
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw HostError("portable recovery file read failed");
    }
    if (got == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(got) > limit) throw HostError("portable recovery file exceeds size limit");
    bytes.append(piece.data(), static_cast<std::size_t>(got));
  }
}

std::string readRecoveryPolicyText(int fd, std::string* finalPath) {
  if (fd < 0) throw HostError("portable recovery policy handle is unavailable");
  const transactions::WindowsFileIdentity identity = transactions::queryWindowsFileIdentity(fd);
  if (identity.directory || identity.numberOfLinks != 1) {
    throw HostError("portable recovery policy is not a plain single-link file");
  }
  const std::string text = readRecoveryFile(fd, kMaxPolicyBytes);
  if (text.empty()) throw HostError("portable recovery policy is empty");
  if (runtime::internal::serializeCanonicalJson(runtime::internal::parseJson(text)) != text) {
    throw HostError("portable recovery policy is not canonical JSON");
  }
  if (finalPath != nullptr) *finalPath = pathKey(recoveryFinalPath(fd));
  return text;
}

std::string readRecoveryPolicyFile(const std::string& path) {
  const transactions::UniqueHandle fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) throw HostError("portable recovery policy cannot open");
  return readRecoveryPolicyText(fd.get());
}

HelperPolicy sealStableRecoveryPolicy(std::string_view text, std::string_view helperSha256) {
  HelperPolicy sealed;
  try {
    const auto document = runtime::internal::parseJson(text);
    const std::string packageId = document.at("applicationPackageId").asString();
    const auto policy = runtime::internal::parseHelperPolicy(text, packageId, 1);
    if (!isLowerHexSha256(helperSha256)) throw HostError("stable recovery policy is invalid");
    sealed.policyId = policy.policyId;
    sealed.applicationPackageId = policy.applicationPackageId;
    sealed.helperServiceId = policy.helperServiceId;
    sealed.allowedApplicationSigner = policy.allowedApplicationSigner;
    sealed.allowedHelperSigner = policy.allowedHelperSigner;
    sealed.helperEndpointIdentitySha256 = std::string(helperSha256);
    sealed.portable = policy.allowedInstallRoots.empty();
    sealed.allowedInstallRoots = policy.allowedInstallRoots;
    sealed.allowedTargetClasses = policy.allowedTargetClasses;
    sealed.releaseRootPublicKeys = policy.releaseRootPublicKeys;
    sealed.allowedStrategies = policy.allowedStrategies;
    sealed.minimumHelperProtocolVersion = policy.minimumHelperProtocolVersion;
  } catch (const HostError&) {
    throw;
  } catch (const std::exception&) {
    throw HostError("stable recovery policy is invalid");
  }
  if (!sealed.portable) throw HostError("stable recovery policy is not portable");
  return sealed;
}

bool sameHelperPolicy(const HelperPolicy& a, const HelperPolicy& b) {
  HelperPolicy left = a;
  left.portable = b.portable;
  return left == b;
}

std::string sha256HexOfFile(int fd) {
  try {
    if (::lseek(fd, 0, SEEK_SET) != 0) throw HostError("seek");
    tarvik::platform::Sha256 hash;
    std::vector<char> piece(65'536);
    while (true) {
      const ssize_t got = ::read(fd, piece.data(), piece.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw HostError("read");
      if (got == 0) break;
      hash.update(piece.data(), static_cast<std::size_t>(got));
    }
    return tarvik::platform::toHex(hash.finish());
  } catch (const std::exception&) {
    throw HostError("portable recovery retained helper SHA-256 failed");
  }
}

std::string recoveryFinalPath(int fd) {
  std::vector<char> buffer(32'768);
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t got = fd < 0 ? -1 : ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (got <= 0 || static_cast<std::size_t>(got) >= buffer.size() || buffer[0] != '/') {
    throw HostError("portable recovery final path is unavailable");
  }
  return std::string(buffer.data(), static_cast<std::size_t>(got));
}

void requireRetainedHelperHandle(const helper::VerifiedExecutableIdentity& identity,
                                 const transactions::WindowsFileIdentity& fileIdentity, std::string_view digest,
                                 std::string_view finalPath) {
  if (!isLowerHexSha256(identity.sha256) || fileIdentity.directory || fileIdentity.numberOfLinks != 1 ||
      fileIdentity.volumeSerial != identity.volumeSerial || fileIdentity.fileId != identity.fileId ||
      digest != identity.sha256 || pathKey(identity.path) != pathKey(finalPath)) {
    throw HostError("portable recovery retained helper handle identity changed");
  }
}

bool isLowerHexSha256(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isBase64UrlNonce(std::string_view text) {
  return text.size() == 43 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
         });
}

}  // namespace ferrow::recovery
