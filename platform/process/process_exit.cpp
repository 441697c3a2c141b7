#include "platform/process/process_exit.hpp"

#include "platform/async/shared_result.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace tarvik::platform {

namespace asio = boost::asio;

struct ProcessExit::State {
  explicit State(const asio::any_io_executor& executor) : executor(executor), pidfd(executor) {}
  asio::any_io_executor executor;
  int pid = -1;
  asio::posix::stream_descriptor pidfd;
  SharedResult<int> exit;
  std::optional<int> code;
};

namespace {

int exitCodeOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return info.si_status;
  return -info.si_status;
}

awaitable<void> watchUntilExit(std::shared_ptr<ProcessExit::State> state) {
  siginfo_t info{};
  if (state->pidfd.is_open()) {
    boost::system::error_code ec;
    co_await state->pidfd.async_wait(asio::posix::stream_descriptor::wait_read,
                                     asio::redirect_error(asio::use_awaitable, ec));
    // Readable once the child has exited, so this returns at once.
    while (::waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED) != 0 && errno == EINTR) {
    }
    state->pidfd.close(ec);
  } else {
    asio::steady_timer timer(state->executor);
    for (;;) {
      info = {};
      if (::waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED | WNOHANG) == 0 && info.si_pid != 0) break;
      if (errno == ECHILD) break;
      timer.expires_after(std::chrono::milliseconds(20));
      co_await timer.async_wait(asio::use_awaitable);
    }
  }
  state->code = exitCodeOf(info);
  state->exit.set(*state->code);
}

awaitable<int> waitFor(std::shared_ptr<ProcessExit::State> state) { co_return co_await state->exit.get(); }

}  // namespace

std::shared_ptr<ProcessExit> ProcessExit::watch(const asio::any_io_executor& executor, int pid) {
  auto state = std::make_shared<State>(executor);
  state->pid = pid;
  if (const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); fd >= 0) state->pidfd.assign(fd);
  asio::co_spawn(executor, watchUntilExit(state), asio::detached);
  return std::make_shared<ProcessExit>(std::move(state));
}

awaitable<int> ProcessExit::wait() const { return waitFor(state_); }

std::optional<int> ProcessExit::code() const { return state_->code; }

}  // namespace tarvik::platform
