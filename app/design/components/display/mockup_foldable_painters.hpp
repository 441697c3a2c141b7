#pragma once

// The painters of the foldable frame. All geometry arrives posed: polygons in stage
// coordinates and 4 × 4 matrices from the fold pose; the painters fill, clip and shade.

#include "app/design/components/display/mockup_foldable_style.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_body_geometry.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_pose.hpp"
#include "app/design/core/component/contracts/mockup_foldable/optics_projection.hpp"

#include "engine/painting/path.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/rendering/snapshot.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace tarvik::kit::mockup_foldable_detail {

/// A closed path through the points.
engine::Path shellPath(const MockupPolygon& points);
/// `color` with its opacity multiplied by `factor`.
engine::Color faded(engine::Color color, double factor);
engine::Matrix4 matrixOf(const CoreFoldMatrix& m);

/// Paints the inner display as two halves on the slabs of the pose, with the slab shells,
/// backs, spine, crease, dimming, shading, glass and reflections. While the inner display
/// is flat it paints its child live and only adds the shells.
class InnerFacePainter final : public engine::SnapshotPainter {
 public:
  /// `coarse`: the captured image is coarser than the screen (the fold moves), so each
  /// half is drawn at the image's own resolution before it is projected.
  InnerFacePainter(CoreMockupFoldPose pose, std::shared_ptr<const ResolvedMockupFoldable> foldable,
                   std::vector<MockupSlabShell> shells, std::optional<MockupOptics> optics, bool clamshell,
                   double coverUntil, bool coarse = false);

  void paintSnapshot(engine::PaintingContext& context, engine::Offset offset, engine::Size size,
                     const engine::Image& image, engine::Size sourceSize, double pixelRatio) override;
  void paint(engine::PaintingContext& context, engine::Offset offset, engine::Size size,
             const ChildPainter& painter) override;
  bool shouldRepaint(const engine::SnapshotPainter& oldPainter) const override;

 private:
  void paintHalf(engine::Canvas& canvas, const CoreMockupFoldFace& panel, const engine::Rect& clip,
                 const engine::Image& image, const engine::Rect& imageRect) const;
  void paintShell(engine::Canvas& canvas, const MockupSlabShell& shell) const;
  void paintBack(engine::Canvas& canvas, const MockupSlabShell& shell) const;

  CoreMockupFoldPose pose_;
  std::shared_ptr<const ResolvedMockupFoldable> foldable_;
  std::vector<MockupSlabShell> shells_;
  std::optional<MockupOptics> optics_;
  bool clamshell_;
  double coverUntil_;
  bool coarse_;
};

class SideButtonPainter final : public engine::CustomPainter {
 public:
  SideButtonPainter(std::vector<MockupPolygon> outlines, engine::Color color)
      : outlines_(std::move(outlines)), color_(color) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override;
  bool shouldRepaint(const engine::CustomPainter& oldDelegate) const override;

 private:
  std::vector<MockupPolygon> outlines_;
  engine::Color color_;
};

class OpticsPainter final : public engine::CustomPainter {
 public:
  explicit OpticsPainter(std::vector<MockupOpticalFace> faces) : faces_(std::move(faces)) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override;
  bool shouldRepaint(const engine::CustomPainter& oldDelegate) const override;

 private:
  std::vector<MockupOpticalFace> faces_;
};

class GlassReflectionPainter final : public engine::CustomPainter {
 public:
  explicit GlassReflectionPainter(std::optional<MockupReflectionBand> reflection)
      : reflection_(std::move(reflection)) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override;
  bool shouldRepaint(const engine::CustomPainter& oldDelegate) const override;

 private:
  std::optional<MockupReflectionBand> reflection_;
};

class IndicatorPainter final : public engine::CustomPainter {
 public:
  IndicatorPainter(std::shared_ptr<const engine::Path> ringPath, engine::Color ringColor,
                   std::shared_ptr<const engine::Path> dotsPath, engine::Color dotsColor)
      : ringPath_(std::move(ringPath)), ringColor_(ringColor), dotsPath_(std::move(dotsPath)), dotsColor_(dotsColor) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override;
  bool shouldRepaint(const engine::CustomPainter& oldDelegate) const override;

 private:
  std::shared_ptr<const engine::Path> ringPath_;
  engine::Color ringColor_;
  std::shared_ptr<const engine::Path> dotsPath_;
  engine::Color dotsColor_;
};

/// Fills each face in its opaque colour.
void paintFaces(engine::Canvas& canvas, const std::vector<MockupOpticalFace>& faces);
/// A white band fading in and out along the reflection; nothing when it has no length.
void paintReflection(engine::Canvas& canvas, const std::optional<MockupReflectionBand>& reflection);

}  // namespace tarvik::kit::mockup_foldable_detail
