#include "app/terminal/managed_pty_handle.hpp"

#include "platform/async/task_set.hpp"

namespace tarvik {

/// The child's exit code for whoever waits for it, and the follower that settles it. The
/// follower holds this, so a waiter gets the code also after the handle has gone.
struct ManagedPtyHandle::Exit {
  explicit Exit(const boost::asio::any_io_executor& executor) : follower(executor, "tarvik.terminal") {}
  platform::SharedResult<int> code;
  platform::TaskSet follower;
};

namespace {

awaitable<void> followExit(awaitable<int> inner, platform::SharedResult<int> result, std::shared_ptr<void> /*holder*/) {
  try {
    const int code = co_await std::move(inner);
    result.set(code);
  } catch (...) {
    result.fail(std::current_exception());
  }
}

awaitable<void> waitFor(platform::SharedResult<void> termination) { co_await termination.get(); }
awaitable<int> waitForCode(platform::SharedResult<int> code) { co_return co_await code.get(); }

}  // namespace

ManagedPtyHandle::ManagedPtyHandle(std::unique_ptr<PtyHandle> inner, boost::asio::any_io_executor executor)
    : inner_(std::move(inner)), executor_(std::move(executor)), exit_(std::make_shared<Exit>(executor_)) {
  exit_->follower.spawn(followExit(inner_->exitCode(), exit_->code, exit_));
}

bool ManagedPtyHandle::exited() const { return exit_->code.isReady(); }

awaitable<int> ManagedPtyHandle::exitCode() { return waitForCode(exit_->code); }

awaitable<void> ManagedPtyHandle::terminate(platform::Duration grace) {
  if (!termination_) {
    if (exited()) {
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
