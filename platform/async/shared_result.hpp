#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace tarvik::platform {

/// A result produced once and awaited by any number of coroutines: each awaiter gets a
/// copy of the value, or the exception rethrown. A copyable handle; copies share one
/// result. Loop thread only.
template <class T>
class SharedResult {
 public:
  SharedResult() : state_(std::make_shared<State>()) {}

  /// Starts `work` on `executor` at once and keeps its outcome. Work destroyed before it
  /// ends (its loop went away) fails the result with `operation_aborted`, so that nobody
  /// stays parked on it, holding what they hold, for ever.
  template <class Executor>
  static SharedResult start(Executor executor, awaitable<T> work) {
    SharedResult result;
    boost::asio::co_spawn(executor, std::move(work),
                          [settle = Settle(result.state_)](std::exception_ptr error, auto... value) mutable {
                            auto state = std::move(settle.state);
                            if (error) {
                              state->fail(error);
                            } else {
                              state->set(std::move(value)...);
                            }
                          });
    return result;
  }

  /// Settles with a value. Settling twice is a broken invariant.
  template <class... Args>
  void set(Args&&... value) {
    state_->set(std::forward<Args>(value)...);
  }
  void fail(std::exception_ptr error) { state_->fail(std::move(error)); }

  bool isReady() const { return state_->ready; }
  bool hasError() const { return state_->ready && state_->error; }

  /// Waits for the outcome; every awaiter sees the same one.
  awaitable<T> get() const {
    auto state = state_;
    while (!state->ready) co_await state->waiters.wait();
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) co_return *state->value;
  }

 private:
  struct Empty {};
  using Stored = std::conditional_t<std::is_void_v<T>, Empty, T>;

  struct State {
    bool ready = false;
    std::optional<Stored> value;
    std::exception_ptr error;
    WaitList waiters;

    template <class... Args>
    void set(Args&&... v) {
      if (ready) throw StateError("SHARED_RESULT_ALREADY_SET");
      value.emplace(std::forward<Args>(v)...);
      ready = true;
      waiters.notifyAll();
    }
    void fail(std::exception_ptr e) {
      if (ready) throw StateError("SHARED_RESULT_ALREADY_SET");
      error = std::move(e);
      ready = true;
      waiters.notifyAll();
    }
  };

  /// Fails a result still open when the work that was to settle it is destroyed.
  struct Settle {
    explicit Settle(std::shared_ptr<State> s) : state(std::move(s)) {}
    Settle(Settle&& other) noexcept = default;
    Settle& operator=(Settle&&) = delete;
    ~Settle() {
      if (state && !state->ready) {
        state->fail(std::make_exception_ptr(boost::system::system_error(boost::asio::error::operation_aborted)));
      }
    }
    std::shared_ptr<State> state;
  };

  std::shared_ptr<State> state_;
};

}  // namespace tarvik::platform
