#pragma once

#include "engine/animation/animation_controller.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/ticker_provider.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tarvik::engine {

/// Animates a value of any type from what it shows to each new `value` it is given, and
/// hands the current value to `builder`. With `initialValue` it also animates when first
/// shown. A change in the middle of a run continues from the value shown at that moment.
/// `lerp` interpolates (the type's own `lerp` or arithmetic by default); `onEnd` hears
/// each value reached. Durations follow the reduced-motion switch.
template <class T>
class TweenAnimationBuilder final : public StatefulWidget {
 public:
  using Lerp = std::function<T(const T&, const T&, double)>;
  struct Props {
    Key key{};
    T value{};
    std::optional<T> initialValue{};
    platform::Duration duration{};
    CurveRef curve = Curves::linear;
    Lerp lerp{};
    std::function<WidgetRef(BuildContext&, const T&, const WidgetRef& child)> builder{};
    std::function<void(const T&)> onEnd{};
    WidgetRef child{};
  };
  explicit TweenAnimationBuilder(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

template <class T>
class TweenAnimationBuilderState final : public State<TweenAnimationBuilder<T>> {
 public:
  void initState() override {
    const auto& p = this->widget().props;
    controller_ = std::make_shared<AnimationController>(tickers_, AnimationController::Options{.duration = p.duration});
    curved_ = std::make_shared<CurvedAnimation>(controller_, p.curve);
    to_ = p.value;
    if (!p.initialValue) {
      from_ = p.value;
      controller_->setValue(1.0);
    }
    valueSubscription_ = controller_->addListener([this] { this->setState(); });
    statusSubscription_ = controller_->addStatusListener([this](AnimationStatus s) {
      if (s == AnimationStatus::completed && this->widget().props.onEnd) this->widget().props.onEnd(to_);
    });
    if (p.initialValue) {
      from_ = *p.initialValue;
      controller_->forward(0.0);
    }
  }
  void didUpdateWidget(const TweenAnimationBuilder<T>&) override {
    const auto& p = this->widget().props;
    controller_->setDuration(p.duration);
    curved_->setCurve(p.curve);
    if (p.value == to_) return;
    from_ = current();
    to_ = p.value;
    controller_->forward(0.0);
  }
  void dispose() override {
    valueSubscription_.cancel();
    statusSubscription_.cancel();
    curved_.reset();
    controller_->dispose();
  }
  WidgetRef build(BuildContext& context) override {
    const auto& p = this->widget().props;
    return p.builder(context, current(), p.child);
  }
  /// The value shown now.
  T current() const {
    const double t = curved_->value();
    if (t == 0.0) return from_;
    if (t == 1.0) return to_;
    const auto& lerp = this->widget().props.lerp;
    return lerp ? lerp(from_, to_, t) : lerpValue(from_, to_, t);
  }
  AnimationController& controller() { return *controller_; }

 private:
  StateTickerProvider tickers_{*this};
  std::shared_ptr<AnimationController> controller_;
  std::shared_ptr<CurvedAnimation> curved_;
  platform::Subscription valueSubscription_, statusSubscription_;
  T from_{};
  T to_{};
};

template <class T>
std::unique_ptr<StateBase> TweenAnimationBuilder<T>::createState() const {
  return std::make_unique<TweenAnimationBuilderState<T>>();
}

/// Fades its child to each new `opacity`.
class AnimatedOpacity final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    double opacity = 1;
    platform::Duration duration{};
    CurveRef curve = Curves::linear;
    std::function<void()> onEnd{};
    WidgetRef child{};
  };
  explicit AnimatedOpacity(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

/// A box whose decoration, padding, alignment and size animate to each new setting.
class AnimatedContainer final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    std::optional<Alignment> alignment{};
    std::optional<EdgeInsets> padding{};
    std::optional<BoxDecoration> decoration{};
    std::optional<double> width{};
    std::optional<double> height{};
    platform::Duration duration{};
    CurveRef curve = Curves::linear;
    std::function<void()> onEnd{};
    WidgetRef child{};
  };
  explicit AnimatedContainer(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

/// Takes its child's size, animating from the size it shows to each new size of the
/// child; the child is aligned within and clipped while the box is smaller.
class AnimatedSize final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    Alignment alignment = Alignment::center();
    platform::Duration duration{};
    std::optional<platform::Duration> reverseDuration{};
    CurveRef curve = Curves::linear;
    Clip clipBehavior = Clip::hardEdge;
    WidgetRef child{};
  };
  explicit AnimatedSize(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::engine
