#include "app/design/components/components/infra/dashed_container.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/animated_value_builder.hpp"

#include "engine/painting/paint.hpp"
#include "engine/painting/picture.hpp"
#include "engine/widgets/basic.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvik::kit {

namespace dashed_container_detail {

constexpr double kEpsilon = 1e-6;

/// Every contour of `outline` cut into dashes of `dash` with `gap` between them; `visit`
/// hears each dash's contour and its start and end distance. A contour shorter than one
/// dash is one dash; the last dash is cut at the contour's end.
template <class Visit>
void forEachDash(const engine::Path& outline, double dash, double gap, Visit visit) {
  if (!(dash > 0)) return;
  // A gap of nothing leaves the outline whole; stepping by zero would never end.
  const double step = dash + std::max(gap, 0.0);
  for (const auto& contour : engine::PathMetrics(outline)) {
    for (double d = 0; d < contour.length(); d += step) visit(contour, d, std::min(d + dash, contour.length()));
  }
}

void addArc(engine::Path& path, double cx, double cy, engine::Radius r, double start) {
  if (r.x <= 0 || r.y <= 0) return;
  path.arcTo({cx - r.x, cy - r.y, cx + r.x, cy + r.y}, start, std::numbers::pi / 2, false);
}

}  // namespace dashed_container_detail

engine::Path DashedRectPainter::outline(engine::Size size, const engine::BorderRadius& radius, double strokeWidth) {
  using dashed_container_detail::addArc;
  const engine::RRect box = radius.toRRect({0, 0, size.width, size.height}).deflate(strokeWidth / 2).scaleRadii();
  const auto& r = box.rect;
  const auto tl = box.topLeft.clampNonNegative(), tr = box.topRight.clampNonNegative(),
             br = box.bottomRight.clampNonNegative(), bl = box.bottomLeft.clampNonNegative();
  constexpr double pi = std::numbers::pi;
  engine::Path path;
  path.moveTo(r.left + tl.x, r.top);
  path.lineTo(r.right - tr.x, r.top);
  addArc(path, r.right - tr.x, r.top + tr.y, tr, -pi / 2);
  path.lineTo(r.right, r.bottom - br.y);
  addArc(path, r.right - br.x, r.bottom - br.y, br, 0);
  path.lineTo(r.left + bl.x, r.bottom);
  addArc(path, r.left + bl.x, r.bottom - bl.y, bl, pi / 2);
  path.lineTo(r.left, r.top + tl.y);
  addArc(path, r.left + tl.x, r.top + tl.y, tl, pi);
  path.close();
  return path;
}

void DashedRectPainter::paint(engine::Canvas& canvas, engine::Size size) const {
  using dashed_container_detail::kEpsilon;
  const auto& p = props_;
  const engine::Path path = outline(size, p.borderRadius, p.strokeWidth);
  if (p.dotted) {
    if (p.strokeWidth <= 0) return;
    const engine::Paint dot = engine::Paint::fill(p.color);
    for (const auto& contour : engine::PathMetrics(path)) {
      for (double d = 0; d < contour.length(); d += 2 * p.strokeWidth) {
        if (const auto at = contour.getTangentForOffset(d)) canvas.drawCircle(at->position, p.strokeWidth / 2, dot);
      }
    }
    return;
  }
  engine::Paint stroke = engine::Paint::stroke(p.color, p.strokeWidth);
  stroke.strokeCap = engine::StrokeCap::butt;
  const engine::Rect inner = path.getBounds();
  engine::Path bends;
  dashed_container_detail::forEachDash(path, p.dashLength, p.dashGap, [&](const engine::PathMetric& contour, double from,
                                                                          double to) {
    const auto a = contour.getTangentForOffset(from);
    const auto b = contour.getTangentForOffset(to);
    if (a && b && (a->vector - b->vector).distance() < kEpsilon) {
      const engine::Offset run = b->position - a->position;
      const bool horizontal = std::abs(a->vector.dy) < kEpsilon;
      const bool vertical = std::abs(a->vector.dx) < kEpsilon;
      const bool ahead = run.dx * a->vector.dx + run.dy * a->vector.dy > 0;
      // A straight dash along a side is drawn at once; one that bends round a corner is
      // cut out of the outline.
      if (ahead && ((horizontal && std::abs(run.dy) < kEpsilon && std::abs(run.dx) <= inner.width() + kEpsilon) ||
                    (vertical && std::abs(run.dx) < kEpsilon && std::abs(run.dy) <= inner.height() + kEpsilon))) {
        canvas.drawLine(a->position, b->position, stroke);
        return;
      }
    }
    bends.addPath(contour.extractPath(from, to));
  });
  if (!bends.isEmpty()) canvas.drawPath(bends, stroke);
}

bool DashedRectPainter::shouldRepaint(const engine::CustomPainter& oldDelegate) const {
  const auto* old = dynamic_cast<const DashedRectPainter*>(&oldDelegate);
  return !old || !(old->props_ == props_);
}

DashedContainerProperties DashedContainerProperties::lerp(const DashedContainerProperties& a,
                                                          const DashedContainerProperties& b, double t) {
  return {engine::lerpDouble(a.dashLength, b.dashLength, t), engine::lerpDouble(a.gap, b.gap, t),
          engine::lerpDouble(a.strokeWidth, b.strokeWidth, t), engine::Color::lerp(a.color, b.color, t),
          engine::BorderRadius::lerp(a.borderRadius, b.borderRadius, t)};
}

void DashedPainter::paint(engine::Canvas& canvas, engine::Size size) const {
  const auto& p = props_;
  const engine::Rect box{0, 0, size.width, size.height};
  engine::Path outline;
  if (p.borderRadius.isZero()) {
    outline.addRect(box);
  } else {
    outline.addRRect(p.borderRadius.toRRect(box));
  }
  engine::Path dashes;
  dashed_container_detail::forEachDash(outline, p.dashLength, p.gap,
                                       [&](const engine::PathMetric& contour, double from, double to) {
                                         dashes.addPath(contour.extractPath(from, to));
                                       });
  if (!dashes.isEmpty()) canvas.drawPath(dashes, engine::Paint::stroke(p.color, p.strokeWidth));
}

bool DashedPainter::shouldRepaint(const engine::CustomPainter& oldDelegate) const {
  const auto* old = dynamic_cast<const DashedPainter*>(&oldDelegate);
  return !old || !(old->props_ == props_);
}

engine::WidgetRef DashedContainer::build(engine::BuildContext& context) const {
  const DashedContainerProperties value{props.dashLength, props.gap,
                                        props.strokeWidth.value_or(Theme::of(context).scaling()), props.color,
                                        props.borderRadius};
  return AnimatedValueBuilder<DashedContainerProperties>(
      {.value = value,
       .duration = std::chrono::milliseconds(150),
       .curve = engine::Curves::linear,
       .builder = [](engine::BuildContext&, const DashedContainerProperties& v, const engine::WidgetRef& child) {
         return engine::WidgetRef(
             engine::CustomPaint({.painter = std::make_shared<DashedPainter>(v), .child = child}));
       },
       .child = props.child,
       .lerp = &DashedContainerProperties::lerp});
}

}  // namespace tarvik::kit
