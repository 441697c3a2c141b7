#pragma once

#include "platform/async/loop_thread_checker.hpp"

#include <memory>
#include <type_traits>
#include <utility>

namespace tarvik::platform {

template <class T>
class WeakPtrFactory;

namespace detail {
// What a factory's weak pointers share: alive while the owner is, and the thread they
// belong to.
struct WeakToken {
  LoopThreadChecker thread;
};
}  // namespace detail

/// A pointer to an object that may die before the pointer is used: a callback, a timer or
/// a coroutine that outlives a single call of its owner holds one and checks it before
/// touching the owner. It becomes null when the owner's `WeakPtrFactory` is destroyed or
/// invalidated; it never keeps the owner alive.
///
/// It answers "is the owner still there?", not "will it stay there": re-check after every
/// `co_await` and after any call that may destroy the owner. Loop thread only (debug builds
/// assert it where the owner is reached); copyable.
template <class T>
class WeakPtr {
 public:
  WeakPtr() = default;

  /// The owner, or null once it is gone.
  T* get() const {
#ifndef NDEBUG
    const auto token = token_.lock();
    if (!token) return nullptr;
    token->thread.check("WeakPtr");
    return owner_;
#else
    return token_.expired() ? nullptr : owner_;
#endif
  }
  explicit operator bool() const { return get() != nullptr; }
  /// The owner; only after a check that it is still there.
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

 private:
  friend class WeakPtrFactory<std::remove_const_t<T>>;
  WeakPtr(T* owner, std::weak_ptr<const detail::WeakToken> token) : owner_(owner), token_(std::move(token)) {}

  T* owner_ = nullptr;
  std::weak_ptr<const detail::WeakToken> token_;
};

/// Hands out `WeakPtr`s to its owner. Make it the owner's LAST member, so it dies first
/// and every weak pointer is already null while the other members are destroyed (a
/// member's destructor may run callbacks that come back through one).
///
/// ```cpp
/// class Loader {
///   void start() {
///     timer_ = clock_.callAfter(1s, bindWeak(weak_.weak(), [](Loader& self) { self.retry(); }));
///   }
///   platform::WeakPtrFactory<Loader> weak_{this};
/// };
/// ```
template <class T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* owner) : owner_(owner) {}
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

  WeakPtr<T> weak() const {
    thread_.check("WeakPtrFactory::weak");
    return WeakPtr<T>(owner_, token());
  }

  /// Makes every weak pointer handed out so far null, as a disposed owner that lives on
  /// needs; later ones work again.
  void invalidate() {
    thread_.check("WeakPtrFactory::invalidate");
    token_.reset();
  }

 private:
  const std::shared_ptr<const detail::WeakToken>& token() const {
    if (!token_) {
      auto token = std::make_shared<detail::WeakToken>();
      token->thread.check("WeakPtrFactory::weak");
      token_ = std::move(token);
    }
    return token_;
  }

  T* owner_;
  [[no_unique_address]] LoopThreadChecker thread_;
  mutable std::shared_ptr<const detail::WeakToken> token_;
};

/// Wraps `fn` into a callback that runs `fn(owner, args...)` only while `weak` still
/// points at its owner, and does nothing once the owner is gone.
template <class T, class F>
auto bindWeak(WeakPtr<T> weak, F fn) {
  return [weak = std::move(weak), fn = std::move(fn)](auto&&... args) mutable {
    if (T* owner = weak.get()) fn(*owner, std::forward<decltype(args)>(args)...);
  };
}

}  // namespace tarvik::platform
