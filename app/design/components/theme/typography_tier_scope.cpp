#include "app/design/components/theme/typography_tier_scope.hpp"

#include "app/design/components/app_scopes.hpp"
#include "app/design/components/theme/theme.hpp"

namespace tarvik::kit {

engine::WidgetRef TypographyTierScope::build(engine::BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  const CoreTypography& typography = theme.typography();
  const AppTypographyTiers* tiers = AppTypographyTiers::maybeOf(context);
  const std::optional<CoreBreakpointTier> current = tiers ? tiers->tierOf(typography) : std::nullopt;

  CoreTypography target;
  if (!current) {
    target = typography.atTier(props.tier);
  } else if (typography == tiers->typographyOf(*current)) {
    target = tiers->typographyOf(props.tier);
  } else {
    target = typography.atTier(props.tier, *current);
  }
  if (target == typography) return Theme({.data = theme, .child = props.child});
  return Theme({.data = theme.copyWith({.typography = std::move(target)}), .child = props.child});
}

}  // namespace tarvik::kit
