#pragma once

#include "install_helper/transactions/os/unique_handle.hpp"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ferrow::helper {

/// Every failure of the connection to the caller; carries only its message.
class NamedPipeTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::int64_t kProtectedConnectLimitMs = 30'000;
inline constexpr std::int64_t kPortableConnectLimitMs = 90'000;

/// The caller as the connected socket shows it: the server's pid and uid from its peer
/// credentials and a pidfd that names exactly that process. The transport owns both
/// descriptors for the whole conversation.
struct CallerPeer {
  int socket = -1;
  pid_t pid = 0;
  uid_t uid = 0;
  int pidfd = -1;
};

using CallerSessionRunner = std::function<void(const CallerPeer&)>;

/// "ferrow-" and the nonce: 43 characters of the base64url alphabet, else "nonce must be
/// 32-byte base64url".
std::string socketLeafForNonce(std::string_view nonce);

/// The caller listens on a Unix socket "ferrow-<nonce>" in a folder that is its alone
/// (mode 0700, no ACL). The helper takes the socket path from its command line, requires
/// exactly that leaf below a lexically normal absolute path, opens the folder without
/// following links and connects through that descriptor until `limitMs` has passed.
/// Protected: the folder's owner must be the peer. Portable: the folder and the peer must
/// both be the helper's own user. Returns 0 after the runner returned and the wait time-out
/// exit code when no connection was made in time; everything else throws.
class NamedPipeCallerTransport {
 public:
  static int connectAndRun(std::string_view socketPath, std::string_view nonce, std::int64_t limitMs,
                           const CallerSessionRunner& runner);
  static int connectAndRunPortable(std::string_view socketPath, std::string_view nonce, std::int64_t limitMs,
                                   const CallerSessionRunner& runner);
};

/// Connects to `leaf` below the open folder, retrying while it is missing, refused or
/// busy; an invalid handle once `limitMs` has passed.
transactions::UniqueHandle connectToCallerSocket(int folder, std::string_view leaf, std::int64_t limitMs);

}  // namespace ferrow::helper
