#include "platform/process/process_exit.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tarvik::platform {

namespace asio = boost::asio;

struct ProcessExit::State {
  explicit State(const asio::any_io_executor& executor) : executor(executor) {}
  asio::any_io_executor executor;
  int pid = -1;
  SharedResult<int> exit;
  std::optional<int> code;
  // The watch that reaps the child. It holds this state, so it runs until the child is
  // reaped however early the watchers let go.
  TaskSet watcher{executor, "tarvik.process"};
};

namespace {

using std::chrono::milliseconds;

int exitCodeOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return info.si_status;
  return -info.si_status;
}

/// Waits for the child through its pidfd. The pidfd is registered edge-triggered, so a
/// second wait on a descriptor that is already readable would never complete: after a
/// wake that found the child still there, a readable pidfd (the exit is being posted) or
/// a failed wait means polling on a short timer instead.
class PidfdWake {
 public:
  PidfdWake(const asio::any_io_executor& executor, int pid) : pidfd_(executor), timer_(executor) {
    if (const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); fd >= 0) {
      boost::system::error_code ec;
      pidfd_.assign(fd, ec);
      if (ec) ::close(fd);
    }
  }

  awaitable<void> next() {
    const bool usePidfd = pidfd_.is_open() && (!woken_ || !readableNow());
    woken_ = true;
    if (usePidfd) {
      boost::system::error_code ec;
      co_await pidfd_.async_wait(asio::posix::stream_descriptor::wait_read, asio::redirect_error(asio::use_awaitable, ec));
      if (!ec) co_return;
      pidfd_.close(ec);
    }
    // No pidfd, or an exit about to become visible: look again soon, then less often.
    timer_.expires_after(pause_);
    pause_ = std::min(pause_ * 2, milliseconds(20));
    boost::system::error_code ec;
    co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }

 private:
  bool readableNow() {
    pollfd probe{pidfd_.native_handle(), POLLIN, 0};
    return ::poll(&probe, 1, 0) != 0;
  }

  asio::posix::stream_descriptor pidfd_;
  asio::steady_timer timer_;
  bool woken_ = false;
  milliseconds pause_{1};
};

awaitable<void> watchUntilExit(std::shared_ptr<ProcessExit::State> state, ProcessExit::Wake wake) {
  siginfo_t info{};
  for (;;) {
    info = {};
    const int rc = ::waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED | WNOHANG);
    if (rc == 0 && info.si_pid != 0) break;
    if (rc != 0 && errno == EINTR) continue;
    if (rc != 0 && errno == ECHILD) break;  // not ours to reap (any more)
    co_await wake();
  }
  state->code = exitCodeOf(info);
  state->exit.set(*state->code);
}

awaitable<int> waitFor(std::shared_ptr<ProcessExit::State> state) { co_return co_await state->exit.get(); }

}  // namespace

std::shared_ptr<ProcessExit> ProcessExit::watch(const asio::any_io_executor& executor, int pid) {
  auto pidfd = std::make_shared<PidfdWake>(executor, pid);
  return watch(executor, pid, [pidfd] { return pidfd->next(); });
}

std::shared_ptr<ProcessExit> ProcessExit::watch(const asio::any_io_executor& executor, int pid, Wake wake) {
  auto state = std::make_shared<State>(executor);
  state->pid = pid;
  state->watcher.spawn(watchUntilExit(state, std::move(wake)));
  return std::make_shared<ProcessExit>(std::move(state));
}

awaitable<int> ProcessExit::wait() const { return waitFor(state_); }

std::optional<int> ProcessExit::code() const { return state_->code; }

}  // namespace tarvik::platform
