#pragma once

#include "engine/animation/simulation.hpp"

#include <memory>

namespace tarvik::engine {

/// The extent of a scroll position: where it is, how far it may go, and how much shows.
struct ScrollMetrics {
  double pixels = 0;
  double minScrollExtent = 0;
  double maxScrollExtent = 0;
  double viewportDimension = 0;
  bool outOfRange() const { return pixels < minScrollExtent || pixels > maxScrollExtent; }
  bool atEdge() const { return pixels == minScrollExtent || pixels == maxScrollExtent; }
  double extentBefore() const { return std::max(pixels - minScrollExtent, 0.0); }
  double extentAfter() const { return std::max(maxScrollExtent - pixels, 0.0); }
  bool operator==(const ScrollMetrics&) const = default;
};

/// How a scroll position responds to the user: how drags move it near and past its
/// edges, and what it does after a fling.
class ScrollPhysics {
 public:
  virtual ~ScrollPhysics() = default;
  /// Whether the user may scroll content that fits in its viewport.
  virtual bool alwaysScrollable() const { return false; }
  /// Whether the user may scroll at all.
  virtual bool allowUserScrolling() const { return true; }
  /// The part of a proposed move that the edges refuse (0: all of it is allowed).
  virtual double applyBoundaryConditions(const ScrollMetrics& m, double value) const = 0;
  /// How much of a drag delta moves the content (resistance past the edges).
  virtual double applyPhysicsToUserOffset(const ScrollMetrics& m, double offset) const {
    (void)m;
    return offset;
  }
  /// The motion after a fling or a release out of range; none: stay.
  virtual std::unique_ptr<Simulation> createBallisticSimulation(const ScrollMetrics& m, double velocity) const = 0;
};

/// Stops at the edges: the desktop default.
class ClampingScrollPhysics : public ScrollPhysics {
 public:
  double applyBoundaryConditions(const ScrollMetrics& m, double value) const override;
  std::unique_ptr<Simulation> createBallisticSimulation(const ScrollMetrics& m, double velocity) const override;
};

/// Lets drags pass the edges with growing resistance and springs back on release.
class BouncingScrollPhysics : public ScrollPhysics {
 public:
  double applyBoundaryConditions(const ScrollMetrics& m, double value) const override {
    (void)m;
    (void)value;
    return 0;
  }
  double applyPhysicsToUserOffset(const ScrollMetrics& m, double offset) const override;
  std::unique_ptr<Simulation> createBallisticSimulation(const ScrollMetrics& m, double velocity) const override;
};

/// Clamping physics that also scrolls content shorter than its viewport (no movement
/// but still a scroll position to drag).
class AlwaysScrollableScrollPhysics final : public ClampingScrollPhysics {
 public:
  bool alwaysScrollable() const override { return true; }
};

/// No user scrolling; the controller can still move the position.
class NeverScrollableScrollPhysics final : public ClampingScrollPhysics {
 public:
  bool allowUserScrolling() const override { return false; }
};

/// A motion slowing under friction from `position` at `velocity` (pixels per second),
/// stopping between the given bounds.
class FrictionSimulation final : public Simulation {
 public:
  FrictionSimulation(double drag, double position, double velocity, double minX, double maxX);
  double x(double time) const override;
  double dx(double time) const override;
  bool isDone(double time) const override;

 private:
  double drag_, position_, velocity_, minX_, maxX_;
};

}  // namespace tarvik::engine
