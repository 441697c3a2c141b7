#pragma once

#include "app/design/core/styles/core_shadow_layer.hpp"
#include "app/design/core/surface/core_surface_edge_bevel.hpp"
#include "app/design/core/surface/core_surface_recipe.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/widgets/framework.hpp"

#include "platform/base/hash.hpp"

#include <optional>
#include <vector>

// Small resolvers that every kit surface shares: the border colour, the inner rim of
// elevated surfaces, the edge sheen of a surface role and the kit's stroke widths.

namespace tarvik::kit {

class ThemeData;

/// The edge sheen of a surface, ready to paint: bands along the edges, bevel shadows
/// inside and a rim whose alpha sweeps with the light.
struct ResolvedSurfaceSheen {
  double width = 0;              ///< of the edge bands
  engine::Color lightColor{};    ///< top and bottom bands
  engine::Color darkColor{};     ///< left and right bands
  double fade = 0;               ///< transparent run at each end of a band, 0..0.5 of it
  std::vector<engine::BoxShadow> bevelLayers{};
  double rimWidth = 0;           ///< 0: no rim
  engine::Color rimColor{};      ///< its alpha is replaced by the sweep's
  std::optional<CoreSurfaceEdgeBevel> bevel{};

  bool operator==(const ResolvedSurfaceSheen&) const = default;
};

/// The sheen of a surface of `role`, or none when the theme gives that role none.
std::optional<ResolvedSurfaceSheen> resolveSurfaceSheen(const ThemeData& theme,
                                                        CoreSurfaceRole role = CoreSurfaceRole::content);

/// The colour a surface of `role` strokes its border with: transparent when its material
/// draws its own edge, else `color`.
engine::Color resolveSurfaceStroke(const ThemeData& theme, engine::Color color,
                                   CoreSurfaceRole role = CoreSurfaceRole::content);

/// The light inner rim of an elevated surface: the theme geometry's rim layers in
/// "surface-highlight" when `layers` is not empty, else nothing.
std::vector<engine::BoxShadow> resolveSurfaceRim(engine::BuildContext& context, const std::vector<CoreShadowLayer>& layers);

/// A requested stroke width as drawn: 0 stays 0, exactly 0.5 is the geometry's hairline
/// and exactly 1.5 its active boundary; then times the theme's scaling, raised to the
/// geometry's minimum stroke when it has one.
double resolveSurfaceStrokeWidth(const ThemeData& theme, double width);

}  // namespace tarvik::kit

template <>
struct std::hash<tarvik::kit::ResolvedSurfaceSheen> {
  std::size_t operator()(const tarvik::kit::ResolvedSurfaceSheen& v) const;
};
