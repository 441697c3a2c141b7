#pragma once

#include "install_helper/recovery/sealed_helper_policy.hpp"
#include "install_helper/transactions/os/relative_files.hpp"

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace ferrow::helper {
struct VerifiedExecutableIdentity;
}

namespace ferrow::recovery {

/// The failure of the portable recovery endpoint, task and host; the message has no prefix.
class WindowsPortableRecoveryHostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Who the current process runs as. There is no weaker administrator than root here, so
/// `localSystem` is uid 0 and `elevated` is a set-id process (effective uid not the real).
struct ProcessUserState {
  uid_t user = 0;
  std::string userSidString;
  bool elevated = false;
  bool localSystem = false;
  bool operator==(const ProcessUserState&) const = default;
};

ProcessUserState queryCurrentProcessUser();
/// The effective uid of a running process.
uid_t queryProcessUserSid(pid_t process);
void requireExactNonElevatedUser(std::string_view expected, std::string_view actual, bool elevated, bool localSystem);
/// "uid:" and the decimal number; anything else is "portable recovery SID is invalid".
uid_t parseRecoverySid(std::string_view sid);
inline bool isLocalSystemSid(uid_t user) { return user == 0; }

/// True when `a` is `b` or lies below it, comparing lexically normal absolute paths.
bool isPathWithin(std::string_view a, std::string_view b);

std::string readRecoveryFile(int fd, std::size_t limit);
/// A plain single-link file of at most 262,144 bytes holding canonical JSON.
std::string readRecoveryPolicyText(int fd, std::string* finalPath = nullptr);
std::string readRecoveryPolicyFile(const std::string& path);
/// Reads a policy text as the stable helper copy seals it: its own package id, the given
/// helper digest; it must be the same-user policy.
HelperPolicy sealStableRecoveryPolicy(std::string_view text, std::string_view helperSha256);
/// Equal in every field but the portable flag.
bool sameHelperPolicy(const HelperPolicy& a, const HelperPolicy& b);

std::string sha256HexOfFile(int fd);
std::string recoveryFinalPath(int fd);
void requireRetainedHelperHandle(const helper::VerifiedExecutableIdentity& identity,
                                 const transactions::WindowsFileIdentity& fileIdentity, std::string_view digest,
                                 std::string_view finalPath);

bool isLowerHexSha256(std::string_view text);
bool isBase64UrlNonce(std::string_view text);

}  // namespace ferrow::recovery
