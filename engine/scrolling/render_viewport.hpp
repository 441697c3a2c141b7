#pragma once

#include "engine/rendering/render_box.hpp"
#include "engine/scrolling/scroll_position.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarvik::engine {

/// Base of the boxes that show part of their content through a scroll position: they
/// fill their constraints, clip, and lay out again when the position moves.
class RenderViewportBase : public RenderBox {
 public:
  ~RenderViewportBase() override;
  void setPosition(ScrollPosition* position);
  ScrollPosition* position() const { return position_; }
  void setAxis(Axis axis);
  Axis axis() const { return axis_; }
  void setClip(Clip clip);
  bool sizedByParent() const override { return true; }
  /// The offset at which `rect` (in the coordinates of a descendant `target`) shows with
  /// its leading edge at `alignment` (0 top, 1 bottom) of the viewport.
  double offsetToReveal(const RenderObject& target, const Rect& rect, double alignment) const;

 protected:
  void performResize() override { setSize(constraints().biggest()); }
  Size computeDryLayout(const BoxConstraints& c) override { return c.biggest(); }
  double mainExtent() const { return axis_ == Axis::vertical ? size().height : size().width; }
  double crossExtent() const { return axis_ == Axis::vertical ? size().width : size().height; }
  Offset mainOffset(double main) const { return axis_ == Axis::vertical ? Offset{0, main} : Offset{main, 0}; }
  void paintClipped(PaintingContext& context, Offset offset, const std::function<void(PaintingContext&, Offset)>& painter);
  ScrollPosition* position_ = nullptr;
  Subscription listening_;
  Axis axis_ = Axis::vertical;
  Clip clip_ = Clip::hardEdge;
  std::shared_ptr<ClipRectLayer> clipLayer_;
};

/// A viewport around one child that is laid out unbounded along the axis. Across the
/// axis it fills its constraints, or, where they are unbounded (a sideways scroll view
/// in a vertical one), takes the child's extent.
class RenderSingleChildViewport final : public RenderViewportBase {
 public:
  bool sizedByParent() const override { return false; }
  RenderBox* child() const { return child_.get(); }
  void visitChildren(const std::function<void(RenderObject&)>& visitor) const override;
  void insertChild(std::unique_ptr<RenderObject> child, RenderObject* after) override;
  std::unique_ptr<RenderObject> removeChild(RenderObject& child) override;
  void paint(PaintingContext& context, Offset offset) override;
  void applyPaintTransform(const RenderObject& child, Matrix4& transform) const override;

 protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override;

 private:
  bool crossUnbounded(const BoxConstraints& c) const {
    return axis_ == Axis::vertical ? !c.hasBoundedWidth() : !c.hasBoundedHeight();
  }
  /// The child's constraints: tight across the axis to `own`, or loose where `c` leaves
  /// the cross axis unbounded.
  BoxConstraints childConstraints(const BoxConstraints& c, Size own) const;
  /// `own` with its cross extent taken from the child's `child` size where `c` is unbounded.
  Size fitCross(const BoxConstraints& c, Size own, Size child) const;

  std::unique_ptr<RenderBox> child_;
};

/// Builds the children of a lazy list for a range of indices (the element side).
class LazyChildManager {
 public:
  virtual ~LazyChildManager() = default;
  /// Makes children exist exactly for [first, last] (others are dropped).
  virtual void ensureChildren(int first, int last) = 0;
};

/// A scrolling list that has render boxes only for the rows in and near its viewport.
/// Rows have a fixed extent, an extent per index, or, without either, the extent they
/// measure (rows not yet seen count as the average of those seen).
class RenderLazyList final : public RenderViewportBase {
 public:
  void setManager(LazyChildManager* manager) { manager_ = manager; }
  /// Takes the version of the rows; true when it is the one the list had (see
  /// `ListView::Props::itemsVersion`): the rows below the old count stay as they are.
  bool setItemsVersion(std::optional<std::uint64_t> version);
  /// `rowsKept`: the rows below the old count keep their extents, so only rows past it
  /// are added to (or dropped from) the known extents.
  void setItemCount(int count, bool rowsKept = false);
  int itemCount() const { return itemCount_; }
  void setItemExtent(std::optional<double> extent);
  /// `rowsKept`: the new builder gives the rows below the count the extents they have.
  void setItemExtentBuilder(std::function<double(int)> builder, bool rowsKept = false);
  void setCacheExtent(double extent);
  /// Drops measured and cached extents (the rows changed).
  void invalidateExtents();

  void insertIndexed(int index, std::unique_ptr<RenderBox> child);
  std::unique_ptr<RenderBox> removeIndexed(int index);
  /// Puts children that stay in the list at other indices, all at once (rows that
  /// traded places), parked ones among them. Every target index must be free or left by
  /// another moved child.
  void reindex(const std::vector<std::pair<RenderBox*, int>>& moves);
  /// Takes a row out of the indexed rows but keeps it as a child: attached and owned,
  /// never laid out, painted, hit or read by semantics until `reindex` brings it back.
  void park(RenderBox& child);
  /// Adopts a new child straight into the parked ones.
  void insertParked(std::unique_ptr<RenderBox> child);
  const std::map<int, std::unique_ptr<RenderBox>>& children() const { return children_; }
  /// The scroll offset at which row `index` starts.
  double offsetOf(int index);
  double extentOf(int index);
  double totalExtent();

  void visitChildren(const std::function<void(RenderObject&)>& visitor) const override;
  void visitChildrenForSemantics(const std::function<void(RenderObject&)>& visitor) const override;
  std::unique_ptr<RenderObject> removeChild(RenderObject& child) override;
  void paint(PaintingContext& context, Offset offset) override;
  void applyPaintTransform(const RenderObject& child, Matrix4& transform) const override;

 protected:
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override;

 private:
  int indexAt(double offset);
  void buildPrefix();
  /// The extent of row `index` while the known extents are worked out.
  double estimatedExtent(int index, double average) const;
  double averageMeasured() const;
  LazyChildManager* manager_ = nullptr;
  int itemCount_ = 0;
  std::optional<std::uint64_t> itemsVersion_;
  std::optional<double> itemExtent_;
  std::function<double(int)> extentBuilder_;
  double cacheExtent_ = 250;
  std::map<int, std::unique_ptr<RenderBox>> children_;
  std::map<const RenderBox*, int> indexOf_;
  std::map<const RenderBox*, std::unique_ptr<RenderBox>> parked_;
  std::vector<double> prefix_;  // prefix_[i] = start of row i (extent builder or measured)
  std::map<int, double> measured_;
  bool prefixValid_ = false;
};

}  // namespace tarvik::engine
