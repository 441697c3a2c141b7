#include "install_helper/helper/systemd_recovery_hosts.hpp"

#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

extern char** environ;

namespace ferrow::helper {
namespace {

using transactions::UniqueHandle;
using Clock = std::chrono::steady_clock;

constexpr auto kReadinessSlice = std::chrono::milliseconds(25);
// What the units are wanted by: `systemctl enable` links them into "<target>.wants".
constexpr std::string_view kProtectedUnitTarget = "multi-user.target";
constexpr std::string_view kPortableUnitTarget = "default.target";

// A path systemd and the desktop entry read back exactly: no quote, backslash,
// specifier, variable or line break.
bool isUnitSafePath(const std::string& path) {
  return !path.empty() && path.find_first_of("\"\\%$\n\r`") == std::string::npos;
}

struct HostMessages {
  const char* invalidTimeout;
  const char* readyDirectory;
  const char* readyUnavailable;
  const char* registration;
  const char* readback;
  const char* start;
  const char* exitedEarly;
  const char* timedOut;
  const char* removal;
};

constexpr HostMessages kProtectedMessages{
    "Windows recovery host startup timeout is invalid",
    "Windows recovery readiness DACL construction failed",
    "Windows recovery readiness event is unavailable",
    "Task Scheduler protected recovery registration was incomplete",
    "Task Scheduler owner/group is not LocalSystem",
    "Task Scheduler protected recovery start failed",
    "Task Scheduler recovery host exited before readiness",
    "Task Scheduler recovery host startup timed out",
    "Task Scheduler recovery host removal failed",
};

constexpr HostMessages kPortableMessages{
    "portable recovery startup timeout is invalid",
    "portable recovery readiness DACL construction failed",
    "portable recovery readiness event is unavailable",
    "Task Scheduler portable recovery registration was incomplete",
    "Task Scheduler exact-user DACL changed",
    "portable recovery direct process launch failed",
    "portable recovery host exited before readiness",
    "portable recovery host startup timed out",
    "Task Scheduler portable recovery removal failed",
};

// The starter's end of one readiness FIFO: made new in a folder that is the starter's
// alone, removed again when the wait ends.
template <typename Error>
class ReadinessFifo {
 public:
  ReadinessFifo(const std::string& path, const HostMessages& messages) : path_(path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw Error(messages.readyDirectory);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 07777) != 0700) {
      throw Error(messages.readyDirectory);
    }
    if (::mkfifo(path.c_str(), 0600) != 0) throw Error(messages.readyUnavailable);
    fd_ = UniqueHandle(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat made {};
    if (!fd_.valid() || ::fstat(fd_.get(), &made) != 0 || !S_ISFIFO(made.st_mode) || made.st_uid != ::geteuid()) {
      ::unlink(path.c_str());
      throw Error(messages.readyUnavailable);
    }
    identity_ = made.st_ino;
  }
  ~ReadinessFifo() {
    struct stat status {};
    if (::lstat(path_.c_str(), &status) == 0 && S_ISFIFO(status.st_mode) && status.st_ino == identity_) {
      ::unlink(path_.c_str());
    }
  }
  ReadinessFifo(const ReadinessFifo&) = delete;
  ReadinessFifo& operator=(const ReadinessFifo&) = delete;

  /// True once a byte arrived within one slice.
  bool signalledWithinSlice() {
    pollfd entry{.fd = fd_.get(), .events = POLLIN, .revents = 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(kReadinessSlice.count()));
    if (ready <= 0) return false;
    char byte = 0;
    if (::read(fd_.get(), &byte, 1) == 1) return true;
    // A writer came and went without a byte: the FIFO stays readable, so wait out the slice.
    std::this_thread::sleep_for(kReadinessSlice);
    return false;
  }

 private:
  std::string path_;
  UniqueHandle fd_;
  ino_t identity_ = 0;
};

template <typename Error>
void waitForReadiness(ReadinessFifo<Error>& fifo, std::uint32_t timeoutMs, const std::function<bool()>& hostGone,
                      const HostMessages& messages, const std::function<void()>& onExit = {},
                      const std::function<void()>& onTimeout = {}) {
  const auto started = Clock::now();
  while (!fifo.signalledWithinSlice()) {
    if (hostGone()) {
      if (onExit) onExit();
      throw Error(messages.exitedEarly);
    }
    if (Clock::now() - started >= std::chrono::milliseconds(timeoutMs)) {
      if (onTimeout) onTimeout();
      throw Error(messages.timedOut);
    }
  }
}

template <typename Error>
void flushFolder(const std::filesystem::path& folder, const HostMessages& messages) {
  const UniqueHandle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) throw Error(messages.registration);
  try {
    transactions::flushContainingDirectory(fd.get());
  } catch (const std::exception&) {
    throw Error(messages.registration);
  }
}

