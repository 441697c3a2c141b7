#include "app/design/components/components/control/hover.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>

namespace tarvik::kit {

namespace hover_detail {

using namespace std::chrono_literals;

constexpr CoreCubicBezier kHoverCurve{0.42, 0, 0.58, 1};

std::optional<std::chrono::microseconds> toMicros(const std::optional<platform::Duration>& d) {
  if (!d) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::microseconds>(*d);
}

/// Shows a blurred silhouette of the content, tinted with each shadow's colour and moved
/// by its offset, behind the content; the silhouettes fade with `visible`.
engine::WidgetRef dropShadow(const engine::WidgetRef& child, const std::vector<engine::BoxShadow>& shadows,
                             bool visible, platform::Duration duration, const engine::CurveRef& curve) {
  engine::WidgetRef result = child;
  for (const engine::BoxShadow& shadow : shadows) {
    const double sigma = shadow.blurRadius * 0.95;
    engine::WidgetRef silhouette = engine::ColorFiltered(
        {.colorFilter = engine::ColorFilter::mode(shadow.color, engine::BlendMode::srcIn), .child = result});
    silhouette = engine::ImageFiltered(
        {.imageFilter = engine::ImageFilter::blur(sigma, sigma, engine::TileMode::decal), .child = silhouette});
    silhouette = engine::Transform::translate(shadow.offset, silhouette);
    silhouette = engine::AnimatedOpacity(
        {.opacity = visible ? 1.0 : 0.0, .duration = duration, .curve = curve, .child = silhouette});
    silhouette = engine::IgnorePointer({.child = engine::ExcludeSemantics({.child = silhouette})});
    result = engine::Stack({.alignment = engine::Alignment::topStart(),
                            .clipBehavior = engine::Clip::none,
                            .children = {engine::Positioned::fill(silhouette), result}});
  }
  return result;
}

class HoverState final : public engine::State<Hover> {
 public:
  void dispose() override {
    showTimer_.cancel();
    hideTimer_.cancel();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    resolved_ = resolveHover(context, p.style,
                             CoreHoverStyle{.showDelay = toMicros(p.showDelay), .hideDelay = toMicros(p.hideDelay)});
    return engine::MouseRegion({.onEnter = [this](const engine::PointerEvent&) { handleEnter(); },
                                .onExit = [this](const engine::PointerEvent&) { handleExit(); },
                                .cursor = engine::MouseCursor::defer(),
                                .opaque = true,
                                .child = applyEffect(p.child)});
  }

 private:
  engine::WidgetRef applyEffect(const engine::WidgetRef& child) const {
    const ResolvedHover& r = resolved_;
    switch (widget().props.effect) {
      case CoreHoverEffect::none:
        return child;
      case CoreHoverEffect::scaleUp:
      case CoreHoverEffect::scaleDown: {
        const double target =
            inside_ ? (widget().props.effect == CoreHoverEffect::scaleUp ? r.growScale : r.shrinkScale) : 1.0;
        return engine::TweenAnimationBuilder<double>(
            {.value = target,
             .duration = r.duration,
             .curve = r.curve,
             .builder = [](engine::BuildContext&, const double& scale, const engine::WidgetRef& c) -> engine::WidgetRef {
               return engine::Transform::scale(scale, c);
             },
             .child = child});
      }
      case CoreHoverEffect::dim:
        return engine::AnimatedOpacity(
            {.opacity = inside_ ? r.dimOpacity : 1.0, .duration = r.duration, .curve = r.curve, .child = child});
      case CoreHoverEffect::brighten: {
        engine::ColorMatrix matrix = engine::identityColorMatrix();
        if (inside_) {
          matrix[0] = r.brightness;
          matrix[6] = r.brightness;
          matrix[12] = r.brightness;
        }
        return engine::ColorFiltered({.colorFilter = engine::ColorFilter::fromMatrix(matrix), .child = child});
      }
      case CoreHoverEffect::dropShadow:
        return dropShadow(child, r.shadows, inside_, r.duration, r.curve);
    }
    return child;
  }

  void handleEnter() {
    hideTimer_.cancel();
    setState([this] { inside_ = true; });
    auto& clock = context().binding().scheduler().clock();
    enteredAt_ = std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
    showTimer_.cancel();
    showTimer_ = clock.callAfter(resolved_.showDelay, platform::bindWeak(weak_.weak(), [](HoverState& self) {
                                   if (!self.mounted()) return;
                                   self.active_ = true;
                                   if (const auto cb = self.widget().props.onHoverChange) cb(true);
                                 }));
  }

  void handleExit() {
    showTimer_.cancel();
    setState([this] { inside_ = false; });
    enteredAt_.reset();
    hideTimer_.cancel();
    hideTimer_ = context().binding().scheduler().clock().callAfter(
        resolved_.hideDelay, platform::bindWeak(weak_.weak(), [](HoverState& self) {
          if (!self.mounted() || !self.active_) return;
          self.active_ = false;
          if (const auto cb = self.widget().props.onHoverChange) cb(false);
        }));
  }

  bool inside_ = false;
  bool active_ = false;
  ResolvedHover resolved_{};
  std::optional<long long> enteredAt_;
  platform::Subscription showTimer_;
  platform::Subscription hideTimer_;
  platform::WeakPtrFactory<HoverState> weak_{this};
};

}  // namespace hover_detail

ResolvedHover resolveHover(engine::BuildContext& context, const std::optional<CoreHoverStyle>& style,
                           const CoreHoverStyle& delays) {
  using namespace std::chrono_literals;
  const ThemeData& theme = Theme::of(context);
  // No theme of the kit carries a hover entry, so the chain starts at the view's delays.
  const CoreHoverStyle chain = resolveStyleChain(CoreHoverStyle{}, {std::optional(delays), style});
  const CoreShadowLayer layer{.blurRadius = 40, .offsetY = 16, .opacity = 0.125};
  const engine::Color shadowColor =
      CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(CoreColorToken::shadow)));
  const auto delay = [&](std::optional<std::chrono::microseconds> d, platform::Duration fallback) {
    return resolveMotionDuration(context, d ? std::chrono::duration_cast<platform::Duration>(*d) : fallback);
  };
  return {.shadows = CoreShadowLayersToToolkit::toValue({layer}, shadowColor, theme.geometry()),
          .duration = resolveMotionDuration(context, 200ms),
          .curve = CoreCubicBezierToToolkit::toValue(hover_detail::kHoverCurve),
          .showDelay = delay(chain.showDelay, 500ms),
          .hideDelay = delay(chain.hideDelay, 200ms)};
}

std::unique_ptr<engine::StateBase> Hover::createState() const {
  return std::make_unique<hover_detail::HoverState>();
}

}  // namespace tarvik::kit
