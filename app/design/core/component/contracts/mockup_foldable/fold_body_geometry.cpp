#include "app/design/core/component/contracts/mockup_foldable/fold_body_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvik {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kPerimeterPoints = 52;
constexpr std::array<double, 6> kMeasuredStations{0.0, 0.12, 0.32, 0.68, 0.88, 1.0};
constexpr std::array<double, 2> kPlainStations{0.0, 1.0};
constexpr std::array<double, 4> kTintStops{0.0, 0.32, 0.68, 1.0};

using Body = MockupFoldBodyGeometry;

double cross(MockupPoint a, MockupPoint b) { return a.x * b.y - a.y * b.x; }
MockupPoint minus(MockupPoint a, MockupPoint b) { return {a.x - b.x, a.y - b.y}; }

struct ShellParams {
  MockupCorners front;
  MockupCorners back;
  const CoreFoldMatrix* matrix;
  std::vector<MockupPolygon> buttons;
  int quarterTurns;
  double xOffset;
  double turn;
  bool measured;
  std::optional<MockupRect> coverBody;   // left slab: the back follows the cover body
  std::optional<MockupRect> hingeMount;  // right slab: where the spine sits
};

/// The shell's rings, front to back, projected: an inset ring of the face when measured,
/// then one ring per station of the depth, bowed by the rail.
std::vector<MockupPolygon> projectedRings(const CoreMockupFoldPose& pose, const ShellParams& p,
                                          const MockupPolygon& front, const MockupPolygon& back) {
  const double m = pose.width / 2;
  const double h = pose.height;
  const double c = pose.depth;
  const double o = p.xOffset;
  const auto& matrix = *p.matrix;
  const auto& normals = Body::arcNormals();

  std::vector<MockupPolygon> rings;
  if (p.measured) {
    const double inset = std::min({0.2 * c, pose.width / 8, pose.height / 8});
    const MockupCorners insetRadii{p.front.bottomLeft - inset, p.front.bottomRight - inset,
                                   p.front.topLeft - inset, p.front.topRight - inset};
    auto ring = Body::perimeter(o != 0 ? o : inset, m - inset, h - 2 * inset, insetRadii, inset);
    for (auto& point : ring) point = CoreMockupFoldPose::projectAt(matrix, point.x, point.y, 0);
    rings.push_back(std::move(ring));
  }
  const auto stations = p.measured ? std::vector<double>(kMeasuredStations.begin(), kMeasuredStations.end())
                                   : std::vector<double>(kPlainStations.begin(), kPlainStations.end());
  for (double s : stations) {
    const double bulge = p.measured ? Body::railBulge(c, s) : 0;
    MockupPolygon ring;
    ring.reserve(kPerimeterPoints);
    for (int j = 0; j < kPerimeterPoints; ++j) {
      double x = front[j].x + (back[j].x - front[j].x) * s + normals[j].x * bulge;
      x = o != 0 ? std::max(x, m) : std::min(x, m);  // never across the crease
      const double y = front[j].y + (back[j].y - front[j].y) * s + normals[j].y * bulge;
      ring.push_back(CoreMockupFoldPose::projectAt(matrix, x, y, -s * c));
    }
    rings.push_back(std::move(ring));
  }
  return rings;
}

/// The walls of the segment from perimeter point `i` to `next`: one per run of ring bands
/// that face the viewer.
void addSegmentWalls(std::vector<MockupRailWall>& walls, const std::vector<MockupPolygon>& rings, int i, int next,
                     const std::array<double, 4>& tints, double wallLight) {
  auto emit = [&](std::size_t first, std::size_t last) {
    MockupRailWall wall{tints, wallLight, {}};
    for (std::size_t k = first; k <= last; ++k) wall.points.push_back(rings[k][i]);
    for (std::size_t k = last + 1; k-- > first;) wall.points.push_back(rings[k][next]);
    walls.push_back(std::move(wall));
  };
  std::optional<std::size_t> runStart;
  for (std::size_t k = 0; k + 1 < rings.size(); ++k) {
    const bool visible = Body::twiceArea(rings[k][i], rings[k + 1][i], rings[k + 1][next], rings[k][next]) > 0.000001;
    if (visible && !runStart) runStart = k;
    if (!visible && runStart) {
      emit(*runStart, k);
      runStart.reset();
    }
  }
  if (runStart) emit(*runStart, rings.size() - 1);
}

