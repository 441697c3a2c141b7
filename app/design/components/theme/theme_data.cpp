#include "app/design/components/theme/theme_data.hpp"

#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

namespace tarvik::kit {

namespace theme_data_detail {

std::optional<double> lerpNullable(std::optional<double> a, std::optional<double> b, double t) {
  if (!a && !b) return std::nullopt;
  const double from = a.value_or(0);
  return from + (b.value_or(0) - from) * t;
}

std::string nullableText(std::optional<double> v) { return v ? coreDoubleText(*v) : "null"; }

}  // namespace theme_data_detail

ThemeData ThemeData::fromCore(const CoreThemeData& core) {
  // Every kit tree starts from a theme made here, so the kit's font names are known to the
  // text layer before the first paragraph is laid out.
  ensureKitFontsRegistered();
  ThemeData theme(core.colorScheme.resolved(core.brightness));
  if (core.textScaling != 1.0) {
    theme.typography_ = core.typography.scale(core.textScaling);
    theme.iconTheme_ = IconThemeProperties{}.scale(core.textScaling);
  } else {
    theme.typography_ = core.typography;
  }
  theme.radiusScaling_ = core.radiusScaling;
  return theme;
}

engine::Brightness ThemeData::brightness() const {
  const engine::Color surface = CoreColorToToolkit::toValue(colorScheme_.resolve(colorScheme_.surface()));
  return surface.computeLuminance() >= 0.5 ? engine::Brightness::light : engine::Brightness::dark;
}

CoreBrightness ThemeData::coreBrightness() const {
  return brightness() == engine::Brightness::dark ? CoreBrightness::dark : CoreBrightness::light;
}

std::optional<CoreSurfaceToken> ThemeData::contentMaterial() const {
  if (!surfaceBlur_ && !surfaceOpacity_ && !surfaceSheen_) return std::nullopt;
  const double opacity = surfaceOpacity_.value_or(1);
  CoreSurfaceToken token;
  if (surfaceBlur_ && *surfaceBlur_ > 0) {
    token.type = SurfaceType::glass;
  } else {
    token.type = opacity >= 1 ? SurfaceType::flat : SurfaceType::glass;
  }
  token.elevation = 0;
  token.opacity = {opacity, opacity};
  token.blurRadius = surfaceBlur_;
  token.saturation = surfaceSaturation_.value_or(1);
  const double backdrop = surfaceBackdropBrightness_.value_or(1);
  token.backdropBrightness = {backdrop, backdrop};
  token.sheen = surfaceSheen_;
  token.drawsOwnEdge = surfaceDrawsOwnEdge_.value_or(false) && surfaceSheen_.has_value();
  return token;
}

std::optional<CoreSurfaceToken> ThemeData::surfaceFor(CoreSurfaceRole role, int depth) const {
  std::optional<CoreSurfaceToken> base;
  if (role == CoreSurfaceRole::functional && functionalSurface_) {
    base = functionalSurface_;
  } else {
    base = contentMaterial();
  }
  if (depth > 0 && nestedSurfaces_) {
    const auto found = nestedSurfaces_->find(role);
    if (found != nestedSurfaces_->end() && !found->second.empty()) {
      const auto& list = found->second;
      const auto index = static_cast<std::size_t>(depth - 1);
      return index < list.size() ? list[index] : list.back();
    }
  }
  return base;
}

ThemeData ThemeData::copyWith(const Changes& c) const {
  ThemeData out = *this;
  if (c.colorScheme) out.colorScheme_ = c.colorScheme->resolved(coreBrightness());
  if (c.coreComponentTheme) out.coreComponentTheme_ = *c.coreComponentTheme;
  if (c.geometry) out.geometry_ = *c.geometry;
  if (c.typography) out.typography_ = *c.typography;
  if (c.radiusScaling) out.radiusScaling_ = *c.radiusScaling;
  if (c.scaling) out.scaling_ = *c.scaling;
  if (c.iconTheme) out.iconTheme_ = *c.iconTheme;
  if (c.surfaceOpacity) out.surfaceOpacity_ = *c.surfaceOpacity;
  if (c.surfaceBlur) out.surfaceBlur_ = *c.surfaceBlur;
  if (c.reduceTransparency) out.reduceTransparency_ = *c.reduceTransparency;
  if (c.surfaceQuality) out.surfaceQuality_ = *c.surfaceQuality;
  if (c.surfaceSaturation) out.surfaceSaturation_ = *c.surfaceSaturation;
  if (c.surfaceBackdropBrightness) out.surfaceBackdropBrightness_ = *c.surfaceBackdropBrightness;
  if (c.surfaceSheen) out.surfaceSheen_ = *c.surfaceSheen;
  if (c.surfaceDrawsOwnEdge) out.surfaceDrawsOwnEdge_ = *c.surfaceDrawsOwnEdge;
  if (c.overlayMorph) out.overlayMorph_ = *c.overlayMorph;
  if (c.surfaceRefraction) out.surfaceRefraction_ = *c.surfaceRefraction;
  if (c.surfaceBodyShade) out.surfaceBodyShade_ = *c.surfaceBodyShade;
  if (c.functionalSurface) out.functionalSurface_ = *c.functionalSurface;
  if (c.nestedSurfaces) out.nestedSurfaces_ = *c.nestedSurfaces;
  return out;
}

ThemeData ThemeData::lerp(const ThemeData& a, const ThemeData& b, double t) {
  using theme_data_detail::lerpNullable;
  const ResolvedColorScheme& reference = CoreThemePresets::lightColorScheme();
  const CoreColorScheme blended = CoreColorScheme::lerp(a.colorScheme_.resolveTokensAgainst(reference),
                                                        b.colorScheme_.resolveTokensAgainst(reference), t);
  const ThemeData& step = t < 0.5 ? a : b;
  ThemeData out(blended.resolved(step.coreBrightness()));
  out.iconTheme_ = IconThemeProperties::lerp(a.iconTheme_, b.iconTheme_, t);
  out.radiusScaling_ = a.radiusScaling_ + (b.radiusScaling_ - a.radiusScaling_) * t;
  out.scaling_ = a.scaling_ + (b.scaling_ - a.scaling_) * t;
  out.surfaceBlur_ = lerpNullable(a.surfaceBlur_, b.surfaceBlur_, t);
  out.surfaceOpacity_ = lerpNullable(a.surfaceOpacity_, b.surfaceOpacity_, t);
  out.surfaceSaturation_ = lerpNullable(a.surfaceSaturation_, b.surfaceSaturation_, t);
  out.surfaceBackdropBrightness_ = lerpNullable(a.surfaceBackdropBrightness_, b.surfaceBackdropBrightness_, t);
  out.coreComponentTheme_ = step.coreComponentTheme_;
  out.typography_ = step.typography_;
  out.geometry_ = step.geometry_;
  out.overlayMorph_ = step.overlayMorph_;
  out.surfaceSheen_ = step.surfaceSheen_;
  out.surfaceDrawsOwnEdge_ = step.surfaceDrawsOwnEdge_;
  out.surfaceRefraction_ = step.surfaceRefraction_;
  out.surfaceBodyShade_ = step.surfaceBodyShade_;
  out.functionalSurface_ = step.functionalSurface_;
  out.nestedSurfaces_ = step.nestedSurfaces_;
  out.reduceTransparency_ = false;
  out.surfaceQuality_ = CoreQualityTier::full;
  return out;
}

bool operator==(const ThemeData& a, const ThemeData& b) {
  return a.colorScheme_ == b.colorScheme_ && a.coreComponentTheme_ == b.coreComponentTheme_ &&
         a.typography_ == b.typography_ && a.radiusScaling_ == b.radiusScaling_ && a.scaling_ == b.scaling_ &&
         a.iconTheme_ == b.iconTheme_ && a.surfaceOpacity_ == b.surfaceOpacity_ &&
         a.surfaceBlur_ == b.surfaceBlur_ && a.surfaceSaturation_ == b.surfaceSaturation_ &&
         a.surfaceBackdropBrightness_ == b.surfaceBackdropBrightness_ && a.surfaceSheen_ == b.surfaceSheen_ &&
         a.surfaceDrawsOwnEdge_ == b.surfaceDrawsOwnEdge_ && a.overlayMorph_ == b.overlayMorph_ &&
         a.surfaceRefraction_ == b.surfaceRefraction_ && a.surfaceBodyShade_ == b.surfaceBodyShade_ &&
         a.functionalSurface_ == b.functionalSurface_ && a.nestedSurfaces_ == b.nestedSurfaces_ &&
         a.geometry_ == b.geometry_;
}

std::string ThemeData::toString() const {
  using theme_data_detail::nullableText;
  return "ThemeData(colorScheme: " + colorScheme_.toString() + ", radiusScaling: " + coreDoubleText(radiusScaling_) +
         ", scaling: " + coreDoubleText(scaling_) + ", iconTheme: " + iconTheme_.toString() +
         ", surfaceOpacity: " + nullableText(surfaceOpacity_) + ", surfaceBlur: " + nullableText(surfaceBlur_) + ")";
}

}  // namespace tarvik::kit

std::size_t std::hash<tarvik::kit::CoreSurfaceBodyShade>::operator()(const tarvik::kit::CoreSurfaceBodyShade& v) const {
  return tarvik::platform::hashOf(v.strength);
}

std::size_t std::hash<tarvik::kit::ThemeData>::operator()(const tarvik::kit::ThemeData& v) const {
  return tarvik::platform::hashOf(v.colorScheme_, v.coreComponentTheme_, v.typography_, v.radiusScaling_, v.scaling_,
                                  v.iconTheme_, v.surfaceOpacity_, v.surfaceBlur_, v.surfaceSaturation_,
                                  v.surfaceBackdropBrightness_, v.surfaceSheen_, v.surfaceDrawsOwnEdge_,
                                  v.overlayMorph_, v.surfaceRefraction_, v.surfaceBodyShade_, v.functionalSurface_,
                                  v.nestedSurfaces_, v.geometry_);
}
