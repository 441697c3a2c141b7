#include "install_helper/helper/one_shot_channel.hpp"

#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

namespace ferrow::helper {
namespace {

using transactions::UniqueHandle;
using ChannelError = WindowsOneShotTransportError;

// How long a closed socket may precede the caller's exit becoming visible on its pidfd.
constexpr int kExitNoticeMs = 1'000;

bool callerExitedWithin(int pidfd, int timeoutMs) {
  pollfd entry{.fd = pidfd, .events = POLLIN, .revents = 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

void requirePublisherText(std::string_view text) {
  if (text.empty() || text.size() > 2'147'483'647 || !isStrictUtf8(text)) throw ChannelError("invalid caller publisher UTF-8");
}

}  // namespace

bool isStrictUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t point = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, point = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (point < least[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::uint32_t remainingMilliseconds(std::int64_t deadline) {
  const std::int64_t now = unixTimeMilliseconds();
  if (now >= deadline) throw ChannelError("one-shot pipe deadline expired");
  const std::int64_t left = deadline - now;
  return left >= 0xFFFFFFFFLL ? 0xFFFFFFFEU : static_cast<std::uint32_t>(left);
}

void transferPipeBytes(int socket, int callerPidfd, TransferDirection direction, char* buffer, std::size_t count,
                       std::int64_t deadline) {
  const bool reading = direction == TransferDirection::read;
  std::size_t done = 0;
  while (done < count) {
    const std::size_t want = count - done;
    const ssize_t moved = reading ? ::recv(socket, buffer + done, want, MSG_DONTWAIT)
                                  : ::send(socket, buffer + done, want, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (moved > 0) {
      if (static_cast<std::size_t>(moved) > want) throw ChannelError("one-shot pipe transfer made invalid progress");
      done += static_cast<std::size_t>(moved);
      continue;
    }
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      if (callerExitedWithin(callerPidfd, kExitNoticeMs)) throw ChannelError("caller exited during one-shot pipe transfer");
      throw ChannelError(reading ? "one-shot pipe read failed" : "one-shot pipe write failed");
    }
    if (moved == 0) {
      // The caller closed its end: by exiting, or on purpose.
      if (callerExitedWithin(callerPidfd, kExitNoticeMs)) throw ChannelError("caller exited during one-shot pipe transfer");
      throw ChannelError("one-shot pipe transfer made invalid progress");
    }
    const std::uint32_t left = remainingMilliseconds(deadline);
    pollfd entries[2] = {{.fd = socket, .events = static_cast<short>(reading ? POLLIN : POLLOUT), .revents = 0},
                         {.fd = callerPidfd, .events = POLLIN, .revents = 0}};
    const int ready = ::poll(entries, 2, static_cast<int>(std::min<std::uint32_t>(left, INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && entries[0].revents != 0) continue;
    if (ready > 0 && entries[1].revents != 0) throw ChannelError("caller exited during one-shot pipe transfer");
    throw ChannelError("one-shot pipe transfer timed out");
  }
}

WindowsOneShotPipeChannel::WindowsOneShotPipeChannel(int socket, int callerPidfd, std::int64_t readDeadline)
    : socket_(socket), callerPidfd_(callerPidfd), readDeadline_(readDeadline) {
  if (socket < 0 || callerPidfd < 0) throw ChannelError("invalid one-shot pipe handles");
}

std::string WindowsOneShotPipeChannel::readFrame() { return readFrameBefore(readDeadline_); }

std::string WindowsOneShotPipeChannel::readFrameBefore(std::int64_t deadline) {
  unsigned char header[4] = {};
  transferPipeBytes(socket_, callerPidfd_, TransferDirection::read, reinterpret_cast<char*>(header), 4, deadline);
  const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                               (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
  if (length < 1 || length > kMaxFrameBytes) throw ChannelError("invalid one-shot pipe frame length");
  std::string body(length, '\0');
  transferPipeBytes(socket_, callerPidfd_, TransferDirection::read, body.data(), length, deadline);
  return body;
}

void WindowsOneShotPipeChannel::writeFrame(std::string_view message) {
  if (message.size() > 0xFFFFFFFFULL) throw ChannelError("one-shot pipe frame is too large");
  if (message.empty() || message.size() > kMaxFrameBytes) throw ChannelError("invalid one-shot pipe frame length");
  const auto length = static_cast<std::uint32_t>(message.size());
  std::string frame;
  frame.reserve(message.size() + 4);
  for (int shift : {24, 16, 8, 0}) frame.push_back(static_cast<char>((length >> shift) & 0xFF));
  frame.append(message);
  transferPipeBytes(socket_, callerPidfd_, TransferDirection::write, frame.data(), frame.size(),
                    unixTimeMilliseconds() + kFrameWriteLimitMs);
}

std::string queryProcessImagePath(pid_t process, int pidfd) {
  if (!transactions::processDescriptorRunning(pidfd)) throw ChannelError("caller executable path unavailable");
  std::string buffer(32'768, '\0');
  const std::string link = "/proc/" + std::to_string(process) + "/exe";
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (length <= 0 || length > 32'767) throw ChannelError("caller executable path unavailable");
  buffer.resize(static_cast<std::size_t>(length));
  // Read while the pidfd still shows the process, so the pid named no newer process.
  if (buffer.front() != '/' || buffer.ends_with(" (deleted)") || !transactions::processDescriptorRunning(pidfd)) {
    throw ChannelError("caller executable path unavailable");
  }
  return buffer;
}

CallerProcessIdentity freezeCallerProcessIdentity(pid_t process, int pidfd, const std::vector<std::string>& rootKeys,
                                                  std::string* imagePath) {
  const std::string path = queryProcessImagePath(process, pidfd);
  CallerProcessIdentity frozen;
  frozen.processId = process;
  frozen.executable = openFixedHelperExecutable(path, rootKeys);
  // The file at the path must be the image the process runs.
  struct stat image {};
  const std::string link = "/proc/" + std::to_string(process) + "/exe";
  std::array<std::uint8_t, 16> fileId{};
  if (::stat(link.c_str(), &image) == 0) {
    for (int i = 0; i < 8; ++i) fileId[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(image.st_ino) >> (8 * i));
  }
  if (static_cast<std::uint64_t>(image.st_dev) != frozen.executable.volumeSerial || fileId != frozen.executable.fileId ||
      !pathMatchesFileIdentity(path, frozen.executable)) {
    throw ChannelError("caller executable changed during verification");
  }
  try {
    frozen.startIdentity = transactions::queryProcessStartIdentity(pidfd);
  } catch (const std::exception&) {
    throw ChannelError("caller process start identity unavailable");
  }
  if (imagePath != nullptr) *imagePath = path;
  return frozen;
}

void verifyCallerAgainstRequest(const runtime::internal::NativeInstallCallerV1& caller,
                                const CallerProcessIdentity& frozen, const recovery::HelperPolicy& policy) {
  bool signer = false;
  if (policy.portable) {
    if (policy.allowedApplicationSigner.kind == "sha256" && caller.executableSha256 == policy.allowedApplicationSigner.value) {
      requirePublisherText(caller.signerIdentity);
      signer = caller.signerIdentity == frozen.executable.publisher;
    }
  } else if (caller.signerIdentity == policy.allowedApplicationSigner.value) {
    requirePublisherText(policy.allowedApplicationSigner.value);
    signer = policy.allowedApplicationSigner.value == frozen.executable.publisher;
  }
  const bool identity = caller.processId >= 1 && caller.processId <= 0xFFFFFFFFLL &&
                        caller.processId == frozen.processId &&
                        caller.processStartIdentity == transactions::formatProcessStartIdentity(frozen.startIdentity) &&
                        caller.executableSha256 == frozen.executable.sha256 &&
                        caller.packageId == policy.applicationPackageId && frozen.executable.trusted;
  if (!signer || !identity) throw ChannelError("frozen caller identity does not match named-pipe peer");
}

WindowsCallerExitMonitor::WindowsCallerExitMonitor(UniqueHandle pidfd, std::string imagePath,
                                                   VerifiedExecutableIdentity identity)
    : pidfd_(std::move(pidfd)), imagePath_(std::move(imagePath)), identity_(std::move(identity)) {}

void WindowsCallerExitMonitor::waitForExit(std::int64_t deadline) {
  if (!pathMatchesFileIdentity(imagePath_, identity_)) throw ChannelError("caller executable changed before commit exit");
  reportWindowsHelperEvent(1);
  while (true) {
    const std::uint32_t left = remainingMilliseconds(deadline);
    pollfd entry{.fd = pidfd_.get(), .events = POLLIN, .revents = 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<std::uint32_t>(left, INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) throw ChannelError("caller exit timed out");
    if (ready < 0 || (entry.revents & POLLIN) == 0) throw ChannelError("caller exit wait failed");
    break;
  }
  reportWindowsHelperEvent(2);
}

WindowsCallerExitMonitorFactory::WindowsCallerExitMonitorFactory(const CallerPeer& peer,
                                                                 const recovery::HelperPolicy& policy,
                                                                 std::vector<std::string> rootKeys)
    : peer_(peer), policy_(policy), rootKeys_(std::move(rootKeys)) {}

std::unique_ptr<runtime::internal::NativeInstallCallerExitMonitorV1> WindowsCallerExitMonitorFactory::createMonitor(
    const runtime::internal::NativeInstallCallerV1& caller) {
  if (caller.processId < 1 || caller.processId > 0xFFFFFFFFLL || caller.processId != peer_.pid) {
    throw ChannelError("request caller PID does not match named-pipe server");
  }
  UniqueHandle pidfd(peer_.pidfd < 0 ? -1 : ::fcntl(peer_.pidfd, F_DUPFD_CLOEXEC, 0));
  if (!pidfd.valid() || !transactions::processDescriptorRunning(pidfd.get())) {
    throw ChannelError("caller process cannot be retained");
  }
  std::string imagePath;
  const CallerProcessIdentity frozen = freezeCallerProcessIdentity(peer_.pid, pidfd.get(), rootKeys_, &imagePath);
  verifyCallerAgainstRequest(caller, frozen, policy_);
  return std::make_unique<WindowsCallerExitMonitor>(std::move(pidfd), std::move(imagePath), frozen.executable);
}

}  // namespace ferrow::helper
