#include "app/design/components/theme/animated_theme.hpp"

#include "engine/animation/animation_controller.hpp"
#include "engine/widgets/ticker_provider.hpp"

#include <memory>

namespace tarvik::kit {

ThemeData ThemeDataTween::transform(double t) const {
  if (!end || t == 0.0) return begin;
  if (t == 1.0) return *end;
  return ThemeData::lerp(begin, *end, t);
}

namespace animated_theme_detail {

class AnimatedThemeState final : public engine::State<AnimatedTheme> {
 public:
  void initState() override {
    const auto& p = widget().props;
    controller_ = std::make_shared<engine::AnimationController>(
        tickers_, engine::AnimationController::Options{.value = 1.0, .duration = p.duration});
    curved_ = std::make_shared<engine::CurvedAnimation>(controller_, p.curve);
    tween_.emplace(p.data, p.data);
    valueSubscription_ = controller_->addListener([this] { setState(); });
  }

  void didUpdateWidget(const AnimatedTheme& old) override {
    (void)old;
    const auto& p = widget().props;
    controller_->setDuration(p.duration);
    curved_->setCurve(p.curve);
    if (tween_->end && *tween_->end == p.data) return;
    tween_.emplace(current(), p.data);
    controller_->forward(0.0);
  }

  void dispose() override {
    valueSubscription_.cancel();
    curved_.reset();
    controller_->dispose();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    return Theme({.data = current(), .child = widget().props.child});
  }

 private:
  ThemeData current() const { return tween_->transform(curved_->value()); }

  engine::StateTickerProvider tickers_{*this};
  std::shared_ptr<engine::AnimationController> controller_;
  std::shared_ptr<engine::CurvedAnimation> curved_;
  std::optional<ThemeDataTween> tween_;
  platform::Subscription valueSubscription_;
};

}  // namespace animated_theme_detail

std::unique_ptr<engine::StateBase> AnimatedTheme::createState() const {
  return std::make_unique<animated_theme_detail::AnimatedThemeState>();
}

engine::WidgetRef KuvoAnimatedTheme::build(engine::BuildContext&) const {
  return AnimatedTheme(
      {.data = props.data, .duration = props.duration, .curve = props.curve, .child = props.child});
}

}  // namespace tarvik::kit
