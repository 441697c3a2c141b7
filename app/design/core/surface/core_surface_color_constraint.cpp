#include "app/design/core/surface/core_surface_color_constraint.hpp"

#include "app/design/core/color/core_color_conversion.hpp"

#include "platform/base/hash.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

// The largest chroma up to `chroma` at which (lightness, chroma, hue) still converts to a
// colour of about that lightness, that is, stays inside the sRGB gamut.
double inGamutChroma(double lightness, double chroma, double hue, double alpha) {
  const auto error = [&](double c) {
    const CoreColor color = CoreColorConversion::oklchToColor(lightness, c, hue, alpha);
    return CoreColorConversion::colorToOKLch(color).lightness - lightness;
  };
  const auto off = [](double e) { return e != 0 && std::abs(e) > 0.002; };
  if (!off(error(chroma))) return chroma;
  double lo = 0;
  double hi = chroma;
  for (int round = 0; round < 20; ++round) {
    const double m = (lo + hi) / 2;
    if (off(error(m))) {
      hi = m;
    } else {
      lo = m;
    }
  }
  return lo;
}

CoreColor emphasised(const CoreColor& color, double textLightness, double emphasis) {
  const OKLchComponents c = CoreColorConversion::colorToOKLch(color);
  const double lightness = c.lightness + (textLightness - c.lightness) * emphasis;
  const double chroma = inGamutChroma(lightness, c.chroma, c.hue, c.alpha);
  return CoreColorConversion::oklchToColor(lightness, chroma, c.hue, c.alpha);
}

CoreColor shifted(const CoreColor& color, double shift) {
  const OKLchComponents c = CoreColorConversion::colorToOKLch(color);
  return CoreColorConversion::oklchToColor(std::clamp(c.lightness + shift, 0.0, 1.0), c.chroma,
                                           c.hue, c.alpha);
}

}  // namespace

CoreColorScheme CoreSurfaceColorConstraint::apply(const CoreColorScheme& scheme) const {
  if (emphasis == 0 && !unifyContainers) return scheme;
  // A tinted surface is only made for a non-zero tint, which no style of the kit uses.
  const CoreColor surface = scheme.surface().value();
  CoreColorScheme::Changes changes;
  if (unifyContainers) {
    changes.surfaceContainerLow = surface;
    changes.surfaceContainer = surface;
    changes.surfaceContainerHigh = surface;
  }
  changes.primary = shifted(*scheme.primary(), accentShift);
  changes.secondary = shifted(*scheme.secondary(), accentShift);
  if (scheme.tertiary()) changes.tertiary = shifted(*scheme.tertiary(), accentShift);
  if (emphasis != 0) {
    const double text = CoreColorConversion::colorToOKLch(scheme.onSurface().value()).lightness;
    if (scheme.outline()) changes.outline = emphasised(*scheme.outline(), text, emphasis);
    if (scheme.outlineVariant()) {
      changes.outlineVariant = emphasised(*scheme.outlineVariant(), text, emphasis);
    }
    if (scheme.outlineSubtle()) {
      changes.outlineSubtle = emphasised(*scheme.outlineSubtle(), text, emphasis);
    }
  }
  return scheme.copyWith(changes);
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreSurfaceColorConstraint>::operator()(
    const tarvik::CoreSurfaceColorConstraint& v) const {
  return tarvik::platform::hashOf(v.emphasis, v.unifyContainers);
}
