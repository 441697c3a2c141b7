#pragma once

#include "app/design/core/component/contracts/mockup/mockup_viewport.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_body_geometry.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_pose.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvik {

/// A filled polygon of the optics, 0xRRGGBB.
struct MockupOpticalFace {
  MockupPolygon points{};
  std::uint32_t rgb = 0;
  bool operator==(const MockupOpticalFace&) const = default;
};

struct MockupOpticalMeshEntry {
  double depth = 0;  ///< mean transformed z of the corners; smaller is farther
  MockupOpticalFace face{};
  bool operator==(const MockupOpticalMeshEntry&) const = default;
};

struct MockupPoint3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

/// Collects 3-D faces projected through one face matrix of a pose, drops those that look
/// away, clips lens rings to their aperture and hands them back sorted far to near.
class MockupOpticalMesh {
 public:
  explicit MockupOpticalMesh(const CoreFoldMatrix& matrix) : matrix_(matrix) {}

  /// Edge walls of a glass pane between z = base and z = base + thickness; edges lying on
  /// the `hinge` line (x within 0.00001) get no wall.
  void glass(const MockupPolygon& outline, double thickness, double base = 0,
             std::optional<double> hinge = std::nullopt);
  /// A camera lens as a stack of shaded rings in `box`, lifted from `baseDepth` by
  /// `lift` (negative: a lens on the back of the device).
  void lens(const MockupRect& box, double baseDepth, double lift);
  void face(const std::vector<MockupPoint3>& points, std::uint32_t rgb,
            const MockupPolygon* aperture = nullptr);
  /// The faces sorted far to near.
  std::vector<MockupOpticalFace> faces() const;

 private:
  CoreFoldMatrix matrix_;
  std::vector<MockupOpticalMeshEntry> entries_;
};

/// Where the camera cut-outs, the screen and its corners of a viewport land in the pose.
struct MockupGlassFrame {
  MockupCorners corners{};
  std::vector<MockupRect> lenses{};
  MockupRect screen{};
  bool operator==(const MockupGlassFrame&) const = default;
};

/// A soft diagonal reflection on a screen: white from 0 at `start` through `alpha` to 0
/// at `end`, filling `points`.
struct MockupReflectionBand {
  MockupPoint start{};
  MockupPoint end{};
  double alpha = 0;
  MockupPolygon points{};
  bool operator==(const MockupReflectionBand&) const = default;
};

struct MockupOptics {
  std::vector<MockupOpticalFace> coverGlass{};
  std::optional<MockupReflectionBand> coverReflection{};
  std::vector<MockupOpticalFace> leftGlass{};
  std::optional<MockupReflectionBand> leftReflection{};
  std::vector<MockupOpticalFace> rearCamera{};
  std::vector<MockupOpticalFace> rightGlass{};
  std::optional<MockupReflectionBand> rightReflection{};
  bool operator==(const MockupOptics&) const = default;
};

/// Glass edges, camera lenses and screen reflections of a posed foldable.
struct MockupOpticsProjection {
  /// `coverViewport` and `innerViewport` are the measured profile resolved at fold angles 0
  /// and 180; `coverWidth` the cover screen's width in the pose canvas. A flat or empty
  /// pose gives the empty result.
  static MockupOptics optics(const CoreMockupFoldPose& pose, const MockupViewport& coverViewport,
                             const MockupViewport& innerViewport, double coverWidth);
  /// Sutherland–Hodgman clipping of `polygon` against the convex `aperture`.
  static MockupPolygon throughAperture(MockupPolygon polygon, const MockupPolygon& aperture);
  static MockupGlassFrame glassFrame(const MockupViewport& viewport, double width, double height);
  static std::optional<MockupReflectionBand> reflection(const CoreMockupFoldFace& face,
                                                        const MockupPolygon& outline, double turn,
                                                        double depth, const MockupKeyLight& light);
};

}  // namespace tarvik
