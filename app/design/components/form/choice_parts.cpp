#include "app/design/components/form/choice_parts.hpp"

#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/implicit_animations.hpp"

namespace tarvik::kit {

engine::Color ChoiceStateColors::pick(bool enabled, bool isHovered, bool isPressed) const {
  if (enabled && isPressed) return pressed;
  if (enabled && isHovered) return hover;
  return rest;
}

ChoiceStateColors resolveChoiceStateColors(const ThemeData& theme) {
  const CoreColor onSurface = theme.colorScheme().resolve(CoreColor(CoreColorToken::onSurface));
  return {.rest = CoreColorToToolkit::toValue(onSurface).withAlpha(0),
          .hover = CoreColorToToolkit::toValue(onSurface.scaleAlpha(0.08)),
          .pressed = CoreColorToToolkit::toValue(onSurface.scaleAlpha(0.16))};
}

engine::CurveRef choiceCurve() { return CoreCubicBezierToToolkit::toValue(CoreCubicBezier{0.42, 0, 0.58, 1}); }

engine::WidgetRef withStateLayer(engine::WidgetRef indicator, engine::Color color, double outset,
                                 engine::BorderRadius radius, platform::Duration duration) {
  engine::WidgetRef wash = engine::IgnorePointer(
      {.child = engine::AnimatedContainer({.decoration = engine::BoxDecoration{.color = color, .borderRadius = radius},
                                           .duration = duration,
                                           .curve = choiceCurve()})});
  return Stacks({.alignment = CoreAlignment{0, 0},
                 .fit = CoreStackFit::loose,
                 .clip = CoreClipBehavior::none,
                 .children = {Position({.top = -outset, .right = -outset, .bottom = -outset, .left = -outset,
                                        .child = std::move(wash)}),
                              std::move(indicator)}});
}

}  // namespace tarvik::kit
