#include "app/design/components/components/infra/surface_sheen_painter.hpp"

#include "engine/painting/paint.hpp"
#include "engine/painting/picture.hpp"

#include <numbers>
#include <vector>

namespace tarvik::kit {

namespace sheen_painter_detail {

engine::Color faded(engine::Color c, double opacity) { return opacity < 1 ? c.scaleAlpha(opacity) : c; }

void band(engine::Canvas& canvas, const engine::Rect& rect, engine::Offset from, engine::Offset to, engine::Color color,
          double fade) {
  engine::Paint paint;
  paint.shader = engine::Shader::linear(from, to, {color.withAlpha(0), color, color, color.withAlpha(0)},
                                        {0, fade, 1 - fade, 1});
  canvas.drawRect(rect, paint);
}

}  // namespace sheen_painter_detail

void SurfaceSheenPainter::paint(engine::Canvas& canvas, engine::Size size) const {
  using namespace sheen_painter_detail;
  const double w = size.width;
  const double h = size.height;
  if (!(w > 0) || !(h > 0)) return;
  const engine::RRect body = props.borderRadius.toRRect(engine::Rect::fromLTWH(0, 0, w, h));
  canvas.save();
  canvas.clipRRect(body, true);

  const double a = props.width;
  if (a > 0) {
    const engine::Color light = faded(props.lightColor, props.opacity);
    const engine::Color dark = faded(props.darkColor, props.opacity);
    band(canvas, engine::Rect::fromLTRB(0, 0, w, a), {0, a / 2}, {w, a / 2}, light, props.fade);
    band(canvas, engine::Rect::fromLTRB(0, h - a, w, h), {0, h - a / 2}, {w, h - a / 2}, light, props.fade);
    band(canvas, engine::Rect::fromLTRB(0, 0, a, h), {a / 2, 0}, {a / 2, h}, dark, props.fade);
    band(canvas, engine::Rect::fromLTRB(w - a, 0, w, h), {w - a / 2, 0}, {w - a / 2, h}, dark, props.fade);
  }

  if (props.rimWidth > 0 && props.bevel) {
    const std::vector<CoreRimStop> sweep = props.bevel->rimSweep(w, h, props.borderRadius.topLeft.x);
    if (!sweep.empty()) {
      std::vector<engine::Color> colors;
      std::vector<double> stops;
      colors.reserve(sweep.size());
      stops.reserve(sweep.size());
      for (const CoreRimStop& stop : sweep) {
        colors.push_back(props.rimColor.withOpacity(stop.alpha * props.opacity));
        stops.push_back(stop.angle / 360);
      }
      constexpr double pi = std::numbers::pi;
      engine::Paint rim = engine::Paint::stroke(props.rimColor, props.rimWidth);
      rim.shader = engine::Shader::sweep({w / 2, h / 2}, std::move(colors), std::move(stops), engine::TileMode::clamp,
                                         -pi / 2, 3 * pi / 2);
      canvas.drawRRect(body.deflate(props.rimWidth / 2), rim);
    }
  }
  canvas.restore();
}

bool SurfaceSheenPainter::shouldRepaint(const engine::CustomPainter& oldDelegate) const {
  const auto* old = dynamic_cast<const SurfaceSheenPainter*>(&oldDelegate);
  return !old || !(old->props == props);
}

}  // namespace tarvik::kit