// Creates the folder and its missing ancestors (0700); each one made is flushed into its
// parent, so that the entry written in it later survives a power loss with its folder.
template <typename Error>
void createFoldersFlushed(const std::filesystem::path& folder, const HostMessages& messages) {
  std::filesystem::path partial;
  for (const auto& part : folder.lexically_normal()) {
    const std::filesystem::path parent = partial.empty() ? std::filesystem::path(".") : partial;
    partial /= part;
    if (part.empty() || partial == partial.root_path()) continue;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      flushFolder<Error>(parent, messages);
    } else if (errno != EEXIST) {
      throw Error(messages.registration);
    }
  }
}

// Writes the entry only when absent, then proves it: exactly these bytes, owned by `owner`,
// a single link, no group or world write, no ACL. The bytes go to a temporary file that is
// flushed and then renamed to the entry's name without replacing anything, so that a crash
// leaves either no entry or the whole one, never a torn entry that blocks the name for good.
template <typename Error>
void writeEntryOnce(const std::filesystem::path& path, const std::string& text, mode_t mode,
                    const HostMessages& messages) {
  const std::filesystem::path temporary =
      path.parent_path() / ("." + path.filename().string() + "." + makeSecureReadyToken().substr(0, 16) + ".tmp");
  UniqueHandle fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) throw Error(messages.registration);
  const auto abandon = [&] {
    fd.reset();
    ::unlink(temporary.c_str());
    throw Error(messages.registration);
  };
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) abandon();
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) abandon();
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) abandon();
  flushFolder<Error>(path.parent_path(), messages);
}

// After `systemctl enable`: the link it made in "<target>.wants" and that folder's own
// entry, so that the boot or login start survives a power loss.
template <typename Error>
void flushEnableLink(const std::filesystem::path& unitDirectory, std::string_view target,
                     const HostMessages& messages) {
  flushFolder<Error>(unitDirectory / (std::string(target) + ".wants"), messages);
  flushFolder<Error>(unitDirectory, messages);
}

template <typename Error>
void readBackEntry(const std::filesystem::path& path, const std::string& text, uid_t owner,
                   const HostMessages& messages) {
  const UniqueHandle fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
      status.st_uid != owner || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
      ::fgetxattr(fd.get(), "system.posix_acl_access", nullptr, 0) >= 0) {
    throw Error(messages.readback);
  }
  std::string read(text.size() + 1, '\0');
  std::size_t done = 0;
  while (done < read.size()) {
    const ssize_t n = ::read(fd.get(), read.data() + done, read.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  read.resize(done);
  if (read != text) throw Error("Task Scheduler recovery semantics changed");
}

std::string quotedCommand(const std::string& path, const std::string& arguments) {
  return "\"" + path + "\" " + arguments;
}

}  // namespace

