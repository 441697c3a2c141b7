#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/cancelled.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/this_coro.hpp>

#include <utility>

namespace tarvik::platform {

/// Thrown by a `Live` whose owner is gone: the task that reached for it ends there. It is a
/// cancellation, so what catches cancellations (and a `TaskSet`, which does not log them)
/// treats it as one.
class OwnerGone : public CancelledError {};

/// The owner of a task, reachable only while it lives: every `->` checks it and, once the
/// owner is gone, ends the task by throwing `OwnerGone` instead of handing out a dead
/// pointer. A body started by `TaskSet::spawnFor` takes one in place of `this`, so no step
/// after a `co_await` can reach its owner without the check.
///
/// ```cpp
/// void Loader::start() {
///   tasks_.spawnFor(weak_.weak(), [](Live<Loader> self) -> awaitable<void> {
///     auto page = co_await self->client_.fetch();   // the owner lives here...
///     self->show(std::move(page));                   // ...and is checked again here
///   });
/// }
/// ```
/// Do not keep what `->` returns across a `co_await`; ask again. Loop thread only.
template <class T>
class Live {
 public:
  explicit Live(WeakPtr<T> owner) : owner_(std::move(owner)) {}

  /// The owner; ends the task (throws `OwnerGone`) once it is gone.
  T* operator->() const { return &**this; }
  T& operator*() const {
    T* owner = owner_.get();
    if (!owner) throw OwnerGone();
    return *owner;
  }
  /// Whether the owner is still there, for a step that has something to do either way.
  bool alive() const { return owner_.get() != nullptr; }
  /// The weak pointer itself, for a callback the body hands on.
  const WeakPtr<T>& weak() const { return owner_; }

 private:
  WeakPtr<T> owner_;
};

namespace detail {
// Stops a debug build: the owner of a task was destroyed (or invalidated its weak
// pointers) while the task ran on uncancelled, in a set that outlives the owner.
[[noreturn]] void ownerGoneWhileItsTaskRan();
}  // namespace detail

/// Runs `body(Live<T>)` while `owner` lives: not at all when the owner is already gone, and
/// to its end, or to the first step that finds the owner gone, otherwise. The body (a
/// lambda's captures too) is kept for as long as it runs.
///
/// Debug builds check the owner's end where it can be decided: a body that finds its owner
/// gone while its task was never cancelled was left running by an owner that died without
/// ending it (the task sits in a set that outlives the owner, or the owner invalidated its
/// weak pointers and kept its tasks). A task its owner's own set cancelled on the owner's
/// way out, and then finds the owner gone, is the normal end and passes.
template <class T, class Body>
awaitable<void> whileAlive(WeakPtr<T> owner, Body body) {
  if (!owner) co_return;
  bool gone = false;
  try {
    Live<T> live(owner);
    auto task = body(std::move(live));
    co_await std::move(task);
  } catch (const OwnerGone&) {
    gone = true;
  }
#ifndef NDEBUG
  if (gone && !owner) {
    const auto state = co_await boost::asio::this_coro::cancellation_state;
    if (state.cancelled() == boost::asio::cancellation_type::none) detail::ownerGoneWhileItsTaskRan();
  }
#else
  (void)gone;
#endif
}

}  // namespace tarvik::platform
