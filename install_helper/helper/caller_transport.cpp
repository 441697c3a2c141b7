#include "install_helper/helper/caller_transport.hpp"

#include "install_helper/helper/helper_exit_codes.hpp"
#include "install_helper/runtime/helper_endpoint_record.hpp"
#include "install_helper/transactions/os/restage_security.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace ferrow::helper {
namespace {

using transactions::UniqueHandle;
using TransportError = NamedPipeTransportError;

bool isBase64UrlCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

struct CallerFolder {
  UniqueHandle fd;
  uid_t owner = 0;
};

CallerFolder openCallerFolder(std::string_view socketPath, std::string_view nonce) {
  const std::string leaf = socketLeafForNonce(nonce);
  if (!isLinuxNormalAbsolutePath(socketPath) || linuxLeafName(socketPath) != leaf) {
    throw TransportError("pipe locator is not nonce-derived");
  }
  CallerFolder folder;
  try {
    folder.fd = transactions::openAbsoluteDirectory(linuxParentPath(socketPath));
  } catch (const std::exception&) {
    throw TransportError("helper cannot connect to caller pipe");
  }
  struct stat status {};
  if (::fstat(folder.fd.get(), &status) != 0 || !S_ISDIR(status.st_mode) || (status.st_mode & 07777) != 0700 ||
      ::fgetxattr(folder.fd.get(), "system.posix_acl_access", nullptr, 0) >= 0) {
    throw TransportError("caller socket folder is not private");
  }
  folder.owner = status.st_uid;
  return folder;
}

// The peer's pid and uid as the kernel recorded them when it listened, and a pidfd of that
// very process: asked of the socket itself, so that a reused pid cannot stand in.
CallerPeer readPeer(int socket) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.pid <= 0) {
    throw TransportError("pipe server PID unavailable");
  }
  int pidfd = -1;
  length = sizeof pidfd;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) != 0) pidfd = -1;
  if (pidfd < 0) {
    int error = 0;
    pidfd = transactions::openProcessDescriptor(static_cast<std::uint32_t>(credentials.pid), error).release();
  }
  return CallerPeer{.socket = socket, .pid = credentials.pid, .uid = credentials.uid, .pidfd = pidfd};
}

int connectAndRunFlavour(std::string_view socketPath, std::string_view nonce, std::int64_t limitMs,
                         const CallerSessionRunner& runner, bool portable) {
  if (!runner) throw TransportError(portable ? "portable session runner is required" : "one-shot session runner is required");
  const CallerFolder folder = openCallerFolder(socketPath, nonce);
  const uid_t own = ::geteuid();
  if (portable && folder.owner != own) throw TransportError("caller socket folder is not private");
  const UniqueHandle socket = connectToCallerSocket(folder.fd.get(), socketLeafForNonce(nonce), limitMs);
  if (!socket.valid()) return kExitWaitTimeout;
  const CallerPeer peer = readPeer(socket.get());
  const UniqueHandle pidfd(peer.pidfd);
  if (portable) {
    if (!pidfd.valid() || peer.uid != own) throw TransportError("portable caller process/token validation failed");
  } else if (!pidfd.valid() || peer.uid != folder.owner) {
    throw TransportError("caller process/token validation failed");
  }
  runner(peer);
  return kExitSuccess;
}

}  // namespace

std::string socketLeafForNonce(std::string_view nonce) {
  if (nonce.size() != 43 || !std::all_of(nonce.begin(), nonce.end(), isBase64UrlCharacter)) {
    throw TransportError("nonce must be 32-byte base64url");
  }
  return "ferrow-" + std::string(nonce);
}

UniqueHandle connectToCallerSocket(int folder, std::string_view leaf, std::int64_t limitMs) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Through the open folder, so that no link or renamed folder on the way can redirect it.
  const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + std::string(leaf);
  if (path.size() >= sizeof address.sun_path) throw TransportError("helper cannot connect to caller pipe");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (true) {
    UniqueHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) throw TransportError("helper cannot connect to caller pipe");
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return socket;
    const int error = errno;
    if (error != ENOENT && error != ECONNREFUSED && error != EAGAIN && error != EACCES && error != EINTR) {
      throw TransportError("helper cannot connect to caller pipe");
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return UniqueHandle();
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(10)));
  }
}

int NamedPipeCallerTransport::connectAndRun(std::string_view socketPath, std::string_view nonce, std::int64_t limitMs,
                                            const CallerSessionRunner& runner) {
  return connectAndRunFlavour(socketPath, nonce, limitMs, runner, false);
}

int NamedPipeCallerTransport::connectAndRunPortable(std::string_view socketPath, std::string_view nonce,
                                                    std::int64_t limitMs, const CallerSessionRunner& runner) {
  return connectAndRunFlavour(socketPath, nonce, limitMs, runner, true);
}

}  // namespace ferrow::helper
