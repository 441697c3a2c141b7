#include "install_helper/transactions/verified_relaunch.hpp"

#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/windows_directory_transaction.hpp"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace ferrow::transactions {
namespace {

[[noreturn]] void launchFail(const std::string& message) { throw WindowsRelaunchError(message); }

bool isAbsoluteExecutablePath(std::string_view path) {
  return path.size() > 1 && path.front() == '/' && path.back() != '/';
}

std::string parentFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes `code` to the report pipe and ends the child; only async-signal-safe calls here.
[[noreturn]] void reportChildFailure(int pipe, int code) {
  (void)!::write(pipe, &code, sizeof code);
  ::_exit(127);
}

struct ChildPlan {
  std::vector<std::string> argvText;
  std::vector<std::string> envText;
  std::string folder;
  const CallerAccount* account = nullptr;
};

// Forks twice so the program is nobody's child here; a CLOEXEC pipe tells whether the exec
// happened: it closes empty on success and carries errno on failure.
void spawnFromDescriptor(int executable, const ChildPlan& plan, const std::string& failure) {
  std::vector<char*> argv;
  for (const std::string& a : plan.argvText) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : plan.envText) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) launchFail(failure);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    launchFail(failure);
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    const pid_t program = ::fork();
    if (program < 0) reportChildFailure(report[1], errno);
    if (program > 0) ::_exit(0);
    // A helper that already is the caller's user cannot change its groups, and need not.
    const bool sameUser = plan.account != nullptr && plan.account->uid == ::geteuid() && ::geteuid() != 0;
    if (plan.account != nullptr && !sameUser) {
      const CallerAccount& a = *plan.account;
      if (::setgroups(a.groups.size(), a.groups.data()) != 0) reportChildFailure(report[1], errno);
      if (::setresgid(a.gid, a.gid, a.gid) != 0) reportChildFailure(report[1], errno);
      if (::setresuid(a.uid, a.uid, a.uid) != 0) reportChildFailure(report[1], errno);
    }
    if (::chdir(plan.folder.c_str()) != 0) reportChildFailure(report[1], errno);
    // Nothing the helper holds reaches the program but the executable itself, which a
    // script's interpreter reads through /dev/fd.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    const int own = ::fcntl(executable, F_DUPFD, 3);
    if (own < 0) reportChildFailure(report[1], errno);
    ::syscall(SYS_execveat, own, "", argv.data(), envp.data(), AT_EMPTY_PATH);
    reportChildFailure(report[1], errno);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int code = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    launchFail(failure + " (system error " + std::to_string(got > 0 ? code : 0) + ")");
  }
}

}  // namespace

std::vector<std::string> makeRelaunchEnvironment(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  static constexpr std::string_view kName = "FERROW_RESTARTED";
  for (const std::string& entry : entries) {
    const bool restartEntry = entry.size() > kName.size() && entry[kName.size()] == '=' &&
                              ::strncasecmp(entry.c_str(), kName.data(), kName.size()) == 0;
    if (!restartEntry) out.push_back(entry);
  }
  out.push_back("FERROW_RESTARTED=1");
  std::stable_sort(out.begin(), out.end(),
                   [](const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) < 0; });
  return out;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

std::vector<std::string> readProcessEnvironment(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::vector<std::string> entries;
  std::string entry;
  while (std::getline(in, entry, '\0')) {
    if (!entry.empty()) entries.push_back(entry);
  }
  return entries;
}

CallerAccount lookUpCallerAccount(uid_t uid) {
  passwd record{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &record, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    helper::reportWindowsHelperEvent(38);
    launchFail("caller process token source is unavailable");
  }
  CallerAccount account{.uid = uid, .gid = record.pw_gid, .name = record.pw_name, .home = record.pw_dir,
                        .shell = record.pw_shell, .groups = {}};
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  while (::getgrouplist(record.pw_name, record.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count) * 2);
    count = static_cast<int>(groups.size());
  }
  groups.resize(static_cast<std::size_t>(count));
  account.groups = std::move(groups);
  return account;
}

void CreateProcessWindowsLauncher::launch(int executable, const std::string& path) {
  ChildPlan plan{.argvText = {path}, .envText = makeRelaunchEnvironment(currentEnvironment()),
                 .folder = parentFolderOf(path), .account = nullptr};
  spawnFromDescriptor(executable, plan, "CreateProcessW verified relaunch failed");
}

