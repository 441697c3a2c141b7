#include "app/terminal/managed_pty_handle.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace tarvik {
namespace {

awaitable<void> relayExit(awaitable<int> inner, std::shared_ptr<bool> exited, platform::SharedResult<int> result) {
  try {
    const int code = co_await std::move(inner);
    *exited = true;
    result.set(code);
  } catch (...) {
    *exited = true;
    result.fail(std::current_exception());
  }
}

awaitable<void> waitFor(platform::SharedResult<void> termination) { co_await termination.get(); }
awaitable<int> waitForCode(platform::SharedResult<int> code) { co_return co_await code.get(); }

}  // namespace

ManagedPtyHandle::ManagedPtyHandle(std::unique_ptr<PtyHandle> inner, boost::asio::any_io_executor executor)
    : inner_(std::move(inner)), executor_(std::move(executor)) {
  boost::asio::co_spawn(executor_, relayExit(inner_->exitCode(), exited_, exitCode_), boost::asio::detached);
}

awaitable<int> ManagedPtyHandle::exitCode() { return waitForCode(exitCode_); }

awaitable<void> ManagedPtyHandle::terminate(platform::Duration grace) {
  if (!termination_) {
    if (*exited_) {
      platform::SharedResult<void> done;
      done.set();
      termination_ = done;
    } else {
      termination_ = platform::SharedResult<void>::start(executor_, inner_->terminate(grace));
    }
  }
  return waitFor(*termination_);
}

}  // namespace tarvik
