#pragma once

#include "engine/foundation/geometry.hpp"

#include <array>
#include <chrono>

namespace tarvik::engine {

/// Logical pixels per second.
struct Velocity {
  Offset pixelsPerSecond{};
  bool operator==(const Velocity&) const = default;
  /// This velocity with its speed limited to [min, max] (a speed below `min` becomes 0).
  Velocity clampMagnitude(double min, double max) const;
};

/// Estimates a pointer's velocity from its recent positions: a least-squares line
/// through the samples of the last 100 ms. Samples older than 40 ms before the newest
/// one count only when the pointer did not stop in between.
class VelocityTracker {
 public:
  void addPosition(std::chrono::microseconds time, Offset position);
  /// The estimate; zero with fewer than two samples.
  Velocity getVelocity() const;

 private:
  struct Sample {
    std::chrono::microseconds time{0};
    Offset position{};
  };
  static constexpr int kHistory = 20;
  std::array<Sample, kHistory> samples_{};
  int index_ = -1;
  int count_ = 0;
};

}  // namespace tarvik::engine
