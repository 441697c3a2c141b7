#pragma once

#include "engine/painting/text_style.hpp"
#include "engine/rendering/box_constraints.hpp"
#include "engine/rendering/render_object.hpp"

#include <map>
#include <optional>

namespace tarvik::engine {

class RenderBox;

/// What a box's parent keeps on it: where the child is painted, relative to the parent.
struct BoxParentData : ParentData {
  Offset offset{};
};

/// Hit testing of boxes: positions are in the local coordinates of the box tested.
class BoxHitTestResult : public HitTestResult {
 public:
  BoxHitTestResult() = default;
  /// Tests a child painted at `offset`.
  bool addWithPaintOffset(std::optional<Offset> offset, Offset position,
                          const std::function<bool(BoxHitTestResult&, Offset)>& hitTest);
  /// Tests a child painted through `transform` (parent to child paint transform); the
  /// position is mapped through its inverse, perspective included.
  bool addWithPaintTransform(std::optional<Matrix4> transform, Offset position,
                             const std::function<bool(BoxHitTestResult&, Offset)>& hitTest);
};

/// A render object in two-dimensional Cartesian space with box constraints.
///
/// The parent lays a box out with `BoxConstraints` (minimum and maximum width and
/// height); the box picks a size within them in `performLayout` (or in `performResize`
/// when `sizedByParent`, where the size depends on the constraints alone), lays out its
/// children and stores their offsets in their `BoxParentData`. Hit testing, inside the
/// box only, asks the children first (`hitTestChildren`, front to back) and then the box
/// itself (`hitTestSelf`). The intrinsic, dry-layout and baseline queries let a parent
/// ask a child's preferred size without laying it out; their results are cached until
/// the box is marked for layout.
class RenderBox : public RenderObject {
 public:
  /// Lays the box out. With `parentUsesSize` false the box is a relayout boundary.
  void layout(const BoxConstraints& constraints, bool parentUsesSize = false);
  const BoxConstraints& constraints() const { return constraints_; }
  Size size() const { return size_; }
  bool hasSize() const { return hasSize_; }
  Rect paintBounds() const override { return Rect::fromLTWH(0, 0, size_.width, size_.height); }
  BoxParentData& boxParentData() const { return parentDataAs<BoxParentData>(); }
  void setupParentData(RenderObject& child) override;

  // Intrinsic sizes (cached until the next layout change).
  double getMinIntrinsicWidth(double height);
  double getMaxIntrinsicWidth(double height);
  double getMinIntrinsicHeight(double width);
  double getMaxIntrinsicHeight(double width);
  /// The size the box would take under `constraints`, without laying out.
  Size getDryLayout(const BoxConstraints& constraints);
  /// Distance from the top to the baseline (after layout). A box with no text baseline
  /// gives its bottom edge, or none with `onlyReal`.
  std::optional<double> getDistanceToBaseline(TextBaseline baseline, bool onlyReal = false);
  /// The baseline the box itself reports (none when it has no text), not the bottom edge
  /// that `getDistanceToBaseline` falls back to.
  std::optional<double> getDistanceToActualBaseline(TextBaseline baseline);
  /// The baseline the box would have under `constraints`, without laying out.
  std::optional<double> getDryBaseline(const BoxConstraints& constraints, TextBaseline baseline);

  /// Tests the point (local coordinates) and adds this box when hit.
  virtual bool hitTest(BoxHitTestResult& result, Offset position);
  /// Maps a point between this box's coordinates and those of `ancestor` (the root's when
  /// null), through every paint transform between the two.
  Offset globalToLocal(Offset point, const RenderObject* ancestor = nullptr) const;
  Offset localToGlobal(Offset point, const RenderObject* ancestor = nullptr) const;
  void applyPaintTransform(const RenderObject& child, Matrix4& transform) const override;

 protected:
  // What subclasses compute for the cached queries above; the defaults report nothing
  // (zero intrinsic sizes, the smallest size, no baseline).
  virtual double computeMinIntrinsicWidth(double height) { (void)height; return 0; }
  virtual double computeMaxIntrinsicWidth(double height) { (void)height; return 0; }
  virtual double computeMinIntrinsicHeight(double width) { (void)width; return 0; }
  virtual double computeMaxIntrinsicHeight(double width) { (void)width; return 0; }
  virtual Size computeDryLayout(const BoxConstraints& constraints) { return constraints.smallest(); }
  virtual std::optional<double> computeDistanceToActualBaseline(TextBaseline baseline) {
    (void)baseline;
    return std::nullopt;
  }
  virtual std::optional<double> computeDryBaseline(const BoxConstraints& constraints, TextBaseline baseline) {
    (void)constraints;
    (void)baseline;
    return std::nullopt;
  }
  /// Whether the box itself takes a hit at `position`, once no child did.
  virtual bool hitTestSelf(Offset position) { (void)position; return false; }
  /// Tests the children, front to back, adding those hit to `result`.
  virtual bool hitTestChildren(BoxHitTestResult& result, Offset position) {
    (void)result;
    (void)position;
    return false;
  }
  void performResize() override;
  void performLayout() override;
  bool clearCachedLayoutData() override;
  void setSize(Size s) {
    size_ = s;
    hasSize_ = true;
  }

