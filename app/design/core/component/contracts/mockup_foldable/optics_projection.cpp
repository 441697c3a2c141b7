#include "app/design/core/component/contracts/mockup_foldable/optics_projection.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvik {

namespace {

constexpr std::uint32_t kGlassWall = 0x42545B;
constexpr std::uint32_t kLensPupil = 0x080D14;
constexpr int kRingPoints = 40;

struct LensRing {
  double level;
  double radius;
  std::uint32_t rgb;
};

// Applied from the outside in.
constexpr LensRing kLensRings[] = {
    {0.12, 1.0, 0x383B40},  {0.82, 1.0, 0x454950},  {1.0, 0.94, 0x787E87}, {1.0, 0.82, 0x4C5058},
    {0.86, 0.78, 0x242A32}, {0.88, 0.59, 0x15222E}, {0.89, 0.44, 0x0C141C},
};

double crossProduct(MockupPoint a, MockupPoint b) { return a.x * b.y - a.y * b.x; }
MockupPoint difference(MockupPoint a, MockupPoint b) { return {a.x - b.x, a.y - b.y}; }

std::uint32_t shadeRgb(std::uint32_t rgb, double factor) {
  auto channel = [&](int shift) {
    const double v = std::round(static_cast<double>((rgb >> shift) & 0xFF) * factor);
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0)) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

enum class Side { right, left };

MockupPolygon innerEdge(const MockupGlassFrame& frame, double halfWidth, Side side) {
  const auto& s = frame.screen;
  const auto& c = frame.corners;
  if (side == Side::right) {
    return MockupFoldBodyGeometry::perimeter(
        halfWidth, s.left + s.width - halfWidth, s.height,
        {.bottomLeft = 0, .bottomRight = c.bottomRight, .topLeft = 0, .topRight = c.topRight}, s.top);
  }
  return MockupFoldBodyGeometry::perimeter(
      s.left, halfWidth - s.left, s.height,
      {.bottomLeft = c.bottomLeft, .bottomRight = 0, .topLeft = c.topLeft, .topRight = 0}, s.top);
}

std::vector<MockupOpticalFace> innerGlass(const CoreMockupFoldPose& pose, const CoreMockupFoldFace& face,
                                          const MockupGlassFrame& frame, Side side) {
  if (!face.visible) return {};
  MockupOpticalMesh mesh(face.matrix);
  mesh.glass(innerEdge(frame, pose.width / 2, side), 0.1 * pose.depth, -0.1 * pose.depth, pose.width / 2);
  return mesh.faces();
}

}  // namespace

void MockupOpticalMesh::face(const std::vector<MockupPoint3>& points, std::uint32_t rgb,
                             const MockupPolygon* aperture) {
  if (points.empty()) return;
  const auto& m = matrix_;
  MockupPolygon projected;
  projected.reserve(points.size());
  double zSum = 0;
  for (const auto& p : points) {
    projected.push_back(CoreMockupFoldPose::projectAt(m, p.x, p.y, p.z));
    zSum += m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  }
  double area = 0;
  for (std::size_t j = 1; j + 1 < projected.size(); ++j) {
    area += crossProduct(difference(projected[j], projected[0]), difference(projected[j + 1], projected[0]));
  }
  if (!(area > 0.000001)) return;  // looks away, edge-on or degenerate
  if (aperture != nullptr) {
    projected = MockupOpticsProjection::throughAperture(std::move(projected), *aperture);
    if (projected.size() < 3) return;
  }
  entries_.push_back({zSum / static_cast<double>(points.size()), {std::move(projected), rgb}});
}

std::vector<MockupOpticalFace> MockupOpticalMesh::faces() const {
  auto sorted = entries_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.depth < b.depth; });
  std::vector<MockupOpticalFace> out;
  out.reserve(sorted.size());
  for (auto& entry : sorted) out.push_back(std::move(entry.face));
  return out;
}

