#pragma once

#include "engine/painting/color.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/path.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// Paints a dashed or dotted border inside a rounded box: the outline runs half a stroke
/// inside the edge, clockwise from the end of the top-left corner. Dots are circles of
/// the stroke's width every two widths; dashes are butt-capped strokes.
class DashedRectPainter final : public engine::CustomPainter {
 public:
  struct Props {
    engine::Color color{};
    double strokeWidth = 1;
    engine::BorderRadius borderRadius{};
    bool dotted = false;
    double dashLength = 3;
    double dashGap = 2;
    bool operator==(const Props&) const = default;
  };
  explicit DashedRectPainter(Props p) : props_(p) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override;
  bool shouldRepaint(const engine::CustomPainter& oldDelegate) const override;

  /// The outline the border follows in a box of `size`.
  static engine::Path outline(engine::Size size, const engine::BorderRadius& radius, double strokeWidth);

 private:
  Props props_;
};

/// The animated look of a `DashedContainer`.
struct DashedContainerProperties {
  double dashLength = 3;
  double gap = 2;
  double strokeWidth = 1;
  engine::Color color{};
  engine::BorderRadius borderRadius{};

  static DashedContainerProperties lerp(const DashedContainerProperties& a, const DashedContainerProperties& b,
                                        double t);
  bool operator==(const DashedContainerProperties&) const = default;
};

/// Paints dashes along the edge of a rounded box (not inset), behind the child.
class DashedPainter final : public engine::CustomPainter {
 public:
  explicit DashedPainter(DashedContainerProperties p) : props_(p) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override;
  bool shouldRepaint(const engine::CustomPainter& oldDelegate) const override;

 private:
  DashedContainerProperties props_;
};

/// Draws a dashed outline behind its child, tweening colour, radii and dash metrics over
/// 150 ms when they change. Without a stroke width it strokes with the theme's scaling.
class DashedContainer final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::Color color{};
    engine::BorderRadius borderRadius{};
    double dashLength = 3;
    double gap = 2;
    std::optional<double> strokeWidth{};
    engine::WidgetRef child{};
  };
  explicit DashedContainer(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
