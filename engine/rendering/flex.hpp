#pragma once

#include "engine/rendering/render_box.hpp"

namespace tarvik::engine {

enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class MainAxisSize { min, max };
enum class CrossAxisAlignment { start, end, center, stretch, baseline };
/// Whether a flexible child must fill its share (`tight`) or may be smaller (`loose`).
enum class FlexFit { tight, loose };

struct FlexParentData : BoxParentData {
  int flex = 0;
  FlexFit fit = FlexFit::tight;
};

/// Lays children out in a row or column: fixed children first, then flexible children
/// share the remaining space by their flex factors; `spacing` goes between children.
class RenderFlex : public RenderBoxWithChildren {
 public:
  struct Config {
    Axis direction = Axis::horizontal;
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    TextDirection textDirection = TextDirection::ltr;
    VerticalDirection verticalDirection = VerticalDirection::down;
    TextBaseline textBaseline = TextBaseline::alphabetic;
    double spacing = 0;
    Clip clipBehavior = Clip::none;
    bool operator==(const Config&) const = default;
  };
  RenderFlex() = default;
  explicit RenderFlex(Config config) : config_(config) {}
  const Config& config() const { return config_; }
  void setConfig(const Config& c);
  Axis direction() const { return config_.direction; }
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, Offset offset) override;
  /// How far children overflow the box along the main axis (0 when they fit).
  double overflow() const { return overflow_; }

 protected:
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  Size computeDryLayout(const BoxConstraints& c) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override {
    return defaultHitTestChildren(result, position);
  }

 private:
  struct Sizes {
    double mainSize = 0;
    double crossSize = 0;
    double allocatedSize = 0;
    double maxBaselineDistance = 0;
  };
  Sizes computeSizes(const BoxConstraints& c, bool dry);
  double intrinsicSize(Axis sizingDirection, double extent, int kind);
  Config config_;
  double overflow_ = 0;
  std::shared_ptr<ClipRectLayer> clipLayer_;
};

}  // namespace tarvik::engine