std::vector<std::string> relaunchEnvironmentOfCaller(const CallerAccount& account,
                                                     const std::vector<std::string>& callerEnvironment) {
  // The proxy and certificate settings too: a program behind a company proxy reaches its
  // cloud only through them.
  static constexpr std::string_view kNames[] = {
      "PATH",       "LANG",        "LANGUAGE",      "TZ",          "DISPLAY",       "WAYLAND_DISPLAY",
      "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",     "http_proxy",  "https_proxy",   "no_proxy",
      "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY",      "SSL_CERT_FILE", "SSL_CERT_DIR"};
  static constexpr std::string_view kPrefixes[] = {"LC_", "XDG_", "TARVIK_"};
  std::vector<std::string> environment;
  std::vector<std::string_view> seen;
  for (const std::string& entry : callerEnvironment) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    const std::string_view name(entry.data(), equals);
    const bool allowed =
        std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames) ||
        std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                    [&](std::string_view prefix) { return name.size() > prefix.size() && name.starts_with(prefix); });
    // The first of repeated names is the one a program's getenv sees.
    if (!allowed || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    environment.push_back(entry);
  }
  environment.push_back("HOME=" + account.home);
  environment.push_back("USER=" + account.name);
  environment.push_back("LOGNAME=" + account.name);
  environment.push_back("SHELL=" + account.shell);
  return environment;
}

std::unique_ptr<WindowsProcessLauncher> makeCallerTokenLauncher(uid_t uid, pid_t pid) {
  return std::make_unique<CallerTokenWindowsLauncher>(lookUpCallerAccount(uid), readProcessEnvironment(pid));
}

CallerTokenWindowsLauncher::CallerTokenWindowsLauncher(CallerAccount account,
                                                       const std::vector<std::string>& callerEnvironment)
    : account_(std::move(account)), environment_(relaunchEnvironmentOfCaller(account_, callerEnvironment)) {}

void CallerTokenWindowsLauncher::launch(int executable, const std::string& path) {
  if (!isAbsoluteExecutablePath(path) || executable < 0) launchFail("caller-token relaunch path is invalid");
  ChildPlan plan{.argvText = {path}, .envText = makeRelaunchEnvironment(environment_), .folder = parentFolderOf(path),
                 .account = &account_};
  spawnFromDescriptor(executable, plan, "caller-token process relaunch failed");
}

VerifiedRelaunchRequest::VerifiedRelaunchRequest(ExpectedPayloadIdentity expectedIdentity,
                                                 AuthenticodeWindowsPayloadVerifier& verifier,
                                                 WindowsProcessLauncher& launcher)
    : expectedIdentity_(std::move(expectedIdentity)), verifier_(verifier), launcher_(launcher) {}

void VerifiedRelaunchRequest::verifyActivatedExecutable(std::string_view targetPath) {
  const SplitTransactionPath split = splitTransactionPath(targetPath);
  const UniqueHandle parent(::open(split.parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!parent.valid()) {
    if (errno == ENOTDIR || errno == ELOOP) launchFail("application parent is not authoritative");
    launchFail("application parent unavailable");
  }
  const ExpectedPayloadIdentity proved = verifier_.verify(parent.get(), split.leaf);
  if (!(proved == expectedIdentity_)) launchFail("activated payload identity mismatch");
  const UniqueHandle executable =
      openRelative(parent.get(), split.leaf + "/" + payloadExecutablePath(expectedIdentity_.executableRelativePath),
                   RelativeOpen{.access = RelativeAccess::read, .kind = RelativeKind::nonDirectory});
  const std::string finalPath = helper::finalHelperPath(executable.get());
  if (finalPath.empty()) launchFail("verified executable final path unavailable");
  const helper::VerifiedExecutableIdentity fixed = helper::openFixedHelperExecutable(finalPath, verifier_.rootKeys());
  const bool proof = fixed.trusted && fixed.publisher == expectedIdentity_.authenticodePublisher &&
                     fixed.sha256 == expectedIdentity_.executableSha256 &&
                     helper::handleMatchesFileIdentity(executable.get(), fixed);
  if (!proof) launchFail("executable Authenticode proof mismatch");
  helper::reportWindowsHelperEvent(16);
  launcher_.launch(executable.get(), finalPath);
}

}  // namespace ferrow::transactions
