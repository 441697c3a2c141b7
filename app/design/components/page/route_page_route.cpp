#include "app/design/components/page/route_page_route.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/transitions.hpp"

namespace tarvik::kit {

namespace route_page_detail {

constexpr auto kEnterDuration = std::chrono::milliseconds(500);
constexpr auto kExitDuration = std::chrono::milliseconds(300);
constexpr double kRiseOffset = 16;

double kitScalingOf(engine::BuildContext& context) {
  const ThemeData* theme = Theme::maybeOf(context);
  return theme ? theme->scaling() : 1.0;
}

engine::CurveRef toCurve(const CoreCubicBezier& c) { return CoreCubicBezierToToolkit::toValue(c); }

class FadeRiseTransitionState final : public engine::State<FadeRiseTransition> {
 public:
  void initState() override { createProgress(); }
  void didUpdateWidget(const FadeRiseTransition& oldWidget) override {
    if (oldWidget.props.animation != widget().props.animation) {
      createProgress();
      return;
    }
    progress_->setCurve(toCurve(widget().props.transition.enterCurve));
    progress_->setReverseCurve(std::make_shared<engine::FlippedCurve>(toCurve(widget().props.transition.exitCurve)));
  }
  void dispose() override { progress_.reset(); }

  engine::WidgetRef build(engine::BuildContext&) override {
    auto progress = progress_;
    const double rise = widget().props.transition.riseOffset;
    return engine::AnimatedBuilder({
        .animation = progress,
        .builder = [progress, rise](engine::BuildContext&, const engine::WidgetRef& child) -> engine::WidgetRef {
          const double p = progress->value();
          return engine::Opacity(
              {.opacity = p, .child = engine::Transform::translate(engine::Offset{0, (1.0 - p) * rise}, child)});
        },
        .child = widget().props.child,
    });
  }

 private:
  void createProgress() {
    const ResolvedPageTransition& t = widget().props.transition;
    progress_ = std::make_shared<engine::CurvedAnimation>(widget().props.animation, toCurve(t.enterCurve),
                                                          std::make_shared<engine::FlippedCurve>(toCurve(t.exitCurve)));
  }
  std::shared_ptr<engine::CurvedAnimation> progress_;
};

}  // namespace route_page_detail

ResolvedPageTransition resolvePageTransition(engine::BuildContext& context) {
  const bool reduced = resolveReducedMotion(context);
  return ResolvedPageTransition{
      .enterDuration = reduced ? platform::Duration::zero() : platform::Duration(route_page_detail::kEnterDuration),
      .exitDuration = reduced ? platform::Duration::zero() : platform::Duration(route_page_detail::kExitDuration),
      .enterCurve = CoreCubicBezier::easeOut(),
      .exitCurve = CoreCubicBezier::easeIn(),
      .riseOffset = route_page_detail::kRiseOffset * route_page_detail::kitScalingOf(context),
  };
}

std::unique_ptr<engine::StateBase> FadeRiseTransition::createState() const {
  return std::make_unique<route_page_detail::FadeRiseTransitionState>();
}

RoutePageRoute::RoutePageRoute(Builder builder, engine::RouteSettings settings)
    : engine::PageRoute(std::move(settings)), builder_(std::move(builder)) {}

ResolvedPageTransition RoutePageRoute::resolved() const {
  if (engine::NavigatorState* nav = navigator()) return resolvePageTransition(nav->context());
  return ResolvedPageTransition{.enterDuration = route_page_detail::kEnterDuration,
                                .exitDuration = route_page_detail::kExitDuration,
                                .enterCurve = CoreCubicBezier::easeOut(),
                                .exitCurve = CoreCubicBezier::easeIn(),
                                .riseOffset = route_page_detail::kRiseOffset};
}

platform::Duration RoutePageRoute::transitionDuration() const { return resolved().enterDuration; }
platform::Duration RoutePageRoute::reverseTransitionDuration() const { return resolved().exitDuration; }

bool RoutePageRoute::canTransitionTo(const engine::TransitionRoute& next) const {
  return dynamic_cast<const RoutePageRoute*>(&next) != nullptr;
}

bool RoutePageRoute::canTransitionFrom(const engine::TransitionRoute& previous) const {
  return dynamic_cast<const engine::PageRoute*>(&previous) != nullptr;
}

engine::WidgetRef RoutePageRoute::buildPage(engine::BuildContext& context, const engine::AnimationRef<double>&,
                                            const engine::AnimationRef<double>&) {
  return engine::Semantics({.container = true, .explicitChildNodes = true, .child = builder_(context)});
}

engine::WidgetRef RoutePageRoute::buildTransitions(engine::BuildContext& context,
                                                   const engine::AnimationRef<double>& animation,
                                                   const engine::AnimationRef<double>&, engine::WidgetRef child) {
  return FadeRiseTransition(
      {.animation = animation, .transition = resolvePageTransition(context), .child = std::move(child)});
}

}  // namespace tarvik::kit
