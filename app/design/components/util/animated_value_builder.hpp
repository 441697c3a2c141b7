#pragma once

#include "app/design/components/util/motion.hpp"
#include "engine/animation/animation_controller.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

#include <cmath>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace tarvik::kit {

namespace animated_value_detail {
/// The readable name of a type, for messages.
std::string typeName(const std::type_info& type);

template <class T>
std::string describe(const T& value) {
  if constexpr (requires(std::ostream& out) { out << value; }) {
    std::ostringstream out;
    out << value;
    return out.str();
  } else {
    return "Instance of '" + typeName(typeid(T)) + "'";
  }
}
}  // namespace animated_value_detail

/// Animates a value of type `T` from what it shows to each new `value` and hands the
/// current value to `builder`; with `initialValue` it also animates when first shown.
///
/// A new value in the middle of a run continues from the value shown at that moment.
/// Durations pass through `resolveMotionDuration`, so under reduced motion a short
/// animation jumps to its target (and `onEnd` still fires). `onEnd` hears the value
/// reached, once, after the frame in which the run completed, and only when no newer run
/// started meanwhile. Without `lerp`, integers interpolate and round to the nearest, other
/// numbers interpolate linearly, and other types need `-`, `* double` and `+`; a type
/// without them fails with an ArgumentError when it must interpolate.
template <std::equality_comparable T>
class AnimatedValueBuilder final : public engine::StatefulWidget {
 public:
  /// A plain function, so that a new configuration can tell whether it changed.
  using Lerp = T (*)(const T& a, const T& b, double t);
  struct Props {
    engine::Key key{};
    T value{};
    std::optional<T> initialValue{};
    platform::Duration duration{};
    engine::CurveRef curve = engine::Curves::linear;
    std::function<engine::WidgetRef(engine::BuildContext&, const T&, const engine::WidgetRef& child)> builder{};
    engine::WidgetRef child{};
    std::function<void(const T&)> onEnd{};
    Lerp lerp = nullptr;
  };
  explicit AnimatedValueBuilder(Props p) : engine::StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The interpolation used without `lerp`.
  static T defaultLerp(const T& a, const T& b, double t) {
    if constexpr (std::is_integral_v<T>) {
      return T(std::llround(double(a) + (double(b) - double(a)) * t));
    } else if constexpr (std::is_arithmetic_v<T>) {
      return T(a + (b - a) * t);
    } else if constexpr (requires { { a + (b - a) * t } -> std::convertible_to<T>; }) {
      return T(a + (b - a) * t);
    } else {
      throw platform::ArgumentError("lerp", "Could not lerp " + animated_value_detail::describe(a) + " and " +
                                                animated_value_detail::describe(b) +
                                                ". You must provide a custom lerp function.");
    }
  }

  Props props;
};

template <std::equality_comparable T>
class AnimatedValueBuilderState final : public engine::State<AnimatedValueBuilder<T>> {
  using Widget = AnimatedValueBuilder<T>;

 public:
  void initState() override {
    const auto& p = this->widget().props;
    controller_ = std::make_shared<engine::AnimationController>(
        tickers_, engine::AnimationController::Options{.duration = p.duration,
                                                       .animationBehavior = engine::AnimationBehavior::preserve});
    curved_ = std::make_shared<engine::CurvedAnimation>(controller_, p.curve);
    ticks_ = controller_->addListener([this] { this->setState(); });
    completion_ = controller_->addStatusListener([this](engine::AnimationStatus status) {
      if (status == engine::AnimationStatus::completed) handleEnd();
    });
    from_ = p.initialValue.value_or(p.value);
    to_ = p.value;
    lerp_ = p.lerp;
  }

  void didChangeDependencies() override {
    const auto& p = this->widget().props;
    controller_->setDuration(resolveMotionDuration(this->context(), p.duration));
    if (!initialised_) {
      initialised_ = true;
      if (p.initialValue) startTransition();
      return;
    }
    jumpIfInstant();
  }

  void didUpdateWidget(const Widget& oldWidget) override {
    const auto& p = this->widget().props;
    const T shown = current();
    controller_->setDuration(resolveMotionDuration(this->context(), p.duration));
    curved_->setCurve(p.curve);
    if (p.value == oldWidget.props.value && p.lerp == oldWidget.props.lerp) {
      jumpIfInstant();
      return;
    }
    from_ = shown;
    to_ = p.value;
    lerp_ = p.lerp;
    startTransition();
  }

  void dispose() override {
    ticks_.cancel();
    completion_.cancel();
    curved_.reset();
    controller_->dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = this->widget().props;
    return p.builder(context, current(), p.child);
  }

  /// The value shown now.
  T current() const {
    const double t = curved_->value();
    if (t == 0.0) return from_;
    if (t == 1.0) return to_;
    return lerp_ ? lerp_(from_, to_, t) : Widget::defaultLerp(from_, to_, t);
  }

 private:
  void startTransition() {
    ++transitions_;
    if (controller_->duration() == platform::Duration::zero()) {
      const bool wasComplete = controller_->isCompleted();
      controller_->setValue(1.0);
      // An already complete controller reports no completion.
      if (wasComplete) handleEnd();
      return;
    }
    controller_->forward(0.0);
  }

  void jumpIfInstant() {
    if (controller_->duration() == platform::Duration::zero() && controller_->isRunning()) controller_->setValue(1.0);
  }

  void handleEnd() {
    if (!this->widget().props.onEnd) return;
    const int transition = transitions_;
    const T reached = to_;
    this->context().binding().scheduler().addPostFrameCallback([self = weak_.weak(), transition, reached] {
      if (!self || !self->mounted() || self->transitions_ != transition) return;
      if (const auto& onEnd = self->widget().props.onEnd) onEnd(reached);
    });
  }

  engine::StateTickerProvider tickers_{*this};
  std::shared_ptr<engine::AnimationController> controller_;
  std::shared_ptr<engine::CurvedAnimation> curved_;
  platform::Subscription ticks_, completion_;
  T from_{};
  T to_{};
  typename Widget::Lerp lerp_ = nullptr;
  bool initialised_ = false;
  int transitions_ = 0;
  platform::WeakPtrFactory<AnimatedValueBuilderState> weak_{this};
};

template <std::equality_comparable T>
std::unique_ptr<engine::StateBase> AnimatedValueBuilder<T>::createState() const {
  return std::make_unique<AnimatedValueBuilderState<T>>();
}

}  // namespace tarvik::kit
