#include "app/design/components/app_scopes.hpp"

namespace tarvik::kit {

std::optional<double> PixelSnap::maybeOf(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<PixelSnap>();
  if (!scope) return std::nullopt;
  return scope->props.devicePixelRatio;
}

CoreDensity DensityScope::of(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<DensityScope>();
  return scope ? scope->props.density : CoreDensity::standard;
}

CoreSurfaceStyleId SurfaceStyleScope::of(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<SurfaceStyleScope>();
  return scope ? scope->props.surfaceStyle : CoreSurfaceStyleId::defaultStyle;
}

bool AppBrightnessThemes::updateShouldNotify(const engine::InheritedWidget& old) const {
  const auto& o = static_cast<const AppBrightnessThemes&>(old).props;
  return !(o.light == props.light) || !(o.dark == props.dark);
}

const ThemeData* AppBrightnessThemes::maybeOf(engine::BuildContext& context, CoreBrightness brightness) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<AppBrightnessThemes>();
  if (!scope) return nullptr;
  return brightness == CoreBrightness::dark ? &scope->props.dark : &scope->props.light;
}

bool AppTypographyTiers::updateShouldNotify(const engine::InheritedWidget& old) const {
  const auto& o = static_cast<const AppTypographyTiers&>(old).props;
  return !(o.mobile == props.mobile) || !(o.tablet == props.tablet) || !(o.desktop == props.desktop);
}

engine::WidgetRef AppTypographyTiers::wrap(engine::BuildContext& context, engine::WidgetRef child) const {
  if (context.getInheritedWidgetOfExactType<AppTypographyTiers>() == this) return child;
  return AppTypographyTiers(
      {.mobile = props.mobile, .tablet = props.tablet, .desktop = props.desktop, .child = std::move(child)});
}

const AppTypographyTiers* AppTypographyTiers::maybeOf(engine::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<AppTypographyTiers>();
}

const CoreTypography& AppTypographyTiers::typographyOf(CoreBreakpointTier tier) const {
  switch (tier) {
    case CoreBreakpointTier::mobile:
      return props.mobile;
    case CoreBreakpointTier::tablet:
      return props.tablet;
    case CoreBreakpointTier::desktop:
      break;
  }
  return props.desktop;
}

std::optional<CoreBreakpointTier> AppTypographyTiers::tierOf(const CoreTypography& typography) const {
  for (CoreBreakpointTier tier : {CoreBreakpointTier::mobile, CoreBreakpointTier::tablet, CoreBreakpointTier::desktop}) {
    const CoreTypography& candidate = typographyOf(tier);
    bool same = true;
    for (CoreTextStyleToken role : CoreTextStyleToken::all()) {
      if (!(role.select(candidate).fontSize == role.select(typography).fontSize)) {
        same = false;
        break;
      }
    }
    if (same) return tier;
  }
  return std::nullopt;
}

}  // namespace tarvik::kit
