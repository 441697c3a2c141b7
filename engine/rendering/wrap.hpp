#pragma once

#include "engine/rendering/render_box.hpp"

namespace tarvik::engine {

enum class WrapAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class WrapCrossAlignment { start, end, center };

/// Lays children out in runs: along the main axis until a run is full, then a new run.
class RenderWrap : public RenderBoxWithChildren {
 public:
  struct Config {
    Axis direction = Axis::horizontal;
    WrapAlignment alignment = WrapAlignment::start;
    double spacing = 0;
    WrapAlignment runAlignment = WrapAlignment::start;
    double runSpacing = 0;
    WrapCrossAlignment crossAxisAlignment = WrapCrossAlignment::start;
    TextDirection textDirection = TextDirection::ltr;
    VerticalDirection verticalDirection = VerticalDirection::down;
    Clip clipBehavior = Clip::none;
    bool operator==(const Config&) const = default;
  };
  RenderWrap() = default;
  explicit RenderWrap(Config config) : config_(config) {}
  void setConfig(const Config& c);
  void paint(PaintingContext& context, Offset offset) override;
  /// Child count of each run after layout.
  const std::vector<int>& runLengths() const { return runLengths_; }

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

 private:
  struct Run {
    double main = 0;
    double cross = 0;
    std::vector<RenderBox*> children;
    std::vector<Size> sizes;
  };
  std::vector<Run> computeRuns(const BoxConstraints& c, bool dry, double& mainSize, double& crossSize);
  Config config_;
  std::vector<int> runLengths_;
  bool overflow_ = false;
};

/// The placement of children decided by a delegate with full control.
class MultiChildLayoutDelegate {
 public:
  virtual ~MultiChildLayoutDelegate() = default;
  virtual Size getSize(const BoxConstraints& constraints) const { return constraints.biggest(); }
  /// Lays out and positions the children with `layoutChild` and `positionChild`.
  virtual void performLayout(Size size) = 0;
  virtual bool shouldRelayout(const MultiChildLayoutDelegate& oldDelegate) const = 0;

  bool hasChild(const std::string& id) const;
  Size layoutChild(const std::string& id, const BoxConstraints& constraints);
  void positionChild(const std::string& id, Offset offset);

 private:
  friend class RenderCustomMultiChildLayoutBox;
  std::map<std::string, RenderBox*>* children_ = nullptr;
};

struct MultiChildLayoutParentData : BoxParentData {
  std::string id;
};

class RenderCustomMultiChildLayoutBox : public RenderBoxWithChildren {
 public:
  explicit RenderCustomMultiChildLayoutBox(std::shared_ptr<MultiChildLayoutDelegate> delegate)
      : delegate_(std::move(delegate)) {}
  void setDelegate(std::shared_ptr<MultiChildLayoutDelegate> d);
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, Offset offset) override { defaultPaint(context, offset); }

 protected:
  Size computeDryLayout(const BoxConstraints& c) override { return c.constrain(delegate_->getSize(c)); }
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override {
    return defaultHitTestChildren(result, position);
  }

 private:
  std::shared_ptr<MultiChildLayoutDelegate> delegate_;
};

}  // namespace tarvik::engine
