#include "app/design/core/component/contracts/mockup_foldable/fold_pose.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tarvik {

namespace {


void appendBase(std::vector<CoreFoldTransform>& steps, double a, double h, double distance,
                double zShift, double xShift) {
  // Crease to the origin, perspective about the canvas centre, origin back to (a, h / 2).
  steps.emplace_back(CoreFoldTranslation{a, h / 2, 0});
  steps.emplace_back(CoreFoldPerspective{distance});
  steps.emplace_back(CoreFoldTranslation{xShift - a, -h / 2, zShift});
}

void appendJoint(std::vector<CoreFoldTransform>& steps, double a, double theta) {
  steps.emplace_back(CoreFoldTranslation{a, 0, 0});
  steps.emplace_back(CoreFoldRotation{theta});
  steps.emplace_back(CoreFoldTranslation{-a, 0, 0});
}

CoreMockupFoldScene buildOnce(double a, double h, double c, double distance, double zShift,
                              double xShift, double yaw, double bend, double slide) {
  CoreMockupFoldScene scene;
  scene.slide = slide;
  std::vector<CoreFoldTransform> rightSteps;
  if (slide != 0) rightSteps.emplace_back(CoreFoldTranslation{slide, 0, 0});  // NaN adds the step
  appendBase(rightSteps, a, h, distance, zShift, xShift);
  appendJoint(rightSteps, a, yaw);
  scene.right = std::make_shared<const CoreFoldSceneNode>(nullptr, std::move(rightSteps));

  std::vector<CoreFoldTransform> leftSteps;
  appendJoint(leftSteps, a, bend);
  scene.left = std::make_shared<const CoreFoldSceneNode>(scene.right, std::move(leftSteps));
  scene.cover = std::make_shared<const CoreFoldSceneNode>(
      scene.left, std::vector<CoreFoldTransform>{CoreFoldTranslation{a, 0, -c}, CoreFoldRotation{std::numbers::pi}});
  scene.leftEdge = std::make_shared<const CoreFoldSceneNode>(
      scene.left,
      std::vector<CoreFoldTransform>{CoreFoldTranslation{0, 0, -c}, CoreFoldRotation{-std::numbers::pi / 2}});
  scene.rightEdge = std::make_shared<const CoreFoldSceneNode>(
      scene.right,
      std::vector<CoreFoldTransform>{CoreFoldTranslation{2 * a, 0, 0}, CoreFoldRotation{std::numbers::pi / 2}});
  return scene;
}

double plainShade(double theta) { return std::clamp(std::sin(theta) * std::sin(theta), 0.0, 1.0); }

bool facesViewer(const CoreFoldMatrix& m, double w, double h) {
  const auto p0 = CoreMockupFoldPose::project(m, 0, 0);
  const auto p1 = CoreMockupFoldPose::project(m, w, 0);
  const auto p2 = CoreMockupFoldPose::project(m, 0, h);
  const double cross = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
  return cross > w * h * 0.001;
}

}  // namespace

CoreFoldMatrix multiply(const CoreFoldMatrix& a, const CoreFoldMatrix& b) {
  CoreFoldMatrix out{};
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
      out[col * 4 + row] = sum;
    }
  }
  return out;
}

CoreFoldMatrix matrixOf(const CoreFoldTransform& transform) {
  CoreFoldMatrix m = kCoreFoldIdentity;
  if (const auto* t = std::get_if<CoreFoldTranslation>(&transform)) {
    m[12] = t->x;
    m[13] = t->y;
    m[14] = t->z;
  } else if (const auto* r = std::get_if<CoreFoldRotation>(&transform)) {
    const double c = std::cos(r->angle);
    const double s = std::sin(r->angle);
    m[0] = c;   // x′ = x cos + z sin
    m[8] = s;
    m[2] = -s;  // z′ = −x sin + z cos
    m[10] = c;
  } else if (const auto* p = std::get_if<CoreFoldPerspective>(&transform)) {
    m[11] = -1 / p->distance;
  }
  return m;
}

CoreFoldSceneNode::CoreFoldSceneNode(std::shared_ptr<const CoreFoldSceneNode> parent,
                                     std::vector<CoreFoldTransform> transforms)
    : parent_(std::move(parent)), transforms_(std::move(transforms)) {
  matrix_ = parent_ ? parent_->matrix() : kCoreFoldIdentity;
  for (const auto& t : transforms_) matrix_ = multiply(matrix_, matrixOf(t));
}

