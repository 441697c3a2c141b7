#pragma once

#include "install_helper/helper/caller_transport.hpp"
#include "install_helper/helper/native_install_interfaces.hpp"
#include "install_helper/recovery/sealed_helper_policy.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::helper {

/// Every failure of the framed channel and of the caller checks; carries only its message.
class WindowsOneShotTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxFrameBytes = 1'048'576;
inline constexpr std::int64_t kFrameWriteLimitMs = 30'000;

/// Milliseconds left before `deadline` (Unix ms): "one-shot pipe deadline expired" once it
/// has come.
std::uint32_t remainingMilliseconds(std::int64_t deadline);

/// Well-formed UTF-8: shortest forms, no surrogates, nothing above U+10FFFF.
bool isStrictUtf8(std::string_view text);

enum class TransferDirection { read, write };

/// Moves exactly `count` bytes over the socket. Bytes already waiting move even after the
/// deadline; a transfer that has to wait is ended at once by the caller's exit (its pidfd
/// becomes readable) or by the deadline.
void transferPipeBytes(int socket, int callerPidfd, TransferDirection direction, char* buffer, std::size_t count,
                       std::int64_t deadline);

/// Frames are a 4-byte big-endian length of 1..1,048,576 and that many bytes of message.
/// Neither descriptor is owned; their owner keeps them open for the channel's life.
class WindowsOneShotPipeChannel final : public runtime::internal::NativeInstallWireChannelV1 {
 public:
  WindowsOneShotPipeChannel(int socket, int callerPidfd, std::int64_t readDeadline);
  std::string readFrame() override;
  std::string readFrameBefore(std::int64_t deadline) override;
  void writeFrame(std::string_view message) override;

 private:
  int socket_;
  int callerPidfd_;
  std::int64_t readDeadline_;
};

/// What the helper froze of its caller: the pid and pidfd, the start identity and the
/// executable it runs, opened through /proc/<pid>/exe and proved to be that image.
struct CallerProcessIdentity {
  pid_t processId = 0;
  std::uint64_t startIdentity = 0;
  VerifiedExecutableIdentity executable;
};

class WindowsCallerExitMonitor final : public runtime::internal::NativeInstallCallerExitMonitorV1 {
 public:
  WindowsCallerExitMonitor(transactions::UniqueHandle pidfd, std::string imagePath, VerifiedExecutableIdentity identity);
  /// The caller's executable must still be the frozen file; then waits for its exit.
  void waitForExit(std::int64_t deadline) override;

 private:
  transactions::UniqueHandle pidfd_;
  std::string imagePath_;
  VerifiedExecutableIdentity identity_;
};

/// Freezes the socket's peer and accepts it as the request's caller only when pid, start
/// identity, executable digest, package and signer agree with the policy. `rootKeys`
/// certify the caller's signer.
class WindowsCallerExitMonitorFactory final : public runtime::internal::NativeInstallCallerExitMonitorFactoryV1 {
 public:
  WindowsCallerExitMonitorFactory(const CallerPeer& peer, const recovery::HelperPolicy& policy,
                                  std::vector<std::string> rootKeys);
  std::unique_ptr<runtime::internal::NativeInstallCallerExitMonitorV1> createMonitor(
      const runtime::internal::NativeInstallCallerV1& caller) override;

 private:
  CallerPeer peer_;
  const recovery::HelperPolicy& policy_;
  std::vector<std::string> rootKeys_;
};

/// The executable a live process runs, from /proc/<pid>/exe.
std::string queryProcessImagePath(pid_t process, int pidfd);
CallerProcessIdentity freezeCallerProcessIdentity(pid_t process, int pidfd, const std::vector<std::string>& rootKeys,
                                                  std::string* imagePath = nullptr);
void verifyCallerAgainstRequest(const runtime::internal::NativeInstallCallerV1& caller,
                                const CallerProcessIdentity& frozen, const recovery::HelperPolicy& policy);

}  // namespace ferrow::helper
