#include "platform/pty/pty_process.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/process/process_exit.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <system_error>
#include <vector>

namespace tarvik::platform {

namespace asio = boost::asio;

struct PtyProcess::State {
  explicit State(const asio::any_io_executor& executor) : master(executor), writes(executor, "tarvik.pty") {}
  int pid = -1;
  asio::posix::stream_descriptor master;
  std::shared_ptr<ProcessExit> exit;
  std::deque<std::string> pending;
  bool writing = false;
  // Kept between reads: a fresh 64 KiB string per read costs more than the read itself.
  std::vector<char> readBuffer;
  // The queued writes' drain. It holds this state, so what was queued is written after
  // the process object has gone.
  TaskSet writes;
};

namespace {

constexpr std::size_t kPtyReadBudget = 64 * 1024;
constexpr std::size_t kPtyReadShare = 4 * 1024;
std::atomic<int> ptyProcessesAlive{0};

/// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void execChild(int errorPipe, const char* path, char* const* argv, char* const* envp,
                            const char* workingDirectory) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  if (workingDirectory != nullptr && ::chdir(workingDirectory) != 0) {
    const int error = errno;
    [[maybe_unused]] auto n = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
  }
  // Nothing of ours beyond the terminal (0, 1, 2) and the error pipe, which closes on exec.
  if (errorPipe > 3) ::syscall(SYS_close_range, 3u, static_cast<unsigned>(errorPipe - 1), 0u);
  ::syscall(SYS_close_range, static_cast<unsigned>(errorPipe + 1), ~0u, 0u);
  ::execve(path, argv, envp);
  const int error = errno;
  [[maybe_unused]] auto n = ::write(errorPipe, &error, sizeof error);
  ::_exit(127);
}

awaitable<void> drainWrites(std::shared_ptr<PtyProcess::State> state) {
  while (!state->pending.empty()) {
    auto bytes = std::move(state->pending.front());
    state->pending.pop_front();
    auto [ec, n] = co_await asio::async_write(state->master, asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
    if (ec) {
      state->pending.clear();
      break;
    }
  }
  state->writing = false;
}

awaitable<std::optional<std::string>> readFrom(std::shared_ptr<PtyProcess::State> state) {
  if (!state->master.is_open()) co_return std::nullopt;
  // The budget is shared: many terminals flooding at once keep their turns short, so a
  // typed key's echo waits no longer behind them than with a few.
  const std::size_t budget =
      std::max(kPtyReadShare, kPtyReadBudget / std::size_t(std::max(1, ptyProcessesAlive.load())));
  state->readBuffer.resize(kPtyReadBudget);
  auto [ec, n] = co_await state->master.async_read_some(asio::buffer(state->readBuffer.data(), budget),
                                                        asio::as_tuple(asio::use_awaitable));
  // Once every holder of the terminal's other side is gone, reads fail with EIO.
  if (ec == asio::error::eof || ec == boost::system::errc::io_error) co_return std::nullopt;
  if (ec) throw boost::system::system_error(ec);
  // A flood arrives a few lines per wake-up: take what else is there now, up to the
  // budget, so readers handle it in one piece. The descriptor is non-blocking; an error
  // here is left for the next read to report.
  while (n < budget && state->master.is_open()) {
    const ssize_t more = ::read(state->master.native_handle(), state->readBuffer.data() + n, budget - n);
    if (more <= 0) break;
    n += std::size_t(more);
  }
  co_return std::string(state->readBuffer.data(), n);
}

}  // namespace

PtyProcess::PtyProcess(std::shared_ptr<State> state) : state_(std::move(state)) { ++ptyProcessesAlive; }

std::unique_ptr<PtyProcess> PtyProcess::spawn(const asio::any_io_executor& executor, const PtySpawnOptions& options) {
  ignoreBrokenPipeSignal();
  const ExecImage image(options.program, options.arguments, options.environment);
  const char* workingDirectory = options.workingDirectory ? options.workingDirectory->c_str() : nullptr;

  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category(), "pipe2");
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(std::max(1, options.rows));
  size.ws_col = static_cast<unsigned short>(std::max(1, options.columns));

  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) execChild(errorPipe[1], image.path(), image.argv(), image.envp(), workingDirectory);
  const int forkError = errno;
  ::close(errorPipe[1]);
  if (pid < 0) {
    ::close(errorPipe[0]);
    throw std::system_error(forkError, std::system_category(), "forkpty");
  }
  // The child reports a failure before exec, or closes the pipe by exec'ing: brief.
  int childError = 0;
  ssize_t got;
  do {
    got = ::read(errorPipe[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  ::close(errorPipe[0]);
  if (got == static_cast<ssize_t>(sizeof childError)) {
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    throw std::system_error(childError, std::system_category(), "cannot start \"" + options.program + "\"");
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  // Reads drain it without waiting (see `readFrom`).
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

  auto state = std::make_shared<State>(executor);
  state->pid = pid;
  state->master.assign(master);
  state->exit = ProcessExit::watch(executor, pid);
  return std::unique_ptr<PtyProcess>(new PtyProcess(std::move(state)));
}

PtyProcess::~PtyProcess() {
  --ptyProcessesAlive;
  if (!state_->exit->code()) signalGroup(SIGKILL);
  boost::system::error_code ignored;
  state_->master.close(ignored);
}

int PtyProcess::pid() const { return state_->pid; }

awaitable<std::optional<std::string>> PtyProcess::read() { return readFrom(state_); }

void PtyProcess::write(std::string bytes) {
  if (!state_->master.is_open() || bytes.empty()) return;
  if (!state_->writing) {
    // A typed key fits at once: written now, it does not wait its turn on the loop behind
    // terminals that flood it. Only what the terminal cannot take yet is queued.
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(state_->master.native_handle(), bytes.data() + written, bytes.size() - written);
      if (n > 0) {
        written += std::size_t(n);
      } else if (n == 0 || errno != EINTR) {
        error = n == 0 ? EAGAIN : errno;
        break;
      }
    }
    // A failing terminal drops what was written to it, as a failed queued write does.
    if (written == bytes.size() || (error != EAGAIN && error != EWOULDBLOCK)) return;
    bytes.erase(0, written);
  }
  state_->pending.push_back(std::move(bytes));
  if (state_->writing) return;
  state_->writing = true;
  state_->writes.spawn(drainWrites(state_));
}

bool PtyProcess::resize(int rows, int columns) {
  if (!state_->master.is_open() || rows < 1 || columns < 1) return false;
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  return ::ioctl(state_->master.native_handle(), TIOCSWINSZ, &size) == 0;
}

awaitable<int> PtyProcess::wait() { return state_->exit->wait(); }

std::optional<int> PtyProcess::exitCode() const { return state_->exit->code(); }

bool PtyProcess::signalGroup(int signal) {
  if (state_->exit->code()) return false;
  if (::kill(-state_->pid, signal) == 0) return true;
  return ::kill(state_->pid, signal) == 0;
}

}  // namespace tarvik::platform
