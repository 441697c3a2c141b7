#pragma once

#include "engine/animation/curves.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/subscription.hpp"
#include "platform/base/errors.hpp"

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvik::engine {

enum class AnimationStatus {
  /// Stopped at the beginning.
  dismissed,
  /// Running from the beginning towards the end.
  forward,
  /// Running from the end towards the beginning.
  reverse,
  /// Stopped at the end.
  completed,
};

namespace detail {
/// Callbacks with one argument, called on a copy of the list (as `ChangeNotifier`).
template <class Arg>
class CallbackList {
 public:
  [[nodiscard]] platform::Subscription add(std::function<void(Arg)> callback) {
    auto entry = std::make_shared<Entry>(Entry{std::move(callback)});
    entries_->push_back(entry);
    std::weak_ptr<std::vector<std::shared_ptr<Entry>>> list = entries_;
    return platform::Subscription([list, weak = std::weak_ptr<Entry>(entry)] {
      auto l = list.lock();
      auto e = weak.lock();
      if (!e) return;
      e->removed = true;
      if (l) std::erase(*l, e);
    });
  }
  void notify(Arg arg) {
    auto copy = *entries_;
    for (auto& e : copy)
      if (!e->removed) e->callback(arg);
  }
  bool empty() const { return entries_->empty(); }
  void clear() {
    for (auto& e : *entries_) e->removed = true;
    entries_->clear();
  }

 private:
  struct Entry {
    std::function<void(Arg)> callback;
    bool removed = false;
  };
  std::shared_ptr<std::vector<std::shared_ptr<Entry>>> entries_ = std::make_shared<std::vector<std::shared_ptr<Entry>>>();
};
}  // namespace detail

/// A value of type `T` that changes over time, with a status. Value listeners
/// (`addListener`) hear every change of the value; status listeners hear status changes.
template <class T>
class Animation : public Listenable {
 public:
  virtual T value() const = 0;
  virtual AnimationStatus status() const = 0;
  [[nodiscard]] virtual platform::Subscription addStatusListener(std::function<void(AnimationStatus)> listener) = 0;
  bool isDismissed() const { return status() == AnimationStatus::dismissed; }
  bool isCompleted() const { return status() == AnimationStatus::completed; }
  bool isAnimating() const { return status() == AnimationStatus::forward || status() == AnimationStatus::reverse; }
};

template <class T>
using AnimationRef = std::shared_ptr<Animation<T>>;

/// An animation that never changes.
template <class T>
class AlwaysStoppedAnimation final : public Animation<T> {
 public:
  explicit AlwaysStoppedAnimation(T value) : value_(std::move(value)) {}
  T value() const override { return value_; }
  AnimationStatus status() const override { return AnimationStatus::forward; }
  [[nodiscard]] platform::Subscription addListener(std::function<void()>) override { return {}; }
  [[nodiscard]] platform::Subscription addStatusListener(std::function<void(AnimationStatus)>) override { return {}; }

 private:
  T value_;
};

/// Runs `parent` backwards: its value is 1 − the parent's and the status is mirrored.
class ReverseAnimation final : public Animation<double> {
 public:
  explicit ReverseAnimation(AnimationRef<double> parent) : parent_(std::move(parent)) {}
  double value() const override { return 1.0 - parent_->value(); }
  AnimationStatus status() const override { return mirror(parent_->status()); }
  [[nodiscard]] platform::Subscription addListener(std::function<void()> l) override {
    return parent_->addListener(std::move(l));
  }
  [[nodiscard]] platform::Subscription addStatusListener(std::function<void(AnimationStatus)> l) override {
    return parent_->addStatusListener([l = std::move(l)](AnimationStatus s) { l(mirror(s)); });
  }

 private:
  static AnimationStatus mirror(AnimationStatus s) {
    switch (s) {
      case AnimationStatus::dismissed: return AnimationStatus::completed;
      case AnimationStatus::completed: return AnimationStatus::dismissed;
      case AnimationStatus::forward: return AnimationStatus::reverse;
      case AnimationStatus::reverse: return AnimationStatus::forward;
    }
    return s;
  }
  AnimationRef<double> parent_;
};

/// Stands in for another animation that can be swapped (a route's secondary animation
/// follows whichever route lies above it). Without a parent it holds its last value.
class ProxyAnimation final : public Animation<double> {
 public:
  explicit ProxyAnimation(AnimationRef<double> parent = nullptr, double stoppedValue = 0);
  void setParent(AnimationRef<double> parent);
  const AnimationRef<double>& parent() const { return parent_; }
  double value() const override { return parent_ ? parent_->value() : stopped_; }
  AnimationStatus status() const override { return parent_ ? parent_->status() : AnimationStatus::dismissed; }
  [[nodiscard]] platform::Subscription addListener(std::function<void()> l) override;
  [[nodiscard]] platform::Subscription addStatusListener(std::function<void(AnimationStatus)> l) override;

 private:
  AnimationRef<double> parent_;
  double stopped_;
  detail::CallbackList<int> listeners_;
  detail::CallbackList<AnimationStatus> statusListeners_;
  platform::Subscription parentValue_, parentStatus_;
};

/// A parent animation shaped by a curve; with `reverseCurve`, that curve is used while
/// the parent runs backwards. The curve of the direction in which a run started is kept
/// until the parent stops, so reversing mid-way does not jump.
class CurvedAnimation final : public Animation<double> {
 public:
  CurvedAnimation(AnimationRef<double> parent, CurveRef curve, CurveRef reverseCurve = nullptr);
  ~CurvedAnimation() override;
  const AnimationRef<double>& parent() const { return parent_; }
  void setCurve(CurveRef curve) { curve_ = std::move(curve); }
  void setReverseCurve(CurveRef curve) { reverseCurve_ = std::move(curve); }
  double value() const override;
  AnimationStatus status() const override { return parent_->status(); }
  [[nodiscard]] platform::Subscription addListener(std::function<void()> l) override {
    return parent_->addListener(std::move(l));
  }
  [[nodiscard]] platform::Subscription addStatusListener(std::function<void(AnimationStatus)> l) override {
    return parent_->addStatusListener(std::move(l));
  }

 private:
  void track(AnimationStatus status);
  AnimationRef<double> parent_;
  CurveRef curve_;
  CurveRef reverseCurve_;
  std::optional<AnimationStatus> direction_;
  platform::Subscription statusSubscription_;
};

// --- tweens ---

/// Linear interpolation of values of type `T`: numbers, and types with a static
/// `T::lerp(a, b, t)`. Integers round to the nearest. Other types have no default
/// interpolation: ArgumentError (give the tween or builder a lerp function).
template <class T>
T lerpValue(const T& a, const T& b, double t) {
  if constexpr (std::is_integral_v<T>) {
    return T(std::llround(double(a) + double(b - a) * t));
  } else if constexpr (std::is_arithmetic_v<T>) {
    return T(a + (b - a) * t);
  } else if constexpr (requires { T::lerp(a, b, t); }) {
    return T::lerp(a, b, t);
  } else {
    throw platform::ArgumentError("lerp", "values of this type cannot be interpolated without a lerp function");
  }
}

/// Maps a progress value (usually 0..1) to a value of type `T`.
template <class T>
class Animatable {
 public:
  virtual ~Animatable() = default;
  virtual T transform(double t) const = 0;
  T evaluate(const Animation<double>& animation) const { return transform(animation.value()); }
};

/// From `begin` to `end`, with a lerp function (the type's own by default).
template <class T>
class Tween : public Animatable<T> {
 public:
  using Lerp = std::function<T(const T&, const T&, double)>;
  Tween(T begin, T end, Lerp lerp = nullptr) : begin(std::move(begin)), end(std::move(end)), lerp(std::move(lerp)) {}
  T transform(double t) const override {
    if (t == 0.0) return begin;
    if (t == 1.0) return end;
    return lerp ? lerp(begin, end, t) : lerpValue(begin, end, t);
  }
  T begin;
  T end;
  Lerp lerp;
};

/// A tween shaped by a curve.
class CurveTween final : public Animatable<double> {
 public:
  explicit CurveTween(CurveRef curve) : curve_(std::move(curve)) {}
  double transform(double t) const override { return curve_->transform(t); }

 private:
  CurveRef curve_;
};

/// A parent animation seen through an animatable.
template <class T>
class AnimatedValue final : public Animation<T> {
 public:
  AnimatedValue(AnimationRef<double> parent, std::shared_ptr<const Animatable<T>> animatable)
      : parent_(std::move(parent)), animatable_(std::move(animatable)) {}
  T value() const override { return animatable_->evaluate(*parent_); }
  AnimationStatus status() const override { return parent_->status(); }
  [[nodiscard]] platform::Subscription addListener(std::function<void()> l) override {
    return parent_->addListener(std::move(l));
  }
  [[nodiscard]] platform::Subscription addStatusListener(std::function<void(AnimationStatus)> l) override {
    return parent_->addStatusListener(std::move(l));
  }

 private:
  AnimationRef<double> parent_;
  std::shared_ptr<const Animatable<T>> animatable_;
};

/// `animatable` driven by `parent`.
template <class T>
AnimationRef<T> animate(std::shared_ptr<const Animatable<T>> animatable, AnimationRef<double> parent) {
  return std::make_shared<AnimatedValue<T>>(std::move(parent), std::move(animatable));
}
template <class T>
AnimationRef<T> animate(Tween<T> tween, AnimationRef<double> parent) {
  return animate<T>(std::make_shared<const Tween<T>>(std::move(tween)), std::move(parent));
}

}  // namespace tarvik::engine