/// The rail's walls around the perimeter, each lit by the direction its segment faces.
void addRailWalls(MockupSlabShell& out, const ShellParams& p, const MockupPolygon& front, const MockupPolygon& back,
                  const std::vector<MockupPolygon>& rings) {
  const auto light = Body::stageKeyLight(p.quarterTurns);
  const double cosPhi = std::cos(p.turn);
  const double sinPhi = std::sin(p.turn);
  for (int i = 0; i < kPerimeterPoints; ++i) {
    const int next = (i + 1) % kPerimeterPoints;
    const double a = (front[next].x - front[i].x) + (back[next].x - back[i].x);
    const double b = (front[next].y - front[i].y) + (back[next].y - back[i].y);
    const double len = std::sqrt(a * a + b * b);
    if (len == 0) continue;
    const double d = std::clamp((-0.4 * b * cosPhi + 0.75 * a - 0.25 * b * sinPhi) / len - 0.25, -1.0, 1.0);
    const double wallLight = p.measured ? d : 0.6 * d;
    const double nx = b / len;
    const double ny = -a / len;
    std::array<double, 4> tints{};
    for (std::size_t t = 0; t < kTintStops.size(); ++t) {
      tints[t] = Body::metalTint(light, nx, ny, cosPhi, sinPhi, kTintStops[t]);
    }
    addSegmentWalls(out.walls, rings, i, next, tints, wallLight);
  }
}

/// The hinge spine of the right slab: the hull of its two end circles, bent with the fold.
MockupPolygon spineOutline(const CoreMockupFoldPose& pose, const ShellParams& p) {
  const double m = pose.width / 2;
  const double h = pose.height;
  const double c = pose.depth;
  const auto& matrix = *p.matrix;
  const double beta = pose.bend / 2;
  const double sinB = std::sin(beta);
  const double cosB = std::cos(beta);
  const double radius = 0.48 * c;
  const double w = std::min(c, h / 4) * sinB;
  const double mountTop = p.hingeMount ? p.hingeMount->top : 0;
  const double mountHeight = p.hingeMount ? p.hingeMount->height : h;
  const double mountLeft = p.hingeMount ? p.hingeMount->left : 0;
  const double y0 = mountTop * sinB + w;
  const double y1 = h - (h - mountHeight - mountTop) * sinB - w;
  MockupPolygon points;
  for (double y : {y0, y1}) {
    points.push_back(CoreMockupFoldPose::projectAt(matrix, m + mountLeft + radius, y, -radius));
    for (int j = 0; j < 24; ++j) {
      const double phi = 2 * kPi * j / 24;
      points.push_back(CoreMockupFoldPose::projectAt(matrix, m - radius * sinB + radius * std::cos(phi), y,
                                                     -radius * cosB + radius * std::sin(phi)));
    }
  }
  return Body::convexHull(std::move(points));
}

MockupSlabShell shell(const CoreMockupFoldPose& pose, const ShellParams& p) {
  const double m = pose.width / 2;
  const double h = pose.height;
  const double o = p.xOffset;
  const auto front = Body::perimeter(o, m, h, p.front);
  const auto back = p.coverBody ? Body::perimeter(m - p.coverBody->left - p.coverBody->width,
                                                  p.coverBody->width, p.coverBody->height, p.back,
                                                  p.coverBody->top)
                                : Body::perimeter(o, m, h, p.back);
  const std::vector<MockupPolygon> rings = projectedRings(pose, p, front, back);

  MockupSlabShell out;
  out.buttons = p.buttons;
  addRailWalls(out, p, front, back, rings);
  if (p.measured && o != 0) out.spine = spineOutline(pose, p);

  MockupPolygon all;
  for (const auto& ring : rings) all.insert(all.end(), ring.begin(), ring.end());
  out.outline = Body::convexHull(std::move(all));
  return out;
}

}  // namespace

const std::array<MockupPoint, 52>& MockupFoldBodyGeometry::arcNormals() {
  static const std::array<MockupPoint, 52> table = [] {
    std::array<MockupPoint, 52> out{};
    for (int i = 0; i < 52; ++i) {
      const double theta = (i / 13 + (i % 13) / 12.0) * kPi / 2 + kPi;
      out[static_cast<std::size_t>(i)] = {std::cos(theta), std::sin(theta)};
    }
    return out;
  }();
  return table;
}

