#pragma once

#include "app/design/core/core_surface_edge_bevel.hpp"
#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tarvik::kit {

/// The edge sheen of a surface role, ready to paint: bands along the edges, the bevel's
/// inner shadows and the rim that sweeps around the edge.
struct ResolvedSurfaceSheen {
  double width = 0;  ///< width of the edge bands
  engine::Color lightColor{};  ///< top and bottom bands
  engine::Color darkColor{};   ///< left and right bands
  double fade = 0;  ///< transparent share at each end of a band, 0..0.5
  std::vector<engine::BoxShadow> bevelLayers{};
  double rimWidth = 0;  ///< 0: no rim
  engine::Color rimColor{};  ///< its alpha is replaced by the sweep's alphas
  std::optional<CoreSurfaceEdgeBevel> bevel{};

  bool operator==(const ResolvedSurfaceSheen&) const = default;
};

}  // namespace tarvik::kit

template <>
struct std::hash<tarvik::kit::ResolvedSurfaceSheen> {
  std::size_t operator()(const tarvik::kit::ResolvedSurfaceSheen& v) const;
};
