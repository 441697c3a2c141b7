#include "engine/gestures/velocity_tracker.hpp"

#include <cmath>
#include <vector>

namespace tarvik::engine {

Velocity Velocity::clampMagnitude(double min, double max) const {
  const double speed = pixelsPerSecond.distance();
  if (speed < min || speed == 0) return {};
  if (speed > max) return {pixelsPerSecond * (max / speed)};
  return *this;
}

void VelocityTracker::addPosition(std::chrono::microseconds time, Offset position) {
  index_ = (index_ + 1) % kHistory;
  samples_[index_] = {time, position};
  if (count_ < kHistory) ++count_;
}

Velocity VelocityTracker::getVelocity() const {
  if (count_ < 2) return {};
  constexpr double kHorizonMs = 100.0;
  constexpr double kAssumePointerStoppedMs = 40.0;
  const Sample& newest = samples_[index_];
  std::vector<double> t, x, y;
  Sample previous = newest;
  for (int n = 0; n < count_; ++n) {
    const Sample& s = samples_[(index_ - n + kHistory) % kHistory];
    const double age = double((newest.time - s.time).count()) / 1000.0;
    const double gap = std::abs(double((previous.time - s.time).count())) / 1000.0;
    previous = s;
    if (age > kHorizonMs || gap > kAssumePointerStoppedMs) break;
    t.push_back(-age / 1000.0);  // seconds before the newest sample
    x.push_back(s.position.dx);
    y.push_back(s.position.dy);
  }
  if (t.size() < 2) return {};
  const double n = double(t.size());
  double st = 0, sx = 0, sy = 0, stt = 0, stx = 0, sty = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    st += t[i];
    sx += x[i];
    sy += y[i];
    stt += t[i] * t[i];
    stx += t[i] * x[i];
    sty += t[i] * y[i];
  }
  const double denom = n * stt - st * st;
  if (std::abs(denom) < 1e-12) return {};
  return {{(n * stx - st * sx) / denom, (n * sty - st * sy) / denom}};
}

}  // namespace tarvik::engine
