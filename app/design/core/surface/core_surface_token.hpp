#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/surface/core_surface_edge_bevel.hpp"
#include "app/design/core/surface/core_surface_style.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace tarvik {

/// A surface's own opacity in light and in dark mode.
struct CoreSurfaceOpacity {
  double light = 1;
  double dark = 1;

  nlohmann::ordered_json toJson() const;
  /// "SurfaceOpacity.same(v)" when both are equal, else "SurfaceOpacity(light: …, dark: …)".
  std::string toString() const;
  bool operator==(const CoreSurfaceOpacity&) const = default;
};

/// The factor applied to the brightness of the blurred backdrop in each mode (1 = unchanged).
struct CoreBackdropBrightness {
  double light = 1;
  double dark = 1;

  nlohmann::ordered_json toJson() const;
  /// "BackdropBrightness.same(v)" or "BackdropBrightness(light: …, dark: …)".
  std::string toString() const;
  bool operator==(const CoreBackdropBrightness&) const = default;
};

/// The sheen along the edge of a glass surface: `lightColor` paints the top and bottom
/// bands, `darkColor` the left and right ones, whatever the brightness.
struct CoreSurfaceEdgeSheen {
  double width = 0;
  CoreColor lightColor;
  CoreColor darkColor;
  double fade = 0;
  CoreSurfaceEdgeBevel bevel{};

  /// `fade` clamped to 0–0.5.
  double effectiveFade() const;

  /// {"width", "lightColor", "darkColor", "fade", "bevel"}; colours in their text form.
  nlohmann::ordered_json toJson() const;
  /// "CoreSurfaceEdgeSheen(width: …, fade: …, bevel: …)".
  std::string toString() const;
  bool operator==(const CoreSurfaceEdgeSheen&) const = default;
};

/// One surface material.
struct CoreSurfaceToken {
  SurfaceType type = SurfaceType::flat;
  double elevation = 0;  ///< always 0 in the kit; takes no part in equality
  CoreSurfaceOpacity opacity{};
  /// Backdrop blur; absent = the surface does not blur its backdrop itself.
  std::optional<double> blurRadius{};
  double saturation = 1;
  CoreBackdropBrightness backdropBrightness{};
  std::optional<CoreSurfaceEdgeSheen> sheen{};
  /// The material paints its own edge (sheen and bevel) instead of a border stroke.
  bool drawsOwnEdge = false;

  struct Changes {
    std::optional<CoreSurfaceEdgeSheen> sheen{};
    std::optional<bool> drawsOwnEdge{};
  };
  CoreSurfaceToken copyWith(const Changes& changes) const;

  /// Either opacity below 1 (a light opacity that is not a number counts too) or a blur.
  bool usesTransparency() const;
  /// The same type, sheen and own edge, fully opaque, without blur and with neutral
  /// saturation and backdrop brightness.
  CoreSurfaceToken withoutTransparency() const;
  /// Whether the material changes with interaction states; no token of the kit does.
  bool statesByMode() const { return false; }

  /// {"type", "elevation", "opacity", "blurRadius", "saturation", "backdropBrightness",
  /// "sheen", "drawsOwnEdge"}.
  nlohmann::ordered_json toJson() const;
  /// "Surface.flat", "Surface.tonal(elevation: …)" or "Surface.glass(opacity: …, blur: …)".
  std::string toString() const;

  friend bool operator==(const CoreSurfaceToken& a, const CoreSurfaceToken& b) {
    return a.type == b.type && a.opacity == b.opacity && a.blurRadius == b.blurRadius &&
           a.saturation == b.saturation && a.backdropBrightness == b.backdropBrightness &&
           a.sheen == b.sheen && a.drawsOwnEdge == b.drawsOwnEdge;
  }
};

inline std::ostream& operator<<(std::ostream& out, const CoreSurfaceToken& token) {
  return out << token.toString();
}

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreSurfaceOpacity> {
  std::size_t operator()(const tarvik::CoreSurfaceOpacity& v) const;
};

template <>
struct std::hash<tarvik::CoreBackdropBrightness> {
  std::size_t operator()(const tarvik::CoreBackdropBrightness& v) const;
};

template <>
struct std::hash<tarvik::CoreSurfaceEdgeSheen> {
  std::size_t operator()(const tarvik::CoreSurfaceEdgeSheen& v) const;
};

template <>
struct std::hash<tarvik::CoreSurfaceToken> {
  std::size_t operator()(const tarvik::CoreSurfaceToken& v) const;
};
