#include "app/design/core/motion/liquid_morph.hpp"

#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>

namespace tarvik {

namespace {

constexpr double kDampingRatio = 0.73;
// sqrt(1 - 0.73²), the damped share of the natural frequency.
constexpr double kDampedShare = 0.6834471449936711;

double surfaceGap(const CoreMorphBlob& a, const CoreMorphBlob& b) {
  const double dx = b.centerX - a.centerX;
  const double dy = b.centerY - a.centerY;
  const double d = std::sqrt(dx * dx + dy * dy);
  if (d == 0) return -1;
  const double ux = std::abs(dx) / d;
  const double uy = std::abs(dy) / d;
  return d - (ux * a.halfWidth + uy * a.halfHeight) - (ux * b.halfWidth + uy * b.halfHeight);
}

double cohesionOf(const CoreMorphBlob& a, const CoreMorphBlob& b) {
  const double m = std::min(a.halfWidth, a.halfHeight);
  if (!(2 * m > 0)) return 0;
  const double gap = surfaceGap(a, b);
  const double g = std::clamp(gap > 0 ? gap * 2.05 : 14.0, 14.0, 56.0);
  return g * std::min(std::max(2 * m / 4, 0.0), 1.0);
}

struct Segment {
  CoreMorphPoint start;
  CoreMorphPoint end;
};

double distance(const CoreMorphPoint& a, const CoreMorphPoint& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Takes from `pool` the segment with an end nearest to `point` (within `tolerance`) and
// returns its other end; nothing when no end is near enough.
std::optional<CoreMorphPoint> takeNearest(std::vector<Segment>& pool, const CoreMorphPoint& point,
                                          double tolerance) {
  if (pool.empty()) return std::nullopt;
  std::size_t best = 0;
  double bestDistance = std::numeric_limits<double>::infinity();
  bool endMatched = false;
  for (std::size_t k = 0; k < pool.size(); ++k) {
    const double ds = distance(pool[k].start, point);
    if (ds < bestDistance) best = k, bestDistance = ds, endMatched = false;
    const double de = distance(pool[k].end, point);
    if (de < bestDistance) best = k, bestDistance = de, endMatched = true;
  }
  if (!(bestDistance <= tolerance)) return std::nullopt;
  const CoreMorphPoint other = endMatched ? pool[best].start : pool[best].end;
  pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(best));
  return other;
}

}  // namespace

double CoreMorphBlob::distanceTo(double px, double py) const {
  const double r = std::min({cornerRadius, halfWidth, halfHeight});
  const double qx = std::abs(px - centerX) - (halfWidth - r);
  const double qy = std::abs(py - centerY) - (halfHeight - r);
  const double ox = std::max(qx, 0.0);
  const double oy = std::max(qy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

double smoothUnion(double a, double b, double k) {
  if (!(k > 0)) return std::min(a, b);
  const double h = std::max(k - std::abs(a - b), 0.0) / k;
  return std::min(a, b) - h * h * k / 4;
}

double CoreLiquidMorphShape::distanceTo(double x, double y) const {
  return smoothUnion(first.distanceTo(x, y), second.distanceTo(x, y), cohesion);
}

std::string CoreMorphPoint::toString() const {
  return "CoreMorphPoint(" + coreDoubleText(x) + ", " + coreDoubleText(y) + ")";
}

double stiffnessOf(CoreMorphSpeed speed) {
  switch (speed) {
    case CoreMorphSpeed::slow:
      return 80;
    case CoreMorphSpeed::normal:
      return 120;
    case CoreMorphSpeed::fast:
      break;
  }
  return 200;
}

double CoreMorphSpring::at(double t) const {
  if (t <= 0) return 0;
  const double omega0 = std::sqrt(stiffnessOf(speed));
  const double beta = kDampingRatio * omega0;
  const double omegaD = omega0 * kDampedShare;
  return 1 - std::exp(-beta * t) * (std::cos(omegaD * t) + beta / omegaD * std::sin(omegaD * t));
}

double CoreMorphSpring::settleSeconds() const {
  const double omega0 = std::sqrt(stiffnessOf(speed));
  const double beta = kDampingRatio * omega0;
  const double omegaD = omega0 * kDampedShare;
  return std::log((beta / omegaD + 1) / 0.001) / beta;
}

CoreLiquidMorphShape morphShapeAt(const CoreMorphBlob& from, const CoreMorphBlob& to, double t,
                                  const CoreMorphSpring& spring) {
  const double a = spring.at(t);
  const double s = std::clamp(1 - a, 0.0, 1.0);
  const auto lerp = [a](double x, double y) { return x + (y - x) * a; };
  const CoreMorphBlob first{from.centerX, from.centerY, from.halfWidth * s, from.halfHeight * s,
                            from.cornerRadius};
  const CoreMorphBlob second{
      lerp(from.centerX, to.centerX),
      lerp(from.centerY, to.centerY),
      std::max(lerp(from.halfWidth, to.halfWidth), 0.0),
      std::max(lerp(from.halfHeight, to.halfHeight), 0.0),
      std::max(lerp(from.cornerRadius, to.cornerRadius), 0.0),
  };
  return {first, second, cohesionOf(first, second)};
}

std::pair<CoreMorphBlob, CoreMorphBlob> morphBodies(const CoreMorphRect& anchor, double panelLeft,
                                                    double panelTop, double panelWidth,
                                                    double panelHeight, double cornerRadius) {
  const CoreMorphBlob from{
      anchor.left + anchor.width / 2 - panelLeft,
      anchor.top + anchor.height / 2 - panelTop,
      std::max(anchor.width / 2, 0.0),
      std::max(anchor.height / 2, 0.0),
      cornerRadius,
  };
  const CoreMorphBlob to{
      panelWidth / 2,
      panelHeight / 2,
      std::max(panelWidth / 2, 0.0),
      std::max(panelHeight / 2, 0.0),
      cornerRadius,
  };
  return {from, to};
}

CoreLiquidMorphOutline CoreLiquidMorphOutline::of(const CoreLiquidMorphShape& shape,
                                                  int resolution) {
  const int n = resolution;
  const CoreMorphBlob& a = shape.first;
  const CoreMorphBlob& b = shape.second;
  const double left = std::min(a.centerX - a.halfWidth, b.centerX - b.halfWidth) - shape.cohesion;
  const double right = std::max(a.centerX + a.halfWidth, b.centerX + b.halfWidth) + shape.cohesion;
  const double top = std::min(a.centerY - a.halfHeight, b.centerY - b.halfHeight) - shape.cohesion;
  const double bottom =
      std::max(a.centerY + a.halfHeight, b.centerY + b.halfHeight) + shape.cohesion;
  if (n <= 0) return {};
  const double cw = (right - left) / n;
  const double ch = (bottom - top) / n;
  if (!(cw > 0) || !(ch > 0)) return {};

  const int side = n + 1;
  std::vector<double> v(static_cast<std::size_t>(side) * side);
  const auto at = [&](int row, int col) -> double& {
    return v[static_cast<std::size_t>(row) * side + col];
  };
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) at(i, j) = shape.distanceTo(left + j * cw, top + i * ch);
  }

  // Crossing on the cell edge between nodes (rp, cp) and (rq, cq).
  const auto crossing = [&](int rp, int cp, int rq, int cq) {
    const double vp = at(rp, cp);
    const double vq = at(rq, cq);
    const double t = std::abs(vp - vq) >= 1e-9 ? std::clamp(vp / (vp - vq), 0.0, 1.0) : 0.5;
    return CoreMorphPoint{left + (cp + (cq - cp) * t) * cw, top + (rp + (rq - rp) * t) * ch};
  };

  std::vector<Segment> segments;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const int cell = (at(i, j) < 0 ? 8 : 0) | (at(i, j + 1) < 0 ? 4 : 0) |
                       (at(i + 1, j + 1) < 0 ? 2 : 0) | (at(i + 1, j) < 0 ? 1 : 0);
      if (cell == 0 || cell == 15) continue;
      const auto topEdge = [&] { return crossing(i, j, i, j + 1); };
      const auto rightEdge = [&] { return crossing(i, j + 1, i + 1, j + 1); };
      const auto bottomEdge = [&] { return crossing(i + 1, j, i + 1, j + 1); };
      const auto leftEdge = [&] { return crossing(i, j, i + 1, j); };
      switch (cell) {
        case 1:
        case 14:
          segments.push_back({leftEdge(), bottomEdge()});
          break;
        case 2:
        case 13:
          segments.push_back({bottomEdge(), rightEdge()});
          break;
        case 3:
        case 12:
          segments.push_back({leftEdge(), rightEdge()});
          break;
        case 4:
        case 11:
          segments.push_back({topEdge(), rightEdge()});
          break;
        case 5:
          segments.push_back({leftEdge(), topEdge()});
          segments.push_back({bottomEdge(), rightEdge()});
          break;
        case 6:
        case 9:
          segments.push_back({topEdge(), bottomEdge()});
          break;
        case 7:
        case 8:
          segments.push_back({leftEdge(), topEdge()});
          break;
        case 10:
          segments.push_back({topEdge(), rightEdge()});
          segments.push_back({leftEdge(), bottomEdge()});
          break;
        default:
          break;
      }
    }
  }

  const double tolerance = std::min(cw, ch) / 2;
  CoreLiquidMorphOutline outline;
  while (!segments.empty()) {
    std::deque<CoreMorphPoint> contour{segments.front().start, segments.front().end};
    std::vector<Segment> pool(segments.begin() + 1, segments.end());
    while (const auto next = takeNearest(pool, contour.back(), tolerance)) contour.push_back(*next);
    while (const auto next = takeNearest(pool, contour.front(), tolerance)) {
      contour.push_front(*next);
    }
    if (contour.size() > 2) outline.contours.emplace_back(contour.begin(), contour.end());
    segments = std::move(pool);
  }
  return outline;
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreMorphBlob>::operator()(const tarvik::CoreMorphBlob& v) const {
  return tarvik::platform::hashOf(v.centerX, v.centerY, v.halfWidth, v.halfHeight, v.cornerRadius);
}

std::size_t std::hash<tarvik::CoreLiquidMorphShape>::operator()(
    const tarvik::CoreLiquidMorphShape& v) const {
  return tarvik::platform::hashOf(v.first, v.second, v.cohesion);
}

std::size_t std::hash<tarvik::CoreMorphSpring>::operator()(const tarvik::CoreMorphSpring& v) const {
  return tarvik::platform::hashOf(v.speed);
}
