#pragma once

#include "platform/async/awaitable_fwd.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace boost::asio {
class cancellation_slot;
class io_context;
class thread_pool;
}  // namespace boost::asio

namespace tarvik::platform {

/// The shared pool on which blocking and CPU-heavy work runs off the loop. Created on
/// first use with one thread per core (at least two).
boost::asio::thread_pool& sharedThreadPool();

namespace detail {
/// `void`, named through `T` so that a coroutine type built from it stays dependent: this
/// header compiles without the coroutine's full definition until a caller instantiates it.
template <class T>
struct VoidOf {
  using type = void;
};

/// One call of `runOffLoop`, type-erased so that the pool hand-off is compiled once.
class OffLoopCall {
 public:
  virtual ~OffLoopCall() = default;
  virtual void run() = 0;
};

template <class F>
class OffLoopCallOf final : public OffLoopCall {
 public:
  using Result = std::invoke_result_t<F>;
  explicit OffLoopCallOf(F fn) : fn_(std::move(fn)) {}
  void run() override {
    if constexpr (std::is_void_v<Result>) {
      fn_();
    } else {
      result_.emplace(fn_());
    }
  }
  Result take() { return std::move(*result_); }

 private:
  F fn_;
  std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result_;
};

/// Runs `call` on `pool`, then resumes on the awaiting coroutine's executor, rethrowing
/// what the call threw.
awaitable<void> runOnPool(boost::asio::thread_pool& pool, std::shared_ptr<OffLoopCall> call);
}  // namespace detail

/// Runs `fn` on `pool` and resumes the awaiting coroutine on its own executor with the
/// result or the exception. `fn` must not touch loop state.
template <class F>
auto runOffLoop(boost::asio::thread_pool& pool, F fn) -> awaitable<std::invoke_result_t<F>> {
  auto call = std::make_shared<detail::OffLoopCallOf<F>>(std::move(fn));
  auto erased = std::static_pointer_cast<detail::OffLoopCall>(call);
  co_await detail::runOnPool(pool, std::move(erased));
  if constexpr (!std::is_void_v<std::invoke_result_t<F>>) co_return call->take();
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

/// Starts `task` on `executor` and hands `done` what escaped it (null when it ran to its
/// end; a cancellation too), for a starter that keeps its own books on its tasks (a server
/// counting its connections). `done` owns the failure: it reports or settles it, never
/// drops it. A connected `slot` cancels the task.
void spawnWithCompletion(boost::asio::any_io_executor executor, awaitable<void> task,
                         std::function<void(std::exception_ptr)> done);
void spawnWithCompletion(boost::asio::any_io_executor executor, awaitable<void> task, boost::asio::cancellation_slot slot,
                         std::function<void(std::exception_ptr)> done);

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
  auto wrapper = [](awaitable<T> t, decltype(value)& out) -> awaitable<typename detail::VoidOf<T>::type> {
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
