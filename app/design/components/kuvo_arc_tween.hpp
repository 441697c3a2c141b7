#pragma once

#include "engine/animation/animation.hpp"
#include "engine/foundation/geometry.hpp"

#include <optional>

namespace tarvik::kit {

/// Moves a point along a quarter-circle-like arc instead of a straight line, the way
/// shared elements fly between routes. A move of 2 logical pixels or less on either axis
/// runs straight. The arc is computed on the first evaluation after `begin` or `end`
/// changed; setting either to an equal value keeps it.
class KuvoPointArcTween final : public engine::Animatable<engine::Offset> {
 public:
  KuvoPointArcTween() = default;
  KuvoPointArcTween(std::optional<engine::Offset> begin, std::optional<engine::Offset> end)
      : begin_(begin), end_(end) {}

  const std::optional<engine::Offset>& begin() const { return begin_; }
  const std::optional<engine::Offset>& end() const { return end_; }
  void setBegin(std::optional<engine::Offset> begin);
  void setEnd(std::optional<engine::Offset> end);

  /// The point at `t`: exactly `begin` at 0 and `end` at 1. StateError TWEEN_INCOMPLETE
  /// while either end is unset.
  engine::Offset lerp(double t) const;
  engine::Offset transform(double t) const override { return lerp(t); }

  // The derived arc (valid after an evaluation); the angles are absent for a straight move.
  engine::Offset center() const;
  double radius() const;
  std::optional<double> beginAngle() const;
  std::optional<double> endAngle() const;

 private:
  void initialize() const;
  std::optional<engine::Offset> begin_;
  std::optional<engine::Offset> end_;
  mutable bool dirty_ = true;
  mutable engine::Offset center_{};
  mutable double radius_ = 0;
  mutable std::optional<double> beginAngle_;
  mutable std::optional<double> endAngle_;
};

/// Moves a rectangle so that its corners travel on arcs: the two corners of the
/// diagonal that points most along the motion each follow a `KuvoPointArcTween`, and
/// the rectangle at `t` is the one they span.
class KuvoRectArcTween final : public engine::Animatable<engine::Rect> {
 public:
  KuvoRectArcTween() = default;
  KuvoRectArcTween(std::optional<engine::Rect> begin, std::optional<engine::Rect> end) : begin_(begin), end_(end) {}

  const std::optional<engine::Rect>& begin() const { return begin_; }
  const std::optional<engine::Rect>& end() const { return end_; }
  void setBegin(std::optional<engine::Rect> begin);
  void setEnd(std::optional<engine::Rect> end);

  /// The rectangle at `t`: exactly `begin` at 0 and `end` at 1. StateError
  /// TWEEN_INCOMPLETE while either end is unset.
  engine::Rect lerp(double t) const;
  engine::Rect transform(double t) const override { return lerp(t); }

  /// The arcs of the chosen diagonal's corners (made on the first evaluation).
  const KuvoPointArcTween& beginArc() const;
  const KuvoPointArcTween& endArc() const;

 private:
  void initialize() const;
  std::optional<engine::Rect> begin_;
  std::optional<engine::Rect> end_;
  mutable bool dirty_ = true;
  mutable KuvoPointArcTween beginArc_;
  mutable KuvoPointArcTween endArc_;
};

}  // namespace tarvik::kit
