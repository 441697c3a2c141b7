#pragma once

#include "platform/async/awaitable.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <cstdint>
#include <exception>
#include <list>
#include <memory>

namespace tarvik::platform {

/// An event that coroutines wait on: the building block of the shared result, the streams,
/// the lane, the task set and the fake clock, and the tool for any "wait until X changes"
/// in an owner's own code.
///
/// Contract:
///  - `wait()` always parks, even if a notify happened just before: a notify wakes only
///    the coroutines already waiting. Re-check the condition in a loop
///    (`while (!ready) co_await list.wait();`).
///  - Wakes are posted, never run inline, so a notifier never re-enters its waiters.
///  - A waiter whose operation is cancelled (through its cancellation slot, as the `||`
///    operator does to the loser) leaves the list at once and resumes with
///    `operation_aborted`; so does every waiter when the list is destroyed.
///  - Loop thread only.
class WaitList {
 public:
  WaitList() : state_(std::make_shared<State>()) {}
  WaitList(const WaitList&) = delete;
  WaitList& operator=(const WaitList&) = delete;
  ~WaitList() { state_->abortAll(); }

  /// Parks the calling coroutine until a notify; throws `system_error(operation_aborted)`
  /// when cancelled or when the list dies first.
  awaitable<void> wait() {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(std::exception_ptr)>(
        [state = state_](auto handler) { state->add(std::move(handler)); }, boost::asio::use_awaitable);
  }

  /// Wakes the oldest waiter; false when none waits.
  bool notifyOne() { return state_->notifyOne(nullptr); }
  /// Wakes every waiter; returns how many.
  std::size_t notifyAll() { return state_->notifyAll(nullptr); }
  /// Wakes every waiter with `error`.
  std::size_t failAll(std::exception_ptr error) { return state_->notifyAll(error); }
  bool empty() const { return state_->waiters.empty(); }
  std::size_t size() const { return state_->waiters.size(); }

 private:
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void complete(std::exception_ptr error) = 0;
    std::uint64_t id = 0;
    boost::asio::cancellation_slot slot;
  };

  template <class Handler>
  struct WaiterFor final : Waiter {
    explicit WaiterFor(Handler h)
        : handler(std::move(h)), work(boost::asio::make_work_guard(boost::asio::get_associated_executor(handler))) {}
    void complete(std::exception_ptr error) override {
      auto executor = work.get_executor();
      boost::asio::post(executor, [h = std::move(handler), error]() mutable { std::move(h)(error); });
      work.reset();
    }
    Handler handler;
    boost::asio::executor_work_guard<boost::asio::associated_executor_t<Handler>> work;
  };

  struct State : std::enable_shared_from_this<State> {
    std::list<std::unique_ptr<Waiter>> waiters;
    std::uint64_t nextId = 1;

    template <class Handler>
    void add(Handler handler) {
      auto slot = boost::asio::get_associated_cancellation_slot(handler);
      auto waiter = std::make_unique<WaiterFor<Handler>>(std::move(handler));
      waiter->id = nextId++;
      if (slot.is_connected()) {
        waiter->slot = slot;
        slot.assign([weak = this->weak_from_this(), id = waiter->id](boost::asio::cancellation_type) {
          if (auto self = weak.lock()) self->cancel(id);
        });
      }
      waiters.push_back(std::move(waiter));
    }

    void cancel(std::uint64_t id) {
      for (auto it = waiters.begin(); it != waiters.end(); ++it) {
        if ((*it)->id != id) continue;
        auto waiter = std::move(*it);
        waiters.erase(it);
        // Do not clear the slot here: this runs inside the slot's own handler.
        waiter->complete(std::make_exception_ptr(
            boost::system::system_error(boost::asio::error::operation_aborted)));
        return;
      }
    }

    static void finish(std::unique_ptr<Waiter> waiter, std::exception_ptr error) {
      if (waiter->slot.is_connected()) waiter->slot.clear();
      waiter->complete(error);
    }

    bool notifyOne(std::exception_ptr error) {
      if (waiters.empty()) return false;
      auto waiter = std::move(waiters.front());
      waiters.pop_front();
      finish(std::move(waiter), error);
      return true;
    }

    std::size_t notifyAll(std::exception_ptr error) {
      auto taken = std::move(waiters);
      waiters.clear();
      for (auto& w : taken) finish(std::move(w), error);
      return taken.size();
    }

    void abortAll() {
      notifyAll(std::make_exception_ptr(boost::system::system_error(boost::asio::error::operation_aborted)));
    }
  };

  std::shared_ptr<State> state_;
};

}  // namespace tarvik::platform