CoreMockupFoldScene CoreMockupFoldScene::build(double a, double h, double c, double distance,
                                               double zShift, double xShift, double yaw, double bend,
                                               bool centring) {
  if (!centring) return buildOnce(a, h, c, distance, zShift, xShift, yaw, bend, 0);
  const auto probe = buildOnce(a, h, c, distance, zShift, xShift, yaw, bend, 0);
  const MockupPoint points[] = {
      CoreMockupFoldPose::project(probe.right->matrix(), a, 0),
      CoreMockupFoldPose::project(probe.right->matrix(), 2 * a, 0),
      CoreMockupFoldPose::project(probe.left->matrix(), 0, 0),
      CoreMockupFoldPose::project(probe.rightEdge->matrix(), c, 0),
      CoreMockupFoldPose::project(probe.leftEdge->matrix(), 0, 0),
      CoreMockupFoldPose::project(probe.cover->matrix(), 0, 0),
      CoreMockupFoldPose::project(probe.cover->matrix(), a, 0),
  };
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  for (const auto& p : points) {
    low = std::min(low, p.x);
    high = std::max(high, p.x);
  }
  const double slide = a - (low + high) / 2;
  return buildOnce(a, h, c, distance, zShift, xShift, yaw, bend, slide);
}

MockupPoint CoreMockupFoldPose::project(const CoreFoldMatrix& m, double x, double y) {
  const double X = m[0] * x + m[4] * y + m[12];
  const double Y = m[1] * x + m[5] * y + m[13];
  const double W = m[3] * x + m[7] * y + m[15];
  return {X / W, Y / W};
}

MockupPoint CoreMockupFoldPose::projectAt(const CoreFoldMatrix& m, double x, double y, double z) {
  const double X = m[0] * x + m[4] * y + m[8] * z + m[12];
  const double Y = m[1] * x + m[5] * y + m[9] * z + m[13];
  const double W = m[3] * x + m[7] * y + m[11] * z + m[15];
  return {X / W, Y / W};
}

CoreMockupFoldPose CoreMockupFoldPose::compute(const CoreFoldPoseInput& in) {
  const double angle = CoreMockupFold::clampAngle(in.angle);
  const double bend = (180 - angle) * std::numbers::pi / 180;
  const auto& camera = in.displayCamera;

  double yaw = 0;
  if (in.clamshell) {
    const double g = CoreMockupFold::smoothStep(4, 42, angle);
    yaw = angle * std::numbers::pi / 180 * (1 - g) - bend / 2 * g;
  } else if (camera) {
    yaw = camera->yaw(angle, bend, in.coverUntil);
  } else if (in.bookFold) {
    yaw = -bend / 2 * CoreMockupFold::smoothStep(0, 2 * std::max(in.coverUntil, 1.0), angle);
  } else {
    yaw = -0.5 * std::sin(bend);
  }

  const double lean = std::sin(bend + yaw) + std::sin(-yaw);
  const double zShift = camera ? -in.width / 16 * lean : -in.width / 6 * lean;
  const double distance = std::max(2.5 * in.width, 1.0);
  const double xShift =
      camera ? in.width / 4 * std::cos(bend + yaw) * (1 - camera->innerViewWeight(angle, in.coverUntil))
             : 0;
  const auto scene = CoreMockupFoldScene::build(in.width / 2, in.height, in.depth, distance, zShift,
                                                xShift, yaw, bend, !camera);

  auto shade = [&](double theta) { return camera ? camera->glassShade(theta) : plainShade(theta); };

  CoreMockupFoldPose pose;
  pose.width = in.width;
  pose.height = in.height;
  pose.depth = in.depth;
  pose.angle = angle;
  pose.bend = bend;
  pose.yaw = yaw;
  pose.innerIsFlat = CoreMockupFold::innerIsFlat(angle);
  pose.slide = scene.slide;
  pose.right = {scene.right->matrix(), shade(yaw), facesViewer(scene.right->matrix(), in.width, in.height)};
  pose.left = {scene.left->matrix(), shade(bend + yaw),
               facesViewer(scene.left->matrix(), in.width, in.height)};
  pose.cover = {scene.cover->matrix(), shade(std::numbers::pi - (bend + yaw)),
                facesViewer(scene.cover->matrix(), in.width / 2, in.height)};
  pose.leftEdge = {scene.leftEdge->matrix(), 0, facesViewer(scene.leftEdge->matrix(), in.depth, in.height)};
  pose.rightEdge = {scene.rightEdge->matrix(), 0,
                    facesViewer(scene.rightEdge->matrix(), in.depth, in.height)};
  if (in.plain) {
    pose.innerDim = 1 - CoreMockupFold::innerScreenLight(angle, in.coverUntil);
    pose.coverDim = 1 - CoreMockupFold::coverScreenLight(angle, in.coverUntil);
  }
  return pose;
}

bool CoreMockupFoldPose::operator==(const CoreMockupFoldPose& other) const {
  return width == other.width && height == other.height && depth == other.depth &&
         angle == other.angle && right.matrix == other.right.matrix &&
         left.matrix == other.left.matrix && cover.matrix == other.cover.matrix &&
         leftEdge.matrix == other.leftEdge.matrix && rightEdge.matrix == other.rightEdge.matrix;
}

}  // namespace tarvik
