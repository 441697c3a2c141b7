#include "app/design/components/theme/adaptive_scaling.hpp"

#include "app/design/components/app_scopes.hpp"
#include "app/design/components/theme/theme.hpp"

namespace tarvik::kit {

namespace adaptive_scaling_detail {

// NaN compares unequal to 1, so it counts as a change.
bool changes(double factor) { return !(factor == 1.0); }

}  // namespace adaptive_scaling_detail

ThemeData AdaptiveScaling::scale(const ThemeData& theme) const {
  using adaptive_scaling_detail::changes;
  ThemeData::Changes c;
  if (changes(textFactor)) {
    c.typography = theme.typography().scale(textFactor);
    c.iconTheme = theme.iconTheme().scale(textFactor);
  }
  if (changes(radiusFactor)) c.radiusScaling = theme.radiusScaling() * radiusFactor;
  if (changes(sizeFactor)) c.scaling = theme.scaling() * sizeFactor;
  if (!c.typography && !c.radiusScaling && !c.scaling) return theme;
  return theme.copyWith(c);
}

CoreTypography AdaptiveScaling::scaleTypography(const CoreTypography& typography) const {
  if (textFactor == 1.0) return typography;
  return typography.scale(textFactor);
}

AdaptiveScaling AdaptiveScaler::defaultScaling(const ThemeData&) { return {}; }

engine::WidgetRef AdaptiveScaler::build(engine::BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  engine::WidgetRef child = props.child;
  if (const AppTypographyTiers* tiers = AppTypographyTiers::maybeOf(context)) {
    child = AppTypographyTiers({.mobile = props.scaling.scaleTypography(tiers->props.mobile),
                                .tablet = props.scaling.scaleTypography(tiers->props.tablet),
                                .desktop = props.scaling.scaleTypography(tiers->props.desktop),
                                .child = child});
  }
  return Theme({.data = props.scaling.scale(theme), .child = child});
}

}  // namespace tarvik::kit
