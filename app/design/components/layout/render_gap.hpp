#pragma once

#include "engine/rendering/render_box.hpp"

#include <optional>

namespace tarvik::kit {

/// Empty space of a fixed length along the axis of the row or column it stands in
/// directly, or along its fallback axis when it stands in neither, and of a fixed
/// thickness across it; both within the incoming constraints.
///
/// A gap with no axis at all (no flex parent and no fallback) cannot know which way it
/// runs. It logs an error naming where it stands in the render tree, once, and lays out
/// at zero size, so one misplaced gap does not take the whole frame down.
class RenderGap final : public engine::RenderBox {
 public:
  RenderGap(double mainAxisExtent, double crossAxisExtent, std::optional<engine::Axis> fallbackDirection);

  double mainAxisExtent() const { return mainAxisExtent_; }
  double crossAxisExtent() const { return crossAxisExtent_; }
  std::optional<engine::Axis> fallbackDirection() const { return fallbackDirection_; }
  void setMainAxisExtent(double value);
  void setCrossAxisExtent(double value);
  void setFallbackDirection(std::optional<engine::Axis> value);

  /// The axis of the flex parent, else the fallback axis, else none.
  std::optional<engine::Axis> resolvedDirection() const;

 protected:
  void performLayout() override;
  engine::Size computeDryLayout(const engine::BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  std::optional<engine::Size> sizeFor(const engine::BoxConstraints& constraints) const;
  double intrinsicExtent(engine::Axis axis) const;

  double mainAxisExtent_;
  double crossAxisExtent_;
  std::optional<engine::Axis> fallbackDirection_;
  bool reportedMissingDirection_ = false;
};

}  // namespace tarvik::kit
