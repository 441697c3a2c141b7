#pragma once

#include <memory>

namespace tarvik::engine {

/// A mapping of the unit interval onto itself (0 to 0 and 1 to 1) that shapes how an
/// animation moves.
class Curve {
 public:
  virtual ~Curve() = default;
  /// The curve's value at `t`; inputs outside 0..1 give the end values.
  double transform(double t) const;

 protected:
  virtual double transformInternal(double t) const = 0;
};

using CurveRef = std::shared_ptr<const Curve>;

/// A cubic Bézier curve from (0, 0) to (1, 1) with the inner control points (a, b) and
/// (c, d). The curve's parameter is found by bisection, so values are exact to double
/// precision.
class Cubic final : public Curve {
 public:
  constexpr Cubic(double a, double b, double c, double d) : a_(a), b_(b), c_(c), d_(d) {}
  double a() const { return a_; }
  double b() const { return b_; }
  double c() const { return c_; }
  double d() const { return d_; }

 protected:
  double transformInternal(double t) const override;

 private:
  double a_, b_, c_, d_;
};

/// 0 before `begin`, 1 after `end`, and `curve` stretched over the interval between.
class Interval final : public Curve {
 public:
  Interval(double begin, double end, CurveRef curve = nullptr);

 protected:
  double transformInternal(double t) const override;

 private:
  double begin_, end_;
  CurveRef curve_;
};

/// 0 until `threshold`, then 1.
class Threshold final : public Curve {
 public:
  explicit Threshold(double threshold) : threshold_(threshold) {}

 protected:
  double transformInternal(double t) const override { return t < threshold_ ? 0.0 : 1.0; }

 private:
  double threshold_;
};

/// A curve mirrored in time and value: 1 − curve(1 − t) (an ease-in becomes an ease-out).
class FlippedCurve final : public Curve {
 public:
  explicit FlippedCurve(CurveRef curve) : curve_(std::move(curve)) {}

 protected:
  double transformInternal(double t) const override { return 1.0 - curve_->transform(1.0 - t); }

 private:
  CurveRef curve_;
};

/// The common curves.
struct Curves {
  static const CurveRef linear;
  static const CurveRef decelerate;
  static const CurveRef ease;
  static const CurveRef easeIn;
  static const CurveRef easeOut;
  static const CurveRef easeInOut;
  static const CurveRef easeInCubic;
  static const CurveRef easeOutCubic;
  static const CurveRef easeInOutCubic;
  static const CurveRef easeInBack;
  static const CurveRef easeOutBack;
  static const CurveRef easeInOutBack;
  static const CurveRef fastOutSlowIn;
};

}  // namespace tarvik::engine
