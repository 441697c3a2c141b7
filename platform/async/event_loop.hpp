#pragma once

#include "platform/async/awaitable.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace boost::asio {
class io_context;
class thread_pool;
}  // namespace boost::asio

namespace tarvik::platform {

/// The shared pool on which blocking and CPU-heavy work runs off the loop. Created on
/// first use with one thread per core (at least two).
boost::asio::thread_pool& sharedThreadPool();

namespace detail {
boost::asio::any_io_executor poolExecutor(boost::asio::thread_pool& pool);
}

/// Runs `fn` on `pool` and resumes the awaiting coroutine on its own executor with the
/// result or the exception. `fn` must not touch loop state.
template <class F>
auto runOffLoop(boost::asio::thread_pool& pool, F fn) -> awaitable<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
  auto poolEx = detail::poolExecutor(pool);
  auto result = co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&,
                                                     void(std::exception_ptr, std::optional<Stored>)>(
      [poolEx](auto handler, F work) {
        auto guard = boost::asio::make_work_guard(boost::asio::get_associated_executor(handler));
        boost::asio::post(poolEx, [handler = std::move(handler), guard = std::move(guard),
                                   work = std::move(work)]() mutable {
          std::exception_ptr error;
          std::optional<Stored> value;
          try {
            if constexpr (std::is_void_v<R>) {
              work();
              value.emplace(true);
            } else {
              value.emplace(work());
            }
          } catch (...) {
            error = std::current_exception();
          }
          // The work guard travels with the completion and is released on the loop: once
          // the completion is posted, the loop (and its io_context) may finish and go away,
          // so this thread must not touch it again, not even through a tracked executor.
          auto loop = boost::asio::prefer(guard.get_executor(), boost::asio::execution::outstanding_work.untracked);
          boost::asio::post(loop, [handler = std::move(handler), guard = std::move(guard), error,
                                   value = std::move(value)]() mutable {
            std::move(handler)(error, std::move(value));
            guard.reset();
          });
        });
      },
      boost::asio::use_awaitable, std::move(fn));
  if constexpr (!std::is_void_v<R>) co_return std::move(*result);
}

template <class F>
auto runOffLoop(F fn) -> awaitable<std::invoke_result_t<F>> {
  return runOffLoop(sharedThreadPool(), std::move(fn));
}

/// Starts `task` on `executor` with no owner to cancel or await it: for work that must run
/// to its end even after its starter is gone (closing a transport, a last write). A
/// failure that escapes it is logged under `logger`; a cancellation is not. Work that an
/// owner must stop when it dies belongs in the owner's `TaskSet` instead.
void spawn(boost::asio::any_io_executor executor, awaitable<void> task, std::string_view logger);

/// The program's one event loop: an `io_context` run on the main thread. All
/// application state lives on it.
class EventLoop {
 public:
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  boost::asio::io_context& context() { return *context_; }
  boost::asio::any_io_executor executor();

  void post(std::function<void()> fn);

  /// Starts `task` on the loop with no owner (see the free `spawn`). An exception that
  /// escapes it is logged here, at the loop's boundary, under `logger`.
  void spawn(awaitable<void> task, std::string_view logger = "tarvik.loop");

  /// Runs until no work is left or `stop()`.
  void run();
  void stop();
  /// Runs ready work without waiting.
  void poll();

  /// Runs the loop until `task` finishes and returns its result or rethrows (for entry
  /// points and tests).
  template <class T>
  T runUntilComplete(awaitable<T> task);

 private:
  void runUntil(const bool& done);
  std::unique_ptr<boost::asio::io_context> context_;
};

namespace detail {
void spawnWithCompletion(boost::asio::io_context& context, awaitable<void> task,
                         std::function<void(std::exception_ptr)> done);
}

template <class T>
T EventLoop::runUntilComplete(awaitable<T> task) {
  bool done = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  auto wrapper = [](awaitable<T> t, decltype(value)& out) -> awaitable<void> {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(t);
      out.emplace(true);
    } else {
      out.emplace(co_await std::move(t));
    }
  };
  detail::spawnWithCompletion(*context_, wrapper(std::move(task), value), [&](std::exception_ptr e) {
    error = e;
    done = true;
  });
  runUntil(done);
  if (error) std::rethrow_exception(error);
  if (!done) throw std::runtime_error("event loop ran out of work before the task finished");
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

}  // namespace tarvik::platform
