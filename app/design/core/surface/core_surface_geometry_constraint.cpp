#include "app/design/core/surface/core_surface_geometry_constraint.hpp"

#include "platform/base/hash.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

constexpr std::array<double, 17> kRadiusScale{2,  4,  6,  8,  10, 12, 14, 16, 20,
                                              24, 28, 32, 36, 40, 48, 56, 64};

// The scale index nearest to `value`; ties go to the lower index, NaN to 0.
int nearestStep(double value) {
  if (std::isnan(value)) return 0;
  int best = 0;
  for (int i = 1; i < static_cast<int>(kRadiusScale.size()); ++i) {
    if (std::abs(kRadiusScale[i] - value) < std::abs(kRadiusScale[best] - value)) best = i;
  }
  return best;
}

std::vector<CoreShadowLayer> quadrupled(const std::vector<CoreShadowLayer>& layers) {
  std::vector<CoreShadowLayer> out = layers;
  for (auto& layer : out) layer.opacity = std::min(layer.opacity * 4, 1.0);
  return out;
}

}  // namespace

const std::array<double, 17>& CoreSurfaceGeometryConstraint::radiusScale() { return kRadiusScale; }

bool CoreSurfaceGeometryConstraint::bendsOnlyAlpha() const {
  return !minRadius && !maxRadius && !minStrokeWidth && shadowSoftness == 1 && !mirrorShadows &&
         rim.empty() && !castOffset && !castOpacity && cast.empty() && !borderWidth;
}

bool CoreSurfaceGeometryConstraint::isIdentity() const {
  return bendsOnlyAlpha() && brightness == CoreBrightness::light && hairline == 0.5 &&
         activeBoundary == 1.5;
}

double CoreSurfaceGeometryConstraint::radius(double r) const {
  if (r <= 0) return 0;
  if (maxRadius && *maxRadius == 0) return 0;
  if (r >= 9999) return 9999;
  if (!minRadius && !maxRadius) return r;
  const int c = nearestStep(r);
  const int lo = minRadius ? nearestStep(*minRadius) : 0;
  const int hi = maxRadius ? nearestStep(*maxRadius) : 16;
  const double index = std::round(lo + c / 16.0 * (hi - lo));
  return kRadiusScale[static_cast<std::size_t>(std::clamp(index, 0.0, 16.0))];
}

CoreBorderRadius CoreSurfaceGeometryConstraint::borderRadius(const CoreBorderRadius& radii) const {
  if (bendsOnlyAlpha()) return radii;
  return {radius(radii.topLeft), radius(radii.topRight), radius(radii.bottomLeft),
          radius(radii.bottomRight)};
}

CoreEdgeInsets CoreSurfaceGeometryConstraint::insets(const CoreEdgeInsets& insets) const {
  return insets;
}

std::vector<CoreShadowLayer> CoreSurfaceGeometryConstraint::shadow(
    const std::vector<CoreShadowLayer>& layers) const {
  if (layers.empty()) return layers;
  if (shadowSoftness == 1 && !mirrorShadows && !castOffset && !castOpacity &&
      brightness == CoreBrightness::light) {
    return layers;
  }
  const double dx = castOffset ? castOffset->dx : 0;
  const double dy = castOffset ? castOffset->dy : 0;
  const double weight = brightness == CoreBrightness::dark ? 4 : 1;
  std::vector<CoreShadowLayer> out;
  for (const auto& layer : layers) {
    const CoreShadowLayer bent{
        .blurRadius = layer.blurRadius * shadowSoftness,
        .inset = layer.inset,
        .offsetX = layer.offsetX + dx,
        .offsetY = layer.offsetY + dy,
        .opacity = std::min(castOpacity.value_or(layer.opacity) * weight, 1.0),
        .spreadRadius = layer.spreadRadius,
    };
    out.push_back(bent);
    if (mirrorShadows && !bent.inset) {
      CoreShadowLayer mirrored = bent;
      mirrored.offsetX = -bent.offsetX;
      mirrored.offsetY = -bent.offsetY;
      out.push_back(mirrored);
    }
  }
  return out;
}

std::vector<CoreShadowLayer> CoreSurfaceGeometryConstraint::strengthen(
    const std::vector<CoreShadowLayer>& layers) const {
  if (layers.empty() || brightness == CoreBrightness::light) return layers;
  return quadrupled(layers);
}

CoreSurfaceGeometryConstraint CoreSurfaceGeometryConstraint::atDevicePixelRatio(
    double ratio) const {
  const bool fine = std::isnan(ratio) || ratio >= 2;
  CoreSurfaceGeometryConstraint out = *this;
  out.hairline = fine ? 0.5 : 1;
  out.activeBoundary = fine ? 1.5 : 1;
  return out;
}

CoreSurfaceGeometryConstraint CoreSurfaceGeometryConstraint::atBrightness(
    CoreBrightness value) const {
  CoreSurfaceGeometryConstraint out = *this;
  out.brightness = value;
  return out;
}

CoreSurfaceGeometryConstraint CoreSurfaceGeometryConstraint::copyWith(
    const Changes& changes) const {
  CoreSurfaceGeometryConstraint out = *this;
  out.activeBoundary = changes.activeBoundary.value_or(activeBoundary);
  out.brightness = changes.brightness.value_or(brightness);
  out.hairline = changes.hairline.value_or(hairline);
  out.density = changes.density.value_or(density);
  return out;
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreSurfaceGeometryConstraint>::operator()(
    const tarvik::CoreSurfaceGeometryConstraint& v) const {
  return tarvik::platform::hashOf(
      v.minRadius, v.maxRadius, v.minStrokeWidth, v.shadowSoftness, v.mirrorShadows, v.castOffset,
      v.castOpacity, v.rim, v.borderWidth, v.cast, v.brightness, v.hairline, v.activeBoundary);
}
