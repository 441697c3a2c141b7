#pragma once

#include "engine/rendering/render_box.hpp"

namespace tarvik::engine {

struct StackParentData : BoxParentData {
  std::optional<double> top, right, bottom, left, width, height;
  bool isPositioned() const { return top || right || bottom || left || width || height; }
};

/// How non-positioned children of a stack are sized: loosely, filling the stack, or with
/// the stack's own constraints.
enum class StackFit { loose, expand, passthrough };

/// Paints children on top of each other. Non-positioned children size the stack;
/// positioned children are placed by their edges.
class RenderStack : public RenderBoxWithChildren {
 public:
  struct Config {
    Alignment alignment = Alignment::topStart();
    TextDirection textDirection = TextDirection::ltr;
    StackFit fit = StackFit::loose;
    Clip clipBehavior = Clip::hardEdge;
    bool operator==(const Config&) const = default;
  };
  RenderStack() = default;
  explicit RenderStack(Config config) : config_(config) {}
  void setConfig(const Config& c);
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  Size computeDryLayout(const BoxConstraints& c) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override {
    return defaultComputeDistanceToHighestActualBaseline(b);
  }
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override {
    return defaultHitTestChildren(result, position);
  }
  virtual void paintStack(PaintingContext& context, Offset offset) { defaultPaint(context, offset); }
  Size computeSize(const BoxConstraints& c, bool dry);
  Config config_;
  bool hasVisualOverflow_ = false;
  std::shared_ptr<ClipRectLayer> clipLayer_;
};

/// A stack that shows one child by index; the others stay laid out and alive.
class RenderIndexedStack : public RenderStack {
 public:
  using RenderStack::RenderStack;
  void setIndex(std::optional<int> index);
  /// Only the child shown: the others are not on screen for assistive technology either.
  void visitChildrenForSemantics(const std::function<void(RenderObject&)>& visitor) const override;

 protected:
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override;
  void paintStack(PaintingContext& context, Offset offset) override;

 private:
  RenderBox* shown() const;
  std::optional<int> index_ = 0;
};

}  // namespace tarvik::engine