  /// Helpers for subclasses: lay out a child, or ask its dry size.
  static Size layoutChild(RenderBox& child, const BoxConstraints& c) {
    child.layout(c, true);
    return child.size();
  }
  static Size dryLayoutChild(RenderBox& child, const BoxConstraints& c) { return child.getDryLayout(c); }

  BoxConstraints constraints_;
  Size size_;
  bool hasSize_ = false;

 private:
  enum class IntrinsicKind { minWidth, maxWidth, minHeight, maxHeight };
  std::map<std::pair<int, double>, double> intrinsicCache_;
  std::vector<std::pair<BoxConstraints, Size>> dryCache_;
  std::map<int, std::optional<double>> baselineCache_;
};

/// A box with at most one child box.
class RenderBoxWithChild : public RenderBox {
 public:
  RenderBox* child() const { return child_.get(); }
  /// Replaces the child; returns the old one.
  std::unique_ptr<RenderBox> setChild(std::unique_ptr<RenderBox> child);
  void visitChildren(const std::function<void(RenderObject&)>& visitor) const override;
  void insertChild(std::unique_ptr<RenderObject> child, RenderObject* after) override;
  std::unique_ptr<RenderObject> removeChild(RenderObject& child) override;

 protected:
  std::unique_ptr<RenderBox> child_;
};

/// A box sized like its child that passes everything through (base of the effects).
class RenderProxyBox : public RenderBoxWithChild {
 protected:
  double computeMinIntrinsicWidth(double h) override { return child_ ? child_->getMinIntrinsicWidth(h) : 0; }
  double computeMaxIntrinsicWidth(double h) override { return child_ ? child_->getMaxIntrinsicWidth(h) : 0; }
  double computeMinIntrinsicHeight(double w) override { return child_ ? child_->getMinIntrinsicHeight(w) : 0; }
  double computeMaxIntrinsicHeight(double w) override { return child_ ? child_->getMaxIntrinsicHeight(w) : 0; }
  Size computeDryLayout(const BoxConstraints& c) override { return child_ ? child_->getDryLayout(c) : c.smallest(); }
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override {
    return child_ ? child_->getDistanceToActualBaseline(b) : std::nullopt;
  }
  std::optional<double> computeDryBaseline(const BoxConstraints& c, TextBaseline b) override {
    return child_ ? child_->getDryBaseline(c, b) : std::nullopt;
  }
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override {
    return child_ && child_->hitTest(result, position);
  }
  void paint(PaintingContext& context, Offset offset) override {
    if (child_) context.paintChild(*child_, offset);
  }
};

/// A box with an ordered list of child boxes; the first is painted first (at the back).
class RenderBoxWithChildren : public RenderBox {
 public:
  const std::vector<std::unique_ptr<RenderBox>>& children() const { return children_; }
  std::size_t childCount() const { return children_.size(); }
  void add(std::unique_ptr<RenderBox> child);
  void visitChildren(const std::function<void(RenderObject&)>& visitor) const override;
  void insertChild(std::unique_ptr<RenderObject> child, RenderObject* after) override;
  std::unique_ptr<RenderObject> removeChild(RenderObject& child) override;
  void moveChild(RenderObject& child, RenderObject* after) override;

 protected:
  /// Paints children in order at their offsets.
  void defaultPaint(PaintingContext& context, Offset offset);
  /// Tests children from last to first at their offsets.
  bool defaultHitTestChildren(BoxHitTestResult& result, Offset position);
  /// The baseline of the first child that has one, moved by that child's offset.
  std::optional<double> defaultComputeDistanceToFirstActualBaseline(TextBaseline baseline);
  /// The highest of the children's baselines, each moved by its child's offset.
  std::optional<double> defaultComputeDistanceToHighestActualBaseline(TextBaseline baseline);
  std::vector<std::unique_ptr<RenderBox>> children_;
};

}  // namespace tarvik::engine