void MockupOpticalMesh::glass(const MockupPolygon& outline, double thickness, double base,
                              std::optional<double> hinge) {
  const double front = base + thickness;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const auto& p = outline[i];
    const auto& q = outline[(i + 1) % outline.size()];
    if (hinge && std::fabs(p.x - *hinge) <= 0.00001 && std::fabs(q.x - *hinge) <= 0.00001) continue;
    face({{p.x, p.y, front}, {p.x, p.y, base}, {q.x, q.y, base}, {q.x, q.y, front}}, kGlassWall);
  }
}

void MockupOpticalMesh::lens(const MockupRect& box, double baseDepth, double lift) {
  const double sign = lift > 0 ? 1.0 : (lift < 0 ? -1.0 : 0.0);
  auto ring = [&](double scale, double level) {
    std::vector<MockupPoint3> points;
    points.reserve(kRingPoints);
    for (int i = 0; i < kRingPoints; ++i) {
      const double theta = i * 2 * std::numbers::pi / kRingPoints;
      points.push_back({box.left + box.width * (std::cos(theta) * scale / 2 + 0.5),
                        box.top + box.height * (std::sin(theta) * scale / 2 * sign + 0.5),
                        baseDepth + lift * level});
    }
    return points;
  };
  MockupPolygon aperture;
  for (const auto& p : ring(0.82, 1.0)) {
    aperture.push_back(CoreMockupFoldPose::projectAt(matrix_, p.x, p.y, p.z));
  }
  auto previous = ring(0.94, 0);
  for (const auto& row : kLensRings) {
    auto current = ring(row.radius, row.level);
    const auto* clip = row.radius < 0.82 ? &aperture : nullptr;
    for (int j = 0; j < kRingPoints; ++j) {
      const int next = (j + 1) % kRingPoints;
      const double phi = (j + 0.5) * 2 * std::numbers::pi / kRingPoints;
      const double factor = (std::cos(phi) * matrix_[10] - std::sin(phi) * 0.6) * 0.16 + 0.84;
      face({current[j], previous[j], previous[next], current[next]}, shadeRgb(row.rgb, factor), clip);
    }
    previous = std::move(current);
  }
  face(previous, kLensPupil, &aperture);
}

MockupPolygon MockupOpticsProjection::throughAperture(MockupPolygon polygon,
                                                      const MockupPolygon& aperture) {
  for (std::size_t e = 0; e < aperture.size() && !polygon.empty(); ++e) {
    const auto a = aperture[e];
    const auto b = aperture[(e + 1) % aperture.size()];
    const auto edge = difference(b, a);
    auto side = [&](MockupPoint p) { return crossProduct(edge, difference(p, a)); };
    if (std::all_of(polygon.begin(), polygon.end(), [&](MockupPoint p) { return side(p) >= 0; })) continue;
    MockupPolygon clipped;
    MockupPoint previous = polygon.back();
    for (const auto& point : polygon) {
      const double h = side(previous);
      const double l = side(point);
      const bool previousInside = h >= 0;
      const bool inside = l >= 0;
      if (previousInside != inside) {
        const double t = h / (h - l);
        clipped.push_back({previous.x + (point.x - previous.x) * t, previous.y + (point.y - previous.y) * t});
      }
      if (inside) clipped.push_back(point);
      previous = point;
    }
    polygon = std::move(clipped);
  }
  return polygon;
}

MockupGlassFrame MockupOpticsProjection::glassFrame(const MockupViewport& viewport, double width,
                                                    double height) {
  if (viewport.foldPoseQuarterTurns() % 2 == 1) std::swap(width, height);
  const auto fit = viewport.fitFrame(width, height);
  MockupGlassFrame frame;
  frame.screen = viewport.rectInFoldPose(fit.screen, width, height);
  const auto c = viewport.cornersInFoldPose();
  frame.corners = {c.bottomLeft * fit.scale, c.bottomRight * fit.scale, c.topLeft * fit.scale,
                   c.topRight * fit.scale};
  for (const auto& r : viewport.cameraBounds()) {
    const auto placed = MockupRect::ltwh(fit.screen.left + r.left * fit.scale,
                                         fit.screen.top + r.top * fit.scale, r.width * fit.scale,
                                         r.height * fit.scale);
    frame.lenses.push_back(viewport.rectInFoldPose(placed, width, height));
  }
  return frame;
}

