#pragma once

#include "app/design/core/component/contracts/mockup/mockup_geometry.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_model.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tarvik {

/// A 4 × 4 matrix in column-major order (index = column × 4 + row) acting on column
/// vectors (x, y, z, 1), z towards the viewer.
using CoreFoldMatrix = std::array<double, 16>;

inline constexpr CoreFoldMatrix kCoreFoldIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

CoreFoldMatrix multiply(const CoreFoldMatrix& a, const CoreFoldMatrix& b);

struct CoreFoldTranslation {
  double x = 0;
  double y = 0;
  double z = 0;
  bool operator==(const CoreFoldTranslation&) const = default;
};

/// A turn about the vertical (y) axis through the local origin, in radians.
struct CoreFoldRotation {
  double angle = 0;
  bool operator==(const CoreFoldRotation&) const = default;
};

/// The perspective step: w′ = 1 − z / distance, so points towards the viewer grow.
struct CoreFoldPerspective {
  double distance = 1;
  bool operator==(const CoreFoldPerspective&) const = default;
};

using CoreFoldTransform = std::variant<CoreFoldTranslation, CoreFoldRotation, CoreFoldPerspective>;

CoreFoldMatrix matrixOf(const CoreFoldTransform& transform);

/// A node of the fold scene: its matrix is the parent's (or the identity) multiplied on
/// the right by each transform in order, so the last transform acts first on a point.
class CoreFoldSceneNode {
 public:
  CoreFoldSceneNode(std::shared_ptr<const CoreFoldSceneNode> parent,
                    std::vector<CoreFoldTransform> transforms);

  const std::shared_ptr<const CoreFoldSceneNode>& parent() const { return parent_; }
  const std::vector<CoreFoldTransform>& transforms() const { return transforms_; }
  const CoreFoldMatrix& matrix() const { return matrix_; }

 private:
  std::shared_ptr<const CoreFoldSceneNode> parent_;
  std::vector<CoreFoldTransform> transforms_;
  CoreFoldMatrix matrix_;
};

using CoreFoldSceneNodeRef = std::shared_ptr<const CoreFoldSceneNode>;

/// The five faces of a book-style foldable: the right half of the inner display, the left
/// half hinged to it, the cover on the back of the left half and the two outer edges.
struct CoreMockupFoldScene {
  CoreFoldSceneNodeRef right;
  CoreFoldSceneNodeRef left;
  CoreFoldSceneNodeRef cover;
  CoreFoldSceneNodeRef leftEdge;
  CoreFoldSceneNodeRef rightEdge;
  double slide = 0;  ///< horizontal shift that centres the silhouette on the canvas

  /// Builds the scene from half the canvas width, its height, the edge depth, the
  /// perspective distance, the depth and sideways shifts, the stage yaw and the bend.
  /// With `centring` the device's silhouette is centred horizontally.
  static CoreMockupFoldScene build(double halfWidth, double height, double depth, double distance,
                                   double zShift, double xShift, double yaw, double bend,
                                   bool centring);
};

struct CoreMockupFoldFace {
  CoreFoldMatrix matrix = kCoreFoldIdentity;
  double shade = 0;      ///< 0..1, how much the frame darkens the face
  bool visible = false;  ///< the face looks towards the viewer
  bool operator==(const CoreMockupFoldFace&) const = default;
};

struct CoreFoldPoseInput {
  bool bookFold = false;
  bool clamshell = false;
  std::optional<CoreFoldDisplayCamera> displayCamera{};
  bool plain = false;  ///< no measured profile
  double angle = 180;
  double coverUntil = CoreMockupFold::kDefaultCoverUntil;
  double height = 0;
  double depth = 0;
  double width = 0;
};

/// A foldable posed at one angle: a perspective matrix, shade and facing for each face.
struct CoreMockupFoldPose {
  double width = 0;
  double height = 0;
  double depth = 0;
  double angle = 0;  ///< degrees, clamped
  double bend = 0;   ///< radians: 0 flat, π closed
  double yaw = 0;    ///< radians: turn of the whole stage
  bool innerIsFlat = false;
  CoreMockupFoldFace right;
  CoreMockupFoldFace left;
  CoreMockupFoldFace cover;
  CoreMockupFoldFace leftEdge;
  CoreMockupFoldFace rightEdge;
  double innerDim = 0;
  double coverDim = 0;
  double slide = 0;

  static CoreMockupFoldPose compute(const CoreFoldPoseInput& input);

  /// The screen point of the face point (x, y, 0).
  static MockupPoint project(const CoreFoldMatrix& m, double x, double y);
  /// The screen point of (x, y, z).
  static MockupPoint projectAt(const CoreFoldMatrix& m, double x, double y, double z);

  /// Equal size, depth, angle and face matrices.
  bool operator==(const CoreMockupFoldPose& other) const;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreMockupFoldPose> {
  std::size_t operator()(const tarvik::CoreMockupFoldPose& v) const {
    return tarvik::platform::hashOf(v.width, v.height, v.depth, v.angle,
                                    std::vector<double>(v.right.matrix.begin(), v.right.matrix.end()),
                                    std::vector<double>(v.left.matrix.begin(), v.left.matrix.end()),
                                    std::vector<double>(v.cover.matrix.begin(), v.cover.matrix.end()),
                                    std::vector<double>(v.leftEdge.matrix.begin(), v.leftEdge.matrix.end()),
                                    std::vector<double>(v.rightEdge.matrix.begin(), v.rightEdge.matrix.end()));
  }
};
