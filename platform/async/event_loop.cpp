#include "platform/async/event_loop.hpp"

#include "platform/async/cancelled.hpp"
#include "platform/base/cores.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace tarvik::platform {

boost::asio::thread_pool& sharedThreadPool() {
  static boost::asio::thread_pool pool(std::max(2u, usableCoreCount()));
  return pool;
}

namespace detail {
namespace {
/// The off-loop calls whose completion has not yet been handed to a loop. An
/// `io_context` shuts its services down before it goes away, and this one waits there
/// until every call has handed its completion over: a pool thread must never post to a
/// context that no longer exists (a window or test closing while a file is read).
class OffLoopCalls final : public boost::asio::execution_context::service {
 public:
  static inline boost::asio::execution_context::id id;
  explicit OffLoopCalls(boost::asio::execution_context& context) : service(context) {}

  void begin() {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  /// The last thing a pool thread does with the context: notified under the lock, so
  /// that the waiting shutdown cannot destroy this object before the call returns.
  void end() {
    std::lock_guard lock(mutex_);
    --running_;
    if (running_ == 0) idle_.notify_all();
  }

 private:
  void shutdown() override {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};
}  // namespace

awaitable<void> runOnPool(boost::asio::thread_pool& pool, std::shared_ptr<OffLoopCall> call) {
  auto poolEx = pool.get_executor();
  co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(std::exception_ptr)>(
      [poolEx](auto handler, std::shared_ptr<OffLoopCall> call) {
        auto guard = boost::asio::make_work_guard(boost::asio::get_associated_executor(handler));
        auto& calls = boost::asio::use_service<OffLoopCalls>(
            boost::asio::query(guard.get_executor(), boost::asio::execution::context));
        calls.begin();
        boost::asio::post(poolEx, [handler = std::move(handler), guard = std::move(guard), call = std::move(call),
                                   &calls]() mutable {
          std::exception_ptr error;
          try {
            call->run();
          } catch (...) {
            error = std::current_exception();
          }
          // The work guard travels with the completion and is released on the loop: once
          // the completion is posted, the loop (and its io_context) may finish and go away,
          // so this thread must not touch it again, not even through a tracked executor.
          // The call goes with it too, so that its captures are destroyed on the loop.
          auto loop = boost::asio::prefer(guard.get_executor(), boost::asio::execution::outstanding_work.untracked);
          boost::asio::post(loop, [handler = std::move(handler), guard = std::move(guard), error,
                                   call = std::move(call)]() mutable {
            call.reset();
            std::move(handler)(error);
            guard.reset();
          });
          calls.end();
        });
      },
      boost::asio::use_awaitable, std::move(call));
}

void spawnWithCompletion(boost::asio::io_context& context, awaitable<void> task,
                         std::function<void(std::exception_ptr)> done) {
  boost::asio::co_spawn(context, std::move(task), std::move(done));
}
}  // namespace detail

void spawn(boost::asio::any_io_executor executor, awaitable<void> task, std::string_view logger) {
  boost::asio::co_spawn(std::move(executor), std::move(task), [name = std::string(logger)](std::exception_ptr error) {
    if (error && !isCancellation(error)) logError(name, "unhandled: " + errorText(error));
  });
}

void spawnWithCompletion(boost::asio::any_io_executor executor, awaitable<void> task,
                         std::function<void(std::exception_ptr)> done) {
  boost::asio::co_spawn(std::move(executor), std::move(task), std::move(done));
}

void spawnWithCompletion(boost::asio::any_io_executor executor, awaitable<void> task, boost::asio::cancellation_slot slot,
                         std::function<void(std::exception_ptr)> done) {
  boost::asio::co_spawn(std::move(executor), std::move(task), boost::asio::bind_cancellation_slot(slot, std::move(done)));
}

bool isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancelledError&) {
    return true;
  } catch (const boost::system::system_error& e) {
    return e.code() == boost::asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

EventLoop::EventLoop() : context_(std::make_unique<boost::asio::io_context>(1)) {}

EventLoop::~EventLoop() = default;

boost::asio::any_io_executor EventLoop::executor() { return context_->get_executor(); }

void EventLoop::post(std::function<void()> fn) { boost::asio::post(*context_, std::move(fn)); }

void EventLoop::spawn(awaitable<void> task, std::string_view logger) {
  platform::spawn(executor(), std::move(task), logger);
}

void EventLoop::run() {
  if (context_->stopped()) context_->restart();
  context_->run();
}

void EventLoop::stop() { context_->stop(); }

void EventLoop::poll() {
  if (context_->stopped()) context_->restart();
  context_->poll();
}

void EventLoop::runUntil(const bool& done) {
  if (context_->stopped()) context_->restart();
  while (!done) {
    if (context_->run_one() == 0) break;
  }
}

}  // namespace tarvik::platform
