#pragma once

#include "app/design/core/styles/core_shadow_layer.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tarvik {

/// A stop of the rim that sweeps around a rounded rectangle: alpha at an angle in degrees
/// (0–360, clockwise from straight up around the rectangle's centre).
struct CoreRimStop {
  double alpha = 0;
  double angle = 0;
  bool operator==(const CoreRimStop&) const = default;
};

/// The light bevel painted inside a glass edge: inset highlight, shade and inner glow, and
/// a rim whose brightness follows the light around the edge.
struct CoreSurfaceEdgeBevel {
  double thickness = 0;       ///< logical pixels
  double lightAngle = 0;      ///< degrees; -45 is light from the top left
  double lightIntensity = 0;  ///< 0–1
  double glowSpread = 0;      ///< blur of the inner glow
  double rimWidth = 0;
  double rimIntensity = 0;

  /// The three inset layers, highlight, shade and glow, to be painted in one colour.
  std::vector<CoreShadowLayer> toLayers() const;

  /// Whether the bevel has a rim to draw.
  bool drawsRim() const;

  /// The rim's alpha at arc angle `u` (degrees clockwise from the top): 1 on the lit side,
  /// 0.4 on the opposite side, 0 across.
  double rimAlphaAt(double u) const;

  /// Alpha stops for a sweep gradient around a `width` × `height` rectangle with the given
  /// corner radius (clamped to half the shorter side): 37 or 38 stops with non-decreasing
  /// angles, or none for an empty rectangle.
  std::vector<CoreRimStop> rimSweep(double width, double height, double cornerRadius) const;

  /// {"thickness", "lightAngle", "lightIntensity", "glowSpread", "rimWidth", "rimIntensity"}.
  nlohmann::ordered_json toJson() const;
  /// "CoreSurfaceEdgeBevel(thickness: 2.0, light: -45.0° at 0.8, glow: 12.0, rim: 2.0 at 1.0)".
  std::string toString() const;

  bool operator==(const CoreSurfaceEdgeBevel&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreSurfaceEdgeBevel> {
  std::size_t operator()(const tarvik::CoreSurfaceEdgeBevel& v) const;
};
