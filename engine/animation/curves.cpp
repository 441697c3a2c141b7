#include "engine/animation/curves.hpp"

#include "platform/base/errors.hpp"

#include <cmath>

namespace tarvik::engine {

double Curve::transform(double t) const {
  if (!(t > 0.0)) return 0.0;  // also NaN
  if (t >= 1.0) return 1.0;
  return transformInternal(t);
}

double Cubic::transformInternal(double t) const {
  auto bezier = [](double p1, double p2, double s) {
    const double u = 1.0 - s;
    return 3.0 * u * u * s * p1 + 3.0 * u * s * s * p2 + s * s * s;
  };
  double lo = 0.0, hi = 1.0, s = 0.5;
  for (int round = 0; round < 52; ++round) {
    s = (lo + hi) / 2.0;
    if (t <= bezier(a_, c_, s)) {
      hi = s;
    } else {
      lo = s;
    }
  }
  return bezier(b_, d_, s);
}

Interval::Interval(double begin, double end, CurveRef curve) : begin_(begin), end_(end), curve_(std::move(curve)) {
  if (!(begin >= 0 && begin <= end && end <= 1)) {
    throw platform::ArgumentError("begin", "an interval needs 0 <= begin <= end <= 1");
  }
}

double Interval::transformInternal(double t) const {
  if (t <= begin_) return 0.0;
  if (t >= end_) return 1.0;
  const double local = (t - begin_) / (end_ - begin_);
  return curve_ ? curve_->transform(local) : local;
}

namespace {
class Linear final : public Curve {
 protected:
  double transformInternal(double t) const override { return t; }
};
class Decelerate final : public Curve {
 protected:
  double transformInternal(double t) const override {
    const double u = 1.0 - t;
    return 1.0 - u * u;
  }
};
CurveRef cubic(double a, double b, double c, double d) { return std::make_shared<const Cubic>(a, b, c, d); }
}  // namespace

const CurveRef Curves::linear = std::make_shared<const Linear>();
const CurveRef Curves::decelerate = std::make_shared<const Decelerate>();
const CurveRef Curves::ease = cubic(0.25, 0.1, 0.25, 1.0);
const CurveRef Curves::easeIn = cubic(0.42, 0.0, 1.0, 1.0);
const CurveRef Curves::easeOut = cubic(0.0, 0.0, 0.58, 1.0);
const CurveRef Curves::easeInOut = cubic(0.42, 0.0, 0.58, 1.0);
const CurveRef Curves::easeInCubic = cubic(0.55, 0.055, 0.675, 0.19);
const CurveRef Curves::easeOutCubic = cubic(0.215, 0.61, 0.355, 1.0);
const CurveRef Curves::easeInOutCubic = cubic(0.645, 0.045, 0.355, 1.0);
const CurveRef Curves::easeInBack = cubic(0.6, -0.28, 0.735, 0.045);
const CurveRef Curves::easeOutBack = cubic(0.175, 0.885, 0.32, 1.275);
const CurveRef Curves::easeInOutBack = cubic(0.68, -0.55, 0.265, 1.55);
const CurveRef Curves::fastOutSlowIn = cubic(0.4, 0.0, 0.2, 1.0);

}  // namespace tarvik::engine
