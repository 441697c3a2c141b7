#include "app/design/components/kuvo_arc_tween.hpp"

#include "platform/base/errors.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace tarvik::kit {

namespace kuvo_arc_tween_detail {

double signOf(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

}  // namespace kuvo_arc_tween_detail

using engine::Offset;
using engine::Rect;

void KuvoPointArcTween::setBegin(std::optional<Offset> begin) {
  if (begin == begin_) return;
  begin_ = begin;
  dirty_ = true;
}

void KuvoPointArcTween::setEnd(std::optional<Offset> end) {
  if (end == end_) return;
  end_ = end;
  dirty_ = true;
}

void KuvoPointArcTween::initialize() const {
  using kuvo_arc_tween_detail::signOf;
  if (!begin_ || !end_) throw platform::StateError("TWEEN_INCOMPLETE", "a point arc tween needs a begin and an end");
  const Offset a = *begin_;
  const Offset b = *end_;
  const Offset d = b - a;
  const double dx = std::abs(d.dx);
  const double dy = std::abs(d.dy);
  const double dist = d.distance();
  const Offset corner{b.dx, a.dy};
  beginAngle_.reset();
  endAngle_.reset();
  center_ = {};
  radius_ = 0;
  if (dx > 2 && dy > 2) {
    constexpr double pi = std::numbers::pi;
    if (dx >= dy) {
      radius_ = dist * dist / (corner - b).distance() / 2;
      center_ = {a.dx, a.dy + signOf(b.dy - a.dy) * radius_};
      const double sweep = 2 * std::asin(dist / (2 * radius_));
      if (a.dy >= b.dy) {
        beginAngle_ = pi / 2;
        endAngle_ = pi / 2 + sweep * signOf(a.dx - b.dx);
      } else {
        beginAngle_ = -pi / 2;
        endAngle_ = -pi / 2 + sweep * signOf(b.dx - a.dx);
      }
    } else {
      radius_ = dist * dist / (corner - a).distance() / 2;
      center_ = {b.dx + signOf(a.dx - b.dx) * radius_, b.dy};
      const double sweep = 2 * std::asin(dist / (2 * radius_));
      if (a.dx >= b.dx) {
        beginAngle_ = pi + sweep * signOf(b.dy - a.dy);
        endAngle_ = pi;
      } else {
        beginAngle_ = sweep * signOf(a.dy - b.dy);
        endAngle_ = 0.0;
      }
    }
  }
  dirty_ = false;
}

Offset KuvoPointArcTween::lerp(double t) const {
  if (dirty_) initialize();
  if (t == 0.0) return *begin_;
  if (t == 1.0) return *end_;
  if (!beginAngle_ || !endAngle_) return Offset::lerp(*begin_, *end_, t);
  const double angle = *beginAngle_ + (*endAngle_ - *beginAngle_) * t;
  return center_ + Offset{std::cos(angle) * radius_, std::sin(angle) * radius_};
}

Offset KuvoPointArcTween::center() const {
  if (dirty_) initialize();
  return center_;
}

double KuvoPointArcTween::radius() const {
  if (dirty_) initialize();
  return radius_;
}

std::optional<double> KuvoPointArcTween::beginAngle() const {
  if (dirty_) initialize();
  return beginAngle_;
}

std::optional<double> KuvoPointArcTween::endAngle() const {
  if (dirty_) initialize();
  return endAngle_;
}

void KuvoRectArcTween::setBegin(std::optional<Rect> begin) {
  if (begin == begin_) return;
  begin_ = begin;
  dirty_ = true;
}

void KuvoRectArcTween::setEnd(std::optional<Rect> end) {
  if (end == end_) return;
  end_ = end;
  dirty_ = true;
}

void KuvoRectArcTween::initialize() const {
  if (!begin_ || !end_) throw platform::StateError("TWEEN_INCOMPLETE", "a rectangle arc tween needs a begin and an end");
  using Corner = Offset (Rect::*)() const;
  // Fixed order; on equal support the earlier diagonal wins.
  static constexpr std::array<std::pair<Corner, Corner>, 4> diagonals{{
      {&Rect::topLeft, &Rect::bottomRight},
      {&Rect::bottomRight, &Rect::topLeft},
      {&Rect::topRight, &Rect::bottomLeft},
      {&Rect::bottomLeft, &Rect::topRight},
  }};
  const Offset motion = end_->center() - begin_->center();
  std::size_t best = 0;
  double bestSupport = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < diagonals.size(); ++i) {
    const Offset along = ((*begin_).*diagonals[i].second)() - ((*begin_).*diagonals[i].first)();
    const double length = along.distance();
    // A rectangle without extent has no direction to project on.
    const double support = length > 0 ? (motion.dx * along.dx + motion.dy * along.dy) / length
                                      : -std::numeric_limits<double>::infinity();
    if (support > bestSupport) {
      bestSupport = support;
      best = i;
    }
  }
  const auto [first, second] = diagonals[best];
  beginArc_ = KuvoPointArcTween(((*begin_).*first)(), ((*end_).*first)());
  endArc_ = KuvoPointArcTween(((*begin_).*second)(), ((*end_).*second)());
  dirty_ = false;
}

Rect KuvoRectArcTween::lerp(double t) const {
  if (dirty_) initialize();
  if (t == 0.0) return *begin_;
  if (t == 1.0) return *end_;
  return Rect::fromPoints(beginArc_.lerp(t), endArc_.lerp(t));
}

const KuvoPointArcTween& KuvoRectArcTween::beginArc() const {
  if (dirty_) initialize();
  return beginArc_;
}

const KuvoPointArcTween& KuvoRectArcTween::endArc() const {
  if (dirty_) initialize();
  return endArc_;
}

}  // namespace tarvik::kit