int SystemctlUnitManager::run(const std::vector<std::string>& arguments, std::string* output) const {
  std::vector<std::string> words{"systemctl"};
  if (user_) words.push_back("--user");
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output != nullptr && ::pipe2(pipeFds, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, "/usr/bin/systemctl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipeFds[1] >= 0) ::close(pipeFds[1]);
  if (output != nullptr && pipeFds[0] >= 0) {
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void SystemctlUnitManager::reload() {
  if (run({"daemon-reload"}) != 0) throw WindowsRecoveryHostError("Task Scheduler service connection failed");
}
void SystemctlUnitManager::enable(const std::string& unit) {
  if (run({"enable", unit}) != 0) throw WindowsRecoveryHostError("Task Scheduler protected recovery start failed");
}
void SystemctlUnitManager::startNow(const std::string& unit) {
  if (run({"start", unit}) != 0) throw WindowsRecoveryHostError("Task Scheduler protected recovery start failed");
}
void SystemctlUnitManager::disable(const std::string& unit) { (void)run({"disable", unit}); }
bool SystemctlUnitManager::active(const std::string& unit) {
  std::string state;
  (void)run({"is-active", unit}, &state);
  return state.starts_with("active") || state.starts_with("activating") || state.starts_with("reloading");
}

std::string protectedRecoveryUnitText(const ProtectedRecoveryHostPlan& plan) {
  validateProtectedRecoveryHostPlan(plan);
  if (!isUnitSafePath(plan.helperPath)) throw WindowsRecoveryHostError("Windows recovery task definition is invalid");
  return "[Unit]\nDescription=Ferrow protected recovery host\nAfter=local-fs.target\n\n[Service]\nType=simple\n"
         "ExecStart=" +
         quotedCommand(plan.helperPath, plan.arguments) + "\nRestart=no\n\n[Install]\nWantedBy=" +
         std::string(kProtectedUnitTarget) + "\n";
}

std::string portableRecoveryUnitText(const PortableRecoveryHostPlan& plan) {
  validatePortableRecoveryHostPlan(plan);
  if (!isUnitSafePath(plan.helperPath)) {
    throw WindowsPortableRecoveryHostError("portable recovery task definition is invalid");
  }
  return "[Unit]\nDescription=Ferrow portable recovery host\n\n[Service]\nType=simple\nExecStart=" +
         quotedCommand(plan.helperPath, plan.arguments) + "\nRestart=no\n\n[Install]\nWantedBy=" +
         std::string(kPortableUnitTarget) + "\n";
}

std::string portableRecoveryAutostartText(const PortableRecoveryHostPlan& plan) {
  validatePortableRecoveryHostPlan(plan);
  if (!isUnitSafePath(plan.helperPath)) {
    throw WindowsPortableRecoveryHostError("portable recovery task definition is invalid");
  }
  return "[Desktop Entry]\nType=Application\nName=Ferrow portable recovery host\nExec=" +
         quotedCommand(plan.helperPath, plan.arguments) + "\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
}

SystemdProtectedRecoveryHostController::SystemdProtectedRecoveryHostController(RecoveryUnitManager& units,
                                                                               std::filesystem::path unitDirectory)
    : units_(units), unitDirectory_(std::move(unitDirectory)) {}

void SystemdProtectedRecoveryHostController::start(const ProtectedRecoveryHostPlan& plan, std::uint32_t timeoutMs) {
  const std::string text = protectedRecoveryUnitText(plan);
  if (timeoutMs == 0) throw WindowsRecoveryHostError(kProtectedMessages.invalidTimeout);
  ReadinessFifo<WindowsRecoveryHostError> fifo(plan.readyFifoPath, kProtectedMessages);
  const std::filesystem::path unit = unitDirectory_ / plan.unitName;
  writeEntryOnce<WindowsRecoveryHostError>(unit, text, 0644, kProtectedMessages);
  readBackEntry<WindowsRecoveryHostError>(unit, text, 0, kProtectedMessages);
  units_.reload();
  units_.enable(plan.unitName);
  flushEnableLink<WindowsRecoveryHostError>(unitDirectory_, kProtectedUnitTarget, kProtectedMessages);
  units_.startNow(plan.unitName);
  waitForReadiness(fifo, timeoutMs, [&] { return !units_.active(plan.unitName); }, kProtectedMessages);
}

void SystemdProtectedRecoveryHostController::remove(const ProtectedRecoveryHostPlan& plan) {
  validateProtectedRecoveryHostPlan(plan);
  const std::filesystem::path unit = unitDirectory_ / plan.unitName;
  // The host removes its own unit while it runs in it, so the unit is not stopped here.
  units_.disable(plan.unitName);
  if (::unlink(unit.c_str()) != 0 && errno != ENOENT) throw WindowsRecoveryHostError(kProtectedMessages.removal);
  units_.reload();
}

SystemdPortableRecoveryHostController::SystemdPortableRecoveryHostController(RecoveryUnitManager* units,
                                                                             std::filesystem::path unitDirectory,
                                                                             std::filesystem::path autostartDirectory)
    : units_(units), unitDirectory_(std::move(unitDirectory)), autostartDirectory_(std::move(autostartDirectory)) {}

std::filesystem::path SystemdPortableRecoveryHostController::entryPath(const PortableRecoveryHostPlan& plan) const {
  if (units_ != nullptr) return unitDirectory_ / plan.unitName;
  std::string name = plan.unitName;
  name.replace(name.size() - std::string(".service").size(), std::string::npos, ".desktop");
  return autostartDirectory_ / name;
}

std::string SystemdPortableRecoveryHostController::entryText(const PortableRecoveryHostPlan& plan) const {
  return units_ != nullptr ? portableRecoveryUnitText(plan) : portableRecoveryAutostartText(plan);
}

void SystemdPortableRecoveryHostController::start(const PortableRecoveryHostPlan& plan, std::uint32_t timeoutMs) {
  const std::string text = entryText(plan);
  if (timeoutMs == 0) throw WindowsPortableRecoveryHostError(kPortableMessages.invalidTimeout);
  if (::geteuid() == 0 || ::geteuid() != ::getuid()) {
    throw WindowsPortableRecoveryHostError("portable recovery host must run as the exact non-elevated user");
  }
  ReadinessFifo<WindowsPortableRecoveryHostError> fifo(plan.readyFifoPath, kPortableMessages);
  const std::filesystem::path entry = entryPath(plan);
  createFoldersFlushed<WindowsPortableRecoveryHostError>(entry.parent_path(), kPortableMessages);
  struct stat existing {};
  if (::lstat(entry.c_str(), &existing) != 0) {
    writeEntryOnce<WindowsPortableRecoveryHostError>(entry, text, 0600, kPortableMessages);
  }
  // An existing entry is reused only when it reads back as exactly this plan's.
  readBackEntry<WindowsPortableRecoveryHostError>(entry, text, ::geteuid(), kPortableMessages);
  if (units_ != nullptr) {
    units_->reload();
    units_->enable(plan.unitName);
    flushEnableLink<WindowsPortableRecoveryHostError>(unitDirectory_, kPortableUnitTarget, kPortableMessages);
  }
  reportWindowsHelperEvent(24);

  std::vector<std::string> words{plan.helperPath, plan.arguments.substr(0, plan.arguments.find(' ')),
                                 plan.transactionId};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, plan.helperPath.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) throw WindowsPortableRecoveryHostError(kPortableMessages.start);
  int error = 0;
  const UniqueHandle pidfd = transactions::openProcessDescriptor(static_cast<std::uint32_t>(child), error);
  reportWindowsHelperEvent(28);
  waitForReadiness(
      fifo, timeoutMs,
      [&] {
        if (!pidfd.valid()) throw WindowsPortableRecoveryHostError("portable recovery direct process state read failed");
        if (transactions::processDescriptorRunning(pidfd.get())) return false;
        ::waitpid(child, nullptr, WNOHANG);
        return true;
      },
      kPortableMessages, [] { reportWindowsHelperEvent(30); }, [] { reportWindowsHelperEvent(31); });
}

void SystemdPortableRecoveryHostController::remove(const PortableRecoveryHostPlan& plan) {
  const std::string text = entryText(plan);
  const std::filesystem::path entry = entryPath(plan);
  struct stat existing {};
  if (::lstat(entry.c_str(), &existing) != 0) return;
  // An entry that is not exactly this plan's is never removed.
  readBackEntry<WindowsPortableRecoveryHostError>(entry, text, ::geteuid(), kPortableMessages);
  if (units_ != nullptr) units_->disable(plan.unitName);
  if (::unlink(entry.c_str()) != 0 && errno != ENOENT) throw WindowsPortableRecoveryHostError(kPortableMessages.removal);
  if (units_ != nullptr) units_->reload();
}

DefaultRecoveryHosts makeDefaultRecoveryHosts() {
  DefaultRecoveryHosts hosts;
  std::error_code ignored;
  if (::geteuid() == 0 && std::filesystem::is_directory("/run/systemd/system", ignored)) {
    hosts.systemUnits = std::make_unique<SystemctlUnitManager>(false);
    hosts.protectedHosts =
        std::make_unique<SystemdProtectedRecoveryHostController>(*hosts.systemUnits, "/etc/systemd/system");
  }
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path config;
  if (configHome != nullptr && configHome[0] == '/') {
    config = configHome;
  } else if (const passwd* account = ::getpwuid(::geteuid()); account != nullptr && account->pw_dir != nullptr) {
    config = std::filesystem::path(account->pw_dir) / ".config";
  }
  const char* runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDirectory != nullptr && std::filesystem::exists(std::filesystem::path(runtimeDirectory) / "systemd/private", ignored)) {
    hosts.userUnits = std::make_unique<SystemctlUnitManager>(true);
  }
  if (!config.empty()) {
    hosts.portableHosts = std::make_unique<SystemdPortableRecoveryHostController>(
        hosts.userUnits.get(), config / "systemd" / "user", config / "autostart");
  }
  return hosts;
}

}  // namespace ferrow::helper
