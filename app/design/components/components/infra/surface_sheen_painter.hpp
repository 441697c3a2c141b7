#pragma once

#include "app/design/core/surface/core_surface_edge_bevel.hpp"
#include "engine/painting/color.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/rendering/proxy_box.hpp"

#include <optional>

namespace tarvik::kit {

/// Paints a glass surface's edge sheen inside its rounded rectangle: light bands along
/// the top and bottom, dark ones along the sides, each fading out towards its ends, and a
/// rim stroked with a sweep whose brightness follows the bevel's light. An `opacity`
/// below 1 scales every alpha (a surface fading in or out).
class SurfaceSheenPainter final : public engine::CustomPainter {
 public:
  struct Props {
    engine::BorderRadius borderRadius{};
    double width = 0;
    engine::Color lightColor{};
    engine::Color darkColor{};
    double fade = 0;
    double opacity = 1;
    double rimWidth = 0;
    engine::Color rimColor{};
    std::optional<CoreSurfaceEdgeBevel> bevel{};
    bool operator==(const Props&) const = default;
  };
  explicit SurfaceSheenPainter(Props p) : props(std::move(p)) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override;
  bool shouldRepaint(const engine::CustomPainter& oldDelegate) const override;
  std::optional<bool> hitTest(engine::Offset) const override { return false; }
  Props props;
};

}  // namespace tarvik::kit
