#include "install_helper/transactions/process_start_identity.hpp"

#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/windows_file_transaction_error.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace ferrow::transactions {
namespace {

using IdentityKind = WindowsFileTransactionErrorKind;

std::string readSmallProcFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string bootIdOfThisMachine() {
  std::string id = readSmallProcFile("/proc/sys/kernel/random/boot_id");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

// Field 22 of /proc/<pid>/stat, counted after the command name's closing parenthesis
// (the name itself may hold spaces and parentheses).
bool startTicksOf(pid_t pid, std::uint64_t& ticks) {
  const std::string stat = readSmallProcFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return false;
  }
  try {
    std::size_t used = 0;
    ticks = std::stoull(field, &used);
    return used == field.size();
  } catch (const std::exception&) {
    return false;
  }
}

pid_t pidOfDescriptor(int pidfd) {
  std::ifstream in("/proc/self/fdinfo/" + std::to_string(pidfd));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Pid:", 0) == 0) {
      try {
        return static_cast<pid_t>(std::stol(line.substr(4)));
      } catch (const std::exception&) {
        return -1;
      }
    }
  }
  return -1;
}

}  // namespace

std::uint64_t startIdentityOf(std::string_view bootId, std::uint64_t startTicks) {
  const auto digest = helper::sha256Of(std::string(bootId) + ":" + std::to_string(startTicks));
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | digest[static_cast<std::size_t>(i)];
  // Records and journals keep the identity as a positive signed JSON integer.
  value &= 0x7fff'ffff'ffff'ffffULL;
  return value == 0 ? 1 : value;
}

bool processDescriptorRunning(int pidfd) {
  pollfd p{.fd = pidfd, .events = POLLIN, .revents = 0};
  const int n = ::poll(&p, 1, 0);
  return n == 0;
}

UniqueHandle openProcessDescriptor(std::uint32_t processId, int& error) {
  error = 0;
  if (processId == 0 || processId > 0x7fffffffU) {
    error = ESRCH;
    return UniqueHandle();
  }
  const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0U);
  if (fd < 0) {
    error = errno;
    return UniqueHandle();
  }
  const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
  if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  return UniqueHandle(static_cast<int>(fd));
}

std::uint64_t queryProcessStartIdentity(int pidfd) {
  const pid_t pid = pidfd < 0 ? -1 : pidOfDescriptor(pidfd);
  if (pid <= 0) throwWindowsFileTransactionError(IdentityKind::invalidRequest, "owner process handle is invalid");
  std::uint64_t ticks = 0;
  const std::string bootId = bootIdOfThisMachine();
  // The pid names the descriptor's process only while that process has not ended, so the
  // descriptor is asked again after the read.
  if (bootId.empty() || !startTicksOf(pid, ticks) || !processDescriptorRunning(pidfd)) {
    throwWindowsFileTransactionError(IdentityKind::invalidRequest, "owner process start identity unavailable");
  }
  return startIdentityOf(bootId, ticks);
}

std::uint64_t captureOwnerProcessIdentity(std::uint32_t processId) {
  int error = 0;
  const UniqueHandle process = openProcessDescriptor(processId, error);
  if (!process.valid()) throwWindowsFileTransactionError(IdentityKind::invalidRequest, "owner process cannot be retained");
  return queryProcessStartIdentity(process.get());
}

std::string formatProcessStartIdentity(std::uint64_t identity) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(identity));
  return std::string("linux:") + text;
}

}  // namespace ferrow::transactions