std::optional<MockupReflectionBand> MockupOpticsProjection::reflection(
    const CoreMockupFoldFace& face, const MockupPolygon& outline, double turn, double depth,
    const MockupKeyLight& light) {
  if (!face.visible || outline.empty()) return std::nullopt;
  const double alpha = std::fabs(std::sin(turn)) * 0.22 * std::max(std::cos(turn), 0.0);
  if (!(alpha >= 0.0001)) return std::nullopt;
  const auto [lowIt, highIt] = std::minmax_element(
      outline.begin(), outline.end(), [](MockupPoint a, MockupPoint b) { return a.x < b.x; });
  const double x0 = lowIt->x;
  const double x1 = highIt->x;
  const double span = x1 - x0;
  const double half = span * 0.53;
  const double centre = (x0 + x1) / 2 + (std::sin(2 * turn) * 0.65 - light.x * 0.6) * span;
  const double yMid = (outline.front().y + outline[outline.size() / 2].y) / 2;
  MockupReflectionBand band;
  band.alpha = alpha;
  band.start = CoreMockupFoldPose::projectAt(face.matrix, centre - half, yMid - light.y * half * 0.4, depth);
  band.end = CoreMockupFoldPose::projectAt(face.matrix, centre + half, yMid + light.y * half * 0.4, depth);
  for (const auto& p : outline) band.points.push_back(CoreMockupFoldPose::projectAt(face.matrix, p.x, p.y, depth));
  return band;
}

MockupOptics MockupOpticsProjection::optics(const CoreMockupFoldPose& pose,
                                            const MockupViewport& coverViewport,
                                            const MockupViewport& innerViewport, double coverWidth) {
  if (pose.innerIsFlat || !(pose.depth > 0) || !(pose.width > 0) || !(pose.height > 0)) return {};
  const double g = 0.1 * pose.depth;
  const auto innerFrame = glassFrame(innerViewport, pose.width, pose.height);
  const auto coverFrame = glassFrame(coverViewport, coverWidth, pose.height);
  const bool clamshell = coverViewport.profile->clamshell;

  MockupOpticalMesh coverMesh(pose.cover.matrix);
  const auto& s = coverFrame.screen;
  const auto coverOutline =
      MockupFoldBodyGeometry::perimeter(s.left, s.width, s.height, coverFrame.corners, s.top);
  coverMesh.glass(coverOutline, g);
  if (clamshell) {
    for (const auto& lensBox : coverFrame.lenses) coverMesh.lens(lensBox, g, 0.63 * pose.depth);
  }

  MockupOptics out;
  if (!clamshell) {
    MockupOpticalMesh rearMesh(pose.right.matrix);
    const double k = std::min(0.083 * pose.height, 0.072 * pose.width);
    rearMesh.lens(MockupRect::ltwh(pose.width - 2 * k - 0.08 * pose.depth, 0.24 * pose.height - k, 2 * k, 2 * k),
                  -pose.depth, -1.9 * pose.depth);
    out.rearCamera = rearMesh.faces();
  }

  const auto light = MockupFoldBodyGeometry::stageKeyLight(innerViewport.foldPoseQuarterTurns());
  out.rightReflection = reflection(pose.right, innerEdge(innerFrame, pose.width / 2, Side::right),
                                   pose.yaw, 0, light);
  out.leftReflection = reflection(pose.left, innerEdge(innerFrame, pose.width / 2, Side::left),
                                  pose.yaw + pose.bend, 0, light);
  out.coverReflection = reflection(pose.cover, coverOutline, pose.yaw + pose.bend - std::numbers::pi, g, light);
  out.rightGlass = innerGlass(pose, pose.right, innerFrame, Side::right);
  out.leftGlass = innerGlass(pose, pose.left, innerFrame, Side::left);
  out.coverGlass = coverMesh.faces();
  return out;
}

}  // namespace tarvik
