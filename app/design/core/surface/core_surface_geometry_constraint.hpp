#pragma once

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/geometry/core_offset.hpp"
#include "app/design/core/styles/core_density.hpp"
#include "app/design/core/styles/core_shadow_layer.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tarvik {

/// How a surface style bends corner radii, strokes and shadows. The default value is the
/// identity: nothing bent, brightness light, hairline 0.5 and active boundary 1.5.
///
/// A requested stroke of exactly 0.5 stands for `hairline` and one of exactly 1.5 for
/// `activeBoundary`; every non-zero stroke is raised to `minStrokeWidth` when set.
struct CoreSurfaceGeometryConstraint {
  std::optional<double> minRadius{};  ///< smallest corner radius, snapped to the radius scale
  std::optional<double> maxRadius{};  ///< largest corner radius; 0 = square corners
  std::optional<double> minStrokeWidth{};
  double shadowSoftness = 1.0;             ///< factor on every shadow's blur
  bool mirrorShadows = false;              ///< every outer shadow repeated with the opposite offset
  std::vector<CoreShadowLayer> rim{};      ///< inner rim highlights drawn inside surfaces
  std::optional<CoreOffset> castOffset{};  ///< added to every shadow's offset
  std::optional<double> castOpacity{};     ///< replaces every shadow's opacity
  std::vector<CoreShadowLayer> cast{};     ///< the style's own drop shadow for raised surfaces
  std::optional<double> borderWidth{};     ///< outline width drawn with the "outline" colour
  CoreDensity density = CoreDensity::standard;
  CoreBrightness brightness = CoreBrightness::light;
  double hairline = 0.5;
  double activeBoundary = 1.5;

  /// The 17 steps of the radius scale: 2, 4, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 36, 40,
  /// 48, 56, 64.
  static const std::array<double, 17>& radiusScale();

  /// One corner radius squeezed onto the style's band of the radius scale. 0 and below stay
  /// 0, 9999 and above stay pills, and `maxRadius` 0 squares every corner.
  double radius(double r) const;
  CoreBorderRadius borderRadius(const CoreBorderRadius& radii) const;
  CoreEdgeInsets insets(const CoreEdgeInsets& insets) const;
  /// The layers softened, offset, re-weighted and (when mirroring) doubled; opacity × 4 in
  /// dark, capped at 1.
  std::vector<CoreShadowLayer> shadow(const std::vector<CoreShadowLayer>& layers) const;
  /// In dark every opacity × 4 (capped at 1); unchanged in light.
  std::vector<CoreShadowLayer> strengthen(const std::vector<CoreShadowLayer>& layers) const;

  /// Hairline 0.5 and active boundary 1.5 at a device pixel ratio of 2 or more (or not a
  /// number), else 1 and 1.
  CoreSurfaceGeometryConstraint atDevicePixelRatio(double ratio) const;
  CoreSurfaceGeometryConstraint atBrightness(CoreBrightness brightness) const;

  /// Bends nothing but alpha, brightness light, hairline 0.5 and active boundary 1.5.
  bool isIdentity() const;
  /// No radius band, stroke minimum, shadow change, rim, cast or border width.
  bool bendsOnlyAlpha() const;

  struct Changes {
    std::optional<double> activeBoundary{};
    std::optional<CoreBrightness> brightness{};
    std::optional<CoreDensity> density{};
    std::optional<double> hairline{};
  };
  CoreSurfaceGeometryConstraint copyWith(const Changes& changes) const;

  /// Compares every field but `density`.
  friend bool operator==(const CoreSurfaceGeometryConstraint& a,
                         const CoreSurfaceGeometryConstraint& b) {
    return a.minRadius == b.minRadius && a.maxRadius == b.maxRadius &&
           a.minStrokeWidth == b.minStrokeWidth && a.shadowSoftness == b.shadowSoftness &&
           a.mirrorShadows == b.mirrorShadows && a.castOffset == b.castOffset &&
           a.castOpacity == b.castOpacity && a.rim == b.rim && a.borderWidth == b.borderWidth &&
           a.cast == b.cast && a.brightness == b.brightness && a.hairline == b.hairline &&
           a.activeBoundary == b.activeBoundary;
  }
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreSurfaceGeometryConstraint> {
  std::size_t operator()(const tarvik::CoreSurfaceGeometryConstraint& v) const;
};
