#include "engine/foundation/geometry.hpp"

namespace tarvik::engine {

namespace {
Radius grow(Radius r, double d) {
  if (r.isZero()) return r;
  return Radius{std::max(0.0, r.x + d), std::max(0.0, r.y + d)};
}
}  // namespace

RRect RRect::inflate(double d) const {
  return {rect.inflate(d), grow(topLeft, d), grow(topRight, d), grow(bottomRight, d), grow(bottomLeft, d)};
}

RRect RRect::scaleRadii() const {
  double scale = 1.0;
  auto limit = [&](double sum, double side) {
    if (sum > side && sum > 0) scale = std::min(scale, side / sum);
  };
  const double w = std::max(0.0, width());
  const double h = std::max(0.0, height());
  limit(topLeft.x + topRight.x, w);
  limit(bottomLeft.x + bottomRight.x, w);
  limit(topLeft.y + bottomLeft.y, h);
  limit(topRight.y + bottomRight.y, h);
  if (scale >= 1.0) return *this;
  return {rect, topLeft * scale, topRight * scale, bottomRight * scale, bottomLeft * scale};
}

bool RRect::contains(Offset p) const {
  if (!rect.contains(p)) return false;
  const RRect s = scaleRadii();
  auto outside = [&](Radius r, double cx, double cy) {
    if (r.isZero()) return false;
    const double nx = (p.dx - cx) / r.x;
    const double ny = (p.dy - cy) / r.y;
    return nx * nx + ny * ny > 1.0;
  };
  const Rect& b = rect;
  if (p.dx < b.left + s.topLeft.x && p.dy < b.top + s.topLeft.y)
    return !outside(s.topLeft, b.left + s.topLeft.x, b.top + s.topLeft.y);
  if (p.dx > b.right - s.topRight.x && p.dy < b.top + s.topRight.y)
    return !outside(s.topRight, b.right - s.topRight.x, b.top + s.topRight.y);
  if (p.dx > b.right - s.bottomRight.x && p.dy > b.bottom - s.bottomRight.y)
    return !outside(s.bottomRight, b.right - s.bottomRight.x, b.bottom - s.bottomRight.y);
  if (p.dx < b.left + s.bottomLeft.x && p.dy > b.bottom - s.bottomLeft.y)
    return !outside(s.bottomLeft, b.left + s.bottomLeft.x, b.bottom - s.bottomLeft.y);
  return true;
}

}  // namespace tarvik::engine
