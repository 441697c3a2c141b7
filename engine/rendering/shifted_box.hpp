#pragma once

#include "engine/rendering/render_box.hpp"

namespace tarvik::engine {

/// A box with one child placed at an offset it chooses.
class RenderShiftedBox : public RenderBoxWithChild {
 public:
  void paint(PaintingContext& context, Offset offset) override {
    if (child_) context.paintChild(*child_, offset + child_->boxParentData().offset);
  }

 protected:
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override {
    if (!child_) return false;
    return result.addWithPaintOffset(child_->boxParentData().offset, position,
                                     [this](BoxHitTestResult& r, Offset p) { return child_->hitTest(r, p); });
  }
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override {
    if (!child_) return std::nullopt;
    auto d = child_->getDistanceToActualBaseline(b);
    if (!d) return std::nullopt;
    return *d + child_->boxParentData().offset.dy;
  }
  double computeMinIntrinsicWidth(double h) override { return child_ ? child_->getMinIntrinsicWidth(h) : 0; }
  double computeMaxIntrinsicWidth(double h) override { return child_ ? child_->getMaxIntrinsicWidth(h) : 0; }
  double computeMinIntrinsicHeight(double w) override { return child_ ? child_->getMinIntrinsicHeight(w) : 0; }
  double computeMaxIntrinsicHeight(double w) override { return child_ ? child_->getMaxIntrinsicHeight(w) : 0; }
};

class RenderPadding : public RenderShiftedBox {
 public:
  explicit RenderPadding(EdgeInsets padding = {}, TextDirection direction = TextDirection::ltr)
      : padding_(padding), direction_(direction) {}
  void setPadding(const EdgeInsets& p);
  void setTextDirection(TextDirection d);

 protected:
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  Size computeDryLayout(const BoxConstraints& c) override;
  std::optional<double> computeDryBaseline(const BoxConstraints& c, TextBaseline b) override;
  void performLayout() override;

 private:
  EdgeInsets resolved() const { return padding_.resolve(direction_); }
  EdgeInsets padding_;
  TextDirection direction_;
};

/// Aligns its child within itself; with a factor, sizes itself to the child times it.
class RenderPositionedBox : public RenderShiftedBox {
 public:
  explicit RenderPositionedBox(Alignment alignment = Alignment::center(), std::optional<double> widthFactor = {},
                               std::optional<double> heightFactor = {})
      : alignment_(alignment), widthFactor_(widthFactor), heightFactor_(heightFactor) {}
  void setAlignment(Alignment a);
  void setWidthFactor(std::optional<double> f);
  void setHeightFactor(std::optional<double> f);
  void setTextDirection(TextDirection d);

 protected:
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  Size computeDryLayout(const BoxConstraints& c) override;
  void performLayout() override;

 private:
  Size sizeFor(const BoxConstraints& c, Size childSize, bool hasChild) const;
  Alignment alignment_;
  std::optional<double> widthFactor_, heightFactor_;
  TextDirection direction_ = TextDirection::ltr;
};

/// Gives its child a fraction of the available space and aligns it.
class RenderFractionallySizedOverflowBox : public RenderShiftedBox {
 public:
  RenderFractionallySizedOverflowBox(std::optional<double> widthFactor = {}, std::optional<double> heightFactor = {},
                                     Alignment alignment = Alignment::center())
      : widthFactor_(widthFactor), heightFactor_(heightFactor), alignment_(alignment) {}
  void setWidthFactor(std::optional<double> f);
  void setHeightFactor(std::optional<double> f);
  void setAlignment(Alignment a);
  void setTextDirection(TextDirection d);

 protected:
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  Size computeDryLayout(const BoxConstraints& c) override;
  void performLayout() override;

 private:
  BoxConstraints childConstraints(const BoxConstraints& c) const;
  std::optional<double> widthFactor_, heightFactor_;
  Alignment alignment_;
  TextDirection direction_ = TextDirection::ltr;
};

/// Lays its child out with other constraints than its own (the child may overflow) and
/// sizes itself to its parent's constraints.
struct OverflowBoxLimits {
  std::optional<double> minWidth{};
  std::optional<double> maxWidth{};
  std::optional<double> minHeight{};
  std::optional<double> maxHeight{};
  bool operator==(const OverflowBoxLimits&) const = default;
};

class RenderConstrainedOverflowBox : public RenderShiftedBox {
 public:
  using Limits = OverflowBoxLimits;
  explicit RenderConstrainedOverflowBox(Limits limits = {}, Alignment alignment = Alignment::center())
      : limits_(limits), alignment_(alignment) {}
  void setLimits(const Limits& l);
  void setAlignment(Alignment a);

 protected:
  bool sizedByParent() const override { return true; }
  Size computeDryLayout(const BoxConstraints& c) override { return c.biggest(); }
  void performLayout() override;

 private:
  Limits limits_;
  Alignment alignment_;
};

/// Runs a callback during layout with the incoming constraints (the widgets layer builds
/// the child there), then sizes itself to the child.
class RenderLayoutBuilderBox : public RenderBoxWithChild {
 public:
  void setCallback(std::function<void(const BoxConstraints&)> callback) { callback_ = std::move(callback); }
  /// Forces the callback to run at the next layout even with the same constraints.
  void markNeedsBuild() {
    needsBuild_ = true;
    markNeedsLayout();
  }
  void paint(PaintingContext& context, Offset offset) override {
    if (child_) context.paintChild(*child_, offset);
  }

 protected:
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override {
    return child_ && child_->hitTest(result, position);
  }
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override {
    return child_ ? child_->getDistanceToActualBaseline(b) : std::nullopt;
  }

 private:
  std::function<void(const BoxConstraints&)> callback_;
  std::optional<BoxConstraints> lastConstraints_;
  bool needsBuild_ = true;
};

/// Positions its child so the child's baseline sits `baseline` pixels from its top.
class RenderBaseline : public RenderShiftedBox {
 public:
  RenderBaseline(double baseline = 0, TextBaseline type = TextBaseline::alphabetic) : baseline_(baseline), type_(type) {}
  void setBaseline(double b);

 protected:
  void performLayout() override;

 private:
  double baseline_;
  TextBaseline type_;
};

}  // namespace tarvik::engine