MockupPolygon MockupFoldBodyGeometry::perimeter(double x, double width, double height,
                                                const MockupCorners& radii, double top) {
  const double rmax = std::min(width, height) / 2;
  struct Corner {
    double cx, cy, radius, sx, sy;
  };
  const Corner corners[4] = {{x, 0, radii.topLeft, 1, 1},
                             {x + width, 0, radii.topRight, -1, 1},
                             {x + width, height, radii.bottomRight, -1, -1},
                             {x, height, radii.bottomLeft, 1, -1}};
  MockupPolygon out;
  out.reserve(kPerimeterPoints);
  for (int k = 0; k < 4; ++k) {
    const auto& c = corners[k];
    const double r = std::max(0.0, std::min(c.radius, rmax));
    const double centreX = c.cx + c.sx * r;
    const double centreY = c.cy + c.sy * r;
    for (int i = 0; i <= 12; ++i) {
      const double theta = (i / 12.0 + k) * kPi / 2 + kPi;
      out.push_back({centreX + std::cos(theta) * r, centreY + top + std::sin(theta) * r});
    }
  }
  return out;
}

MockupPolygon MockupFoldBodyGeometry::convexHull(MockupPolygon points) {
  std::sort(points.begin(), points.end(),
            [](MockupPoint a, MockupPoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  auto half = [](auto begin, auto end) {
    MockupPolygon hull;
    for (auto it = begin; it != end; ++it) {
      while (hull.size() >= 2 &&
             cross(minus(hull[hull.size() - 1], hull[hull.size() - 2]),
                   minus(*it, hull[hull.size() - 2])) <= 0) {
        hull.pop_back();
      }
      hull.push_back(*it);
    }
    if (!hull.empty()) hull.pop_back();
    return hull;
  };
  auto lower = half(points.begin(), points.end());
  const auto upper = half(points.rbegin(), points.rend());
  lower.insert(lower.end(), upper.begin(), upper.end());
  return lower;
}

double MockupFoldBodyGeometry::twiceArea(MockupPoint p0, MockupPoint p1, MockupPoint p2, MockupPoint p3) {
  return cross(minus(p1, p0), minus(p2, p0)) + cross(minus(p2, p0), minus(p3, p0));
}

double MockupFoldBodyGeometry::railBulge(double depth, double s) {
  return depth * 0.32 * std::sin(s * kPi);
}

MockupKeyLight MockupFoldBodyGeometry::stageKeyLight(int quarterTurns) {
  switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
      return {-0.64, 0.48, 0.6};
    case 2:
      return {0.48, 0.64, 0.6};
    case 3:
      return {0.64, -0.48, 0.6};
    default:
      return {-0.48, -0.64, 0.6};
  }
}

double MockupFoldBodyGeometry::metalTint(const MockupKeyLight& light, double nx, double ny,
                                         double cosPhi, double sinPhi, double t) {
  const double a = t * kPi / 2;
  const double s = std::sin(a);
  const double co = std::cos(a);
  const double x = cosPhi * nx * s + sinPhi * co;
  const double y = ny * s;
  const double z = cosPhi * co - sinPhi * nx * s;
  const double diffuse = x * light.x + y * light.y + z * light.z;
  const double specular = std::pow(std::max((z + diffuse) / std::sqrt(2 * light.z + 2), 0.0), 18);
  return std::max(diffuse, 0.0) * 0.36 - 0.3 + specular * 0.6;
}

std::vector<MockupPolygon> MockupFoldBodyGeometry::sideButtonOutlines(
    const CoreMockupFoldPose& pose, bool clamshell, const std::optional<MockupRect>& coverBody,
    const MockupViewport* viewport) {
  if (!(pose.depth > 0) || !(pose.width > 0) || !(pose.height > 0)) return {};
  const double c = pose.depth;
  const auto& matrix = clamshell ? pose.left.matrix : pose.right.matrix;
  const double rail = clamshell ? pose.width / 2 : pose.height;
  const MockupSideButtonLengths lengths = viewport ? viewport->profile->sideButtonLengths
                                                   : MockupSideButtonLengths{38.0, 64.0};
  const double scale = viewport ? viewport->scaleForWidth(viewport->foldPoseQuarterTurns() % 2 == 1
                                                              ? pose.height
                                                              : pose.width)
                                : 1.0;
  const double coverTop = coverBody ? coverBody->top : 0;
  struct Button {
    double length, start, end;
  };
  std::vector<MockupPolygon> out;
  for (const auto& button : {Button{lengths.volume, 0.39, 0.61}, Button{lengths.lock, 0.61, 1.0}}) {
    const double length = std::min(button.length * scale, (button.end - button.start) * rail);
    const auto key = perimeter(0, 0.52 * c, length, MockupCorners::all(0.26 * c));
    MockupPolygon points;
    for (const auto& k : key) {
      for (double lift : {-0.04, 0.38}) {
        const double along = button.start * rail + k.y;
        const double z = -0.76 * c + k.x;
        const double e = -z / c;
        const double bow = 0.32 * c * std::sin(kPi * e) + lift * c;
        points.push_back(clamshell ? CoreMockupFoldPose::projectAt(matrix, along, coverTop * e - bow, z)
                                   : CoreMockupFoldPose::projectAt(matrix, pose.width + bow, along, z));
      }
    }
    out.push_back(convexHull(std::move(points)));
  }
  return out;
}

std::vector<MockupSlabShell> MockupFoldBodyGeometry::slabShells(
    const CoreMockupFoldPose& pose, const MockupViewport* viewport,
    const std::optional<MockupRect>& coverBody, const MockupCorners& coverRadii,
    const MockupCorners& innerRadii, bool measured) {
  if ((pose.innerIsFlat && !measured) || !(pose.width > 0) || !(pose.height > 0) ||
      !(pose.depth > 0)) {
    return {};
  }
  const bool clamshell = viewport && viewport->profile->clamshell;
  const double c = pose.depth;

  std::vector<MockupPolygon> buttons;
  if (viewport) {
    const auto& matrix = clamshell ? pose.left.matrix : pose.right.matrix;
    const double px = clamshell ? pose.width / 4 : pose.width;
    const double py = clamshell ? (coverBody ? coverBody->top : 0) / 2 : pose.height / 2;
    const double qx = clamshell ? px + 1 : px;
    const double qy = clamshell ? py : py + 1;
    const double z = -c / 2;
    const auto p1 = CoreMockupFoldPose::projectAt(matrix, px, py, z);
    const auto q1 = CoreMockupFoldPose::projectAt(matrix, qx, qy, z);
    const auto p2 = CoreMockupFoldPose::projectAt(matrix, px, py, z + 1);
    if (cross(minus(q1, p1), minus(p2, p1)) > 0) {
      buttons = sideButtonOutlines(pose, clamshell, coverBody, viewport);
    }
  }
  const int quarterTurns = viewport ? viewport->foldPoseQuarterTurns() : 0;

  const MockupCorners rightRadii{.bottomLeft = 0, .bottomRight = innerRadii.bottomRight, .topLeft = 0,
                                 .topRight = innerRadii.topRight};
  const auto right = shell(pose, {rightRadii, rightRadii, &pose.right.matrix,
                                  clamshell ? std::vector<MockupPolygon>{} : buttons, quarterTurns,
                                  pose.width / 2, pose.yaw, measured, std::nullopt, coverBody});
  const MockupCorners leftFront{.bottomLeft = innerRadii.bottomLeft, .bottomRight = 0,
                                .topLeft = innerRadii.topLeft, .topRight = 0};
  const MockupCorners leftBack{.bottomLeft = coverRadii.bottomRight, .bottomRight = coverRadii.bottomLeft,
                               .topLeft = coverRadii.topRight, .topRight = coverRadii.topLeft};
  const auto left = shell(pose, {leftFront, leftBack, &pose.left.matrix,
                                 clamshell ? buttons : std::vector<MockupPolygon>{}, quarterTurns, 0,
                                 pose.yaw + pose.bend, measured, coverBody, std::nullopt});
  return {right, left};
}

MockupPolygon MockupFoldBodyGeometry::backingClip(const CoreMockupFoldPose& pose, bool clamshell,
                                                  const MockupRect& body,
                                                  const MockupCorners& coverRadii,
                                                  const MockupCorners& innerRadii, bool hasCoverRect,
                                                  double coverUntil) {
  const double theta = pose.angle;
  const double c = pose.depth;
  const double d = pose.width / 2;
  double threshold = coverUntil;
  if (clamshell) {
    threshold = 1.5 * coverUntil;
  } else if (hasCoverRect) {
    threshold = std::min(coverUntil, std::atan2(2 * c, pose.width / 2) * 180 / kPi);
  }
  if (pose.innerIsFlat || !pose.cover.visible || (theta > 0 && threshold <= theta)) return {};

  const auto outline = perimeter(body.left, body.width, body.height, coverRadii);
  MockupPolygon points;
  for (const auto& p : outline) {
    points.push_back(CoreMockupFoldPose::project(pose.cover.matrix, p.x, p.y + body.top));
  }
  const std::size_t baseCount = points.size();

  if (!clamshell && hasCoverRect) {
    const double g = std::min(d, pose.height) / 2;
    const double yStart = std::clamp(innerRadii.topRight, 0.0, g);
    const double yEnd = pose.height - std::clamp(innerRadii.bottomRight, 0.0, g);
    for (double s : kMeasuredStations) {
      for (double y : {yStart, yEnd}) {
        points.push_back(
            CoreMockupFoldPose::projectAt(pose.right.matrix, pose.width + railBulge(c, s), y, -s * c));
      }
    }
    if (theta == 0) return convexHull(std::move(points));
  }
  if (theta == 0) {
    points.resize(baseCount);
    return points;
  }

  if (clamshell) {
    if (body.width > 0 && body.height > 0) {
      const double progress = std::clamp((theta - coverUntil) / (threshold - coverUntil), 0.0, 1.0);
      const double eased = progress * progress * (3 - 2 * progress);
      const double lift = std::min(theta / coverUntil, 1.0);
      for (const auto& p : outline) {
        const double u = (p.x - body.left) / body.width;
        const double blend = std::max(eased, std::clamp(2 * u, 0.0, 1.0) * lift);
        const auto start = CoreMockupFoldPose::projectAt(pose.cover.matrix, p.x, p.y + body.top, -2 * c * lift);
        const std::pair<const CoreFoldMatrix*, double> targets[] = {{&pose.left.matrix, d - u * d},
                                                                    {&pose.right.matrix, u * d + d}};
        for (const auto& [matrix, value] : targets) {
          for (double z : {0.0, -c}) {
            const double outward = 0.32 * c * u;
            const double tx = value < d ? value - outward : value + outward;
            const double ty = (4 * p.y / body.height - 1) * 0.32 * c + p.y / body.height * pose.height;
            const auto target = CoreMockupFoldPose::projectAt(*matrix, tx, ty, z);
            points.push_back({start.x + (target.x - start.x) * blend, start.y + (target.y - start.y) * blend});
          }
        }
      }
    }
    return convexHull(std::move(points));
  }

  const double t = 1 - theta / threshold;
  const MockupCorners morphRadii{coverRadii.bottomLeft * t, coverRadii.bottomRight * t,
                                 coverRadii.topLeft * t, coverRadii.topRight * t};
  const auto morph = perimeter(body.left * t, body.width * t + d * theta / threshold,
                               body.height * t + pose.height * theta / threshold, morphRadii);
  for (const auto& p : morph) {
    const double y = p.y + body.top * t;
    points.push_back(CoreMockupFoldPose::projectAt(pose.left.matrix, d - p.x, y, 0));
    points.push_back(CoreMockupFoldPose::projectAt(pose.left.matrix, d - p.x, y, -c));
    points.push_back(CoreMockupFoldPose::projectAt(pose.right.matrix, d + p.x, y, 0));
    points.push_back(CoreMockupFoldPose::projectAt(pose.right.matrix, d + p.x, y, -c));
  }
  return convexHull(std::move(points));
}

std::pair<MockupPoint, MockupPoint> MockupRailFinish::gradientAxis(const MockupRailWall& wall) {
  const auto& p = wall.points;
  if (p.size() < 2) {
    const MockupPoint only = p.empty() ? MockupPoint{} : p.front();
    return {only, only};
  }
  const std::size_t n = p.size();
  const MockupPoint start{(p[0].x + p[n - 1].x) / 2, (p[0].y + p[n - 1].y) / 2};
  const MockupPoint dir{p[0].y - p[n - 1].y, p[n - 1].x - p[0].x};
  const MockupPoint mid{(p[n / 2 - 1].x + p[n / 2].x) / 2 - start.x,
                        (p[n / 2 - 1].y + p[n / 2].y) / 2 - start.y};
  const double lengthSquared = dir.x * dir.x + dir.y * dir.y;
  if (lengthSquared == 0) return {{start.x + mid.x, start.y + mid.y}, start};
  const double k = (mid.x * dir.x + mid.y * dir.y) / lengthSquared;
  return {{start.x + dir.x * k, start.y + dir.y * k}, start};
}

}  // namespace tarvik
