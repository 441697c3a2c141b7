#include "engine/headless/private_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>

namespace tarvik::engine {

namespace {

constexpr std::chrono::seconds kStartTimeout{30};
constexpr const char* kMissingBus = "unix:path=/nonexistent/tarvik-test-bus";

}  // namespace

std::string findExecutableOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

const PrivateDisplay& PrivateDisplay::shared() {
  // Never destroyed: windows may use the server until the very end of the process.
  static const PrivateDisplay* const display = new PrivateDisplay;
  return *display;
}

PrivateDisplay::PrivateDisplay() {
  const std::string server = findExecutableOnPath("Xvfb");
  if (server.empty()) {
    problem_ = "Xvfb is not installed";
    return;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    problem_ = "cannot make a pipe for Xvfb";
    return;
  }
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Everything the child needs is made before fork: after it only plain system calls run.
  const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (devNull >= 0) {
      ::dup2(devNull, STDOUT_FILENO);
      ::dup2(devNull, STDERR_FILENO);
    }
    // The server keeps only its answer pipe; no descriptor of the test leaks into it.
    if (fds[1] == 3) {
      ::fcntl(3, F_SETFD, 0);
    } else {
      ::dup2(fds[1], 3);
    }
    ::close_range(4, ~0U, 0);
    ::execv(server.c_str(), const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (devNull >= 0) ::close(devNull);
  if (pid < 0) {
    ::close(fds[0]);
    problem_ = "cannot start Xvfb";
    return;
  }
  // Xvfb writes its display number once it takes connections.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    char c = 0;
    if (ready <= 0 || ::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    problem_ = "Xvfb did not start";
    return;
  }
  name_ = ":" + number;
}

PrivateDisplay::Use::Use(const PrivateDisplay& display) {
  set("DISPLAY", display.name());
  set("SDL_VIDEODRIVER", "x11");
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) set("DBUS_SESSION_BUS_ADDRESS", kMissingBus);
}

PrivateDisplay::Use::~Use() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->value) {
      ::setenv(it->name, it->value->c_str(), 1);
    } else {
      ::unsetenv(it->name);
    }
  }
}

void PrivateDisplay::Use::set(const char* name, const std::string& value) {
  const char* old = std::getenv(name);
  saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
  ::setenv(name, value.c_str(), 1);
}

}  // namespace tarvik::engine
