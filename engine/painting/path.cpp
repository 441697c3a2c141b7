#include "engine/painting/path.hpp"

#include <cmath>
#include <numbers>

namespace tarvik::engine {

namespace {

const std::vector<Path::Verb> kNoVerbs;
const std::vector<Offset> kNoPoints;

Offset quadAt(const Offset* p, double t) {
  const double u = 1 - t;
  return p[0] * (u * u) + p[1] * (2 * u * t) + p[2] * (t * t);
}
Offset cubicAt(const Offset* p, double t) {
  const double u = 1 - t;
  return p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) + p[3] * (t * t * t);
}
Offset segmentAt(Path::Verb v, const Offset* p, double t) {
  switch (v) {
    case Path::Verb::quad: return quadAt(p, t);
    case Path::Verb::cubic: return cubicAt(p, t);
    default: return Offset::lerp(p[0], p[1], t);
  }
}
Offset segmentDerivative(Path::Verb v, const Offset* p, double t) {
  const double u = 1 - t;
  switch (v) {
    case Path::Verb::quad: return (p[1] - p[0]) * (2 * u) + (p[2] - p[1]) * (2 * t);
    case Path::Verb::cubic:
      return (p[1] - p[0]) * (3 * u * u) + (p[2] - p[1]) * (6 * u * t) + (p[3] - p[2]) * (3 * t * t);
    default: return p[1] - p[0];
  }
}

// Splits a curve at t, returning the control points of the part [t0, t1].
void subCurve(Path::Verb v, const Offset* p, double t0, double t1, Offset* out) {
  auto splitCubic = [](const Offset* c, double t, Offset* left, Offset* right) {
    const Offset ab = Offset::lerp(c[0], c[1], t), bc = Offset::lerp(c[1], c[2], t), cd = Offset::lerp(c[2], c[3], t);
    const Offset abc = Offset::lerp(ab, bc, t), bcd = Offset::lerp(bc, cd, t);
    const Offset m = Offset::lerp(abc, bcd, t);
    if (left) { left[0] = c[0]; left[1] = ab; left[2] = abc; left[3] = m; }
    if (right) { right[0] = m; right[1] = bcd; right[2] = cd; right[3] = c[3]; }
  };
  Offset c[4];
  if (v == Path::Verb::quad) {
    // Raise to a cubic.
    c[0] = p[0];
    c[1] = p[0] + (p[1] - p[0]) * (2.0 / 3);
    c[2] = p[2] + (p[1] - p[2]) * (2.0 / 3);
    c[3] = p[2];
  } else if (v == Path::Verb::cubic) {
    for (int i = 0; i < 4; ++i) c[i] = p[i];
  } else {
    out[0] = Offset::lerp(p[0], p[1], t0);
    out[1] = Offset::lerp(p[0], p[1], t1);
    return;
  }
  Offset right[4];
  splitCubic(c, t0, nullptr, right);
  const double t = t0 >= 1 ? 1 : (t1 - t0) / (1 - t0);
  splitCubic(right, t, out, nullptr);
}

}  // namespace

Path::Data& Path::mutableData() {
  if (!data_) {
    data_ = std::make_shared<Data>();
  } else if (data_.use_count() > 1) {
    data_ = std::make_shared<Data>(*data_);
  }
  return *data_;
}

const std::vector<Path::Verb>& Path::verbs() const { return data_ ? data_->verbs : kNoVerbs; }
const std::vector<Offset>& Path::points() const { return data_ ? data_->points : kNoPoints; }

bool Path::operator==(const Path& other) const {
  if (data_ == other.data_) return fillType_ == other.fillType_;
  return fillType_ == other.fillType_ && verbs() == other.verbs() && points() == other.points();
}

std::optional<Offset> Path::currentPoint() const {
  if (points().empty()) return std::nullopt;
  if (!verbs().empty() && verbs().back() == Verb::close) return start_;
  return points().back();
}

void Path::ensureStarted() {
  if (verbs().empty() || verbs().back() == Verb::close) {
    const Offset p = verbs().empty() ? Offset{} : start_;
    moveTo(p.dx, p.dy);
  }
}

void Path::moveTo(double x, double y) {
  auto& d = mutableData();
  d.verbs.push_back(Verb::move);
  d.points.push_back({x, y});
  start_ = {x, y};
}

void Path::relativeMoveTo(double dx, double dy) {
  const Offset c = currentPoint().value_or(Offset{});
  moveTo(c.dx + dx, c.dy + dy);
}

void Path::lineTo(double x, double y) {
  ensureStarted();
  auto& d = mutableData();
  d.verbs.push_back(Verb::line);
  d.points.push_back({x, y});
}

void Path::relativeLineTo(double dx, double dy) {
  const Offset c = currentPoint().value_or(Offset{});
  lineTo(c.dx + dx, c.dy + dy);
}

void Path::quadraticBezierTo(double x1, double y1, double x2, double y2) {
  ensureStarted();
  auto& d = mutableData();
  d.verbs.push_back(Verb::quad);
  d.points.push_back({x1, y1});
  d.points.push_back({x2, y2});
}

void Path::cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  ensureStarted();
  auto& d = mutableData();
  d.verbs.push_back(Verb::cubic);
  d.points.push_back({x1, y1});
  d.points.push_back({x2, y2});
  d.points.push_back({x3, y3});
}

void Path::arcTo(const Rect& rect, double startAngle, double sweepAngle, bool forceMoveTo) {
  const Offset c = rect.center();
  const double rx = rect.width() / 2, ry = rect.height() / 2;
  auto pointAt = [&](double a) { return Offset{c.dx + rx * std::cos(a), c.dy + ry * std::sin(a)}; };
  const Offset start = pointAt(startAngle);
  if (forceMoveTo || verbs().empty() || verbs().back() == Verb::close) {
    moveTo(start.dx, start.dy);
  } else {
    lineTo(start.dx, start.dy);
  }
  if (sweepAngle == 0) return;
  const int n = std::max(1, int(std::ceil(std::abs(sweepAngle) / (std::numbers::pi / 2) - 1e-9)));
  const double step = sweepAngle / n;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = startAngle;
  for (int i = 0; i < n; ++i) {
    const double b = a + step;
    const Offset p0 = pointAt(a), p3 = pointAt(b);
    const Offset d0{-rx * std::sin(a), ry * std::cos(a)};
    const Offset d1{-rx * std::sin(b), ry * std::cos(b)};
    const Offset p1 = p0 + d0 * k, p2 = p3 - d1 * k;
    cubicTo(p1.dx, p1.dy, p2.dx, p2.dy, p3.dx, p3.dy);
    a = b;
  }
}

void Path::addRect(const Rect& r) {
  moveTo(r.left, r.top);
  lineTo(r.right, r.top);
  lineTo(r.right, r.bottom);
  lineTo(r.left, r.bottom);
  close();
}

void Path::addRRect(const RRect& input) {
  const RRect r = input.scaleRadii();
  if (r.isRect()) {
    addRect(r.rect);
    return;
  }
  const Rect& b = r.rect;
  constexpr double pi = std::numbers::pi;
  moveTo(b.left + r.topLeft.x, b.top);
  lineTo(b.right - r.topRight.x, b.top);
  if (!r.topRight.isZero())
    arcTo(Rect::fromLTWH(b.right - 2 * r.topRight.x, b.top, 2 * r.topRight.x, 2 * r.topRight.y), -pi / 2, pi / 2, false);
  lineTo(b.right, b.bottom - r.bottomRight.y);
  if (!r.bottomRight.isZero())
    arcTo(Rect::fromLTWH(b.right - 2 * r.bottomRight.x, b.bottom - 2 * r.bottomRight.y, 2 * r.bottomRight.x,
                         2 * r.bottomRight.y),
          0, pi / 2, false);
  lineTo(b.left + r.bottomLeft.x, b.bottom);
  if (!r.bottomLeft.isZero())
    arcTo(Rect::fromLTWH(b.left, b.bottom - 2 * r.bottomLeft.y, 2 * r.bottomLeft.x, 2 * r.bottomLeft.y), pi / 2,
          pi / 2, false);
  lineTo(b.left, b.top + r.topLeft.y);
  if (!r.topLeft.isZero())
    arcTo(Rect::fromLTWH(b.left, b.top, 2 * r.topLeft.x, 2 * r.topLeft.y), pi, pi / 2, false);
  close();
}

void Path::addOval(const Rect& r) {
  arcTo(r, 0, 2 * std::numbers::pi, true);
  close();
}

void Path::addPolygon(const std::vector<Offset>& pts, bool closeIt) {
  if (pts.empty()) return;
  moveTo(pts[0].dx, pts[0].dy);
  for (std::size_t i = 1; i < pts.size(); ++i) lineTo(pts[i].dx, pts[i].dy);
  if (closeIt) close();
}

void Path::addPath(const Path& other, Offset offset) {
  const Path shifted = other.shift(offset);
  auto& d = mutableData();
  d.verbs.insert(d.verbs.end(), shifted.verbs().begin(), shifted.verbs().end());
  d.points.insert(d.points.end(), shifted.points().begin(), shifted.points().end());
  if (auto p = shifted.currentPoint()) start_ = shifted.start_;
}

void Path::close() {
  if (verbs().empty() || verbs().back() == Verb::close) return;
  mutableData().verbs.push_back(Verb::close);
}

void Path::reset() {
  data_.reset();
  start_ = {};
}

Rect Path::getBounds() const {
  if (points().empty()) return {};
  double l = kInfinity, t = kInfinity, r = -kInfinity, b = -kInfinity;
  for (auto& c : flatten(0.25)) {
    for (auto& p : c) {
      l = std::min(l, p.dx);
      t = std::min(t, p.dy);
      r = std::max(r, p.dx);
      b = std::max(b, p.dy);
    }
  }
  return Rect::fromLTRB(l, t, r, b);
}

Path Path::shift(Offset o) const {
  Path p = *this;
  if (!data_ || (o.dx == 0 && o.dy == 0)) return p;
  auto& d = p.mutableData();
  for (auto& pt : d.points) pt += o;
  p.start_ = start_ + o;
  return p;
}

Path Path::transform(const Matrix4& m) const {
  Path p = *this;
  if (!data_) return p;
  auto& d = p.mutableData();
  for (auto& pt : d.points) pt = m.transformPoint(pt);
  p.start_ = m.transformPoint(start_);
  return p;
}

std::vector<std::vector<Offset>> Path::flatten(double tolerance) const {
  std::vector<std::vector<Offset>> out;
  const auto& vs = verbs();
  const auto& ps = points();
  std::size_t pi = 0;
  Offset current, start;
  for (Verb v : vs) {
    switch (v) {
      case Verb::move:
        current = start = ps[pi++];
        out.push_back({current});
        break;
      case Verb::line:
        current = ps[pi++];
        out.back().push_back(current);
        break;
      case Verb::quad:
      case Verb::cubic: {
        Offset c[4] = {current, ps[pi], ps[pi + 1], v == Verb::cubic ? ps[pi + 2] : Offset{}};
        pi += v == Verb::cubic ? 3 : 2;
        double hull = 0;
        const int count = v == Verb::cubic ? 4 : 3;
        for (int i = 1; i < count; ++i) hull += (c[i] - c[i - 1]).distance();
        const int n = std::clamp(int(std::ceil(std::sqrt(hull / std::max(tolerance, 1e-3)))), 1, 256);
        for (int i = 1; i <= n; ++i) out.back().push_back(segmentAt(v, c, double(i) / n));
        current = c[count - 1];
        break;
      }
      case Verb::close:
        if (!out.empty() && !out.back().empty() && !(out.back().back() == start)) out.back().push_back(start);
        current = start;
        break;
    }
  }
  return out;
}

bool Path::contains(Offset point) const {
  int winding = 0;
  int crossings = 0;
  for (auto& contour : flatten(0.1)) {
    if (contour.size() < 2) continue;
    for (std::size_t i = 0; i < contour.size(); ++i) {
      const Offset a = contour[i];
      const Offset b = contour[(i + 1) % contour.size()];
      if ((a.dy <= point.dy) != (b.dy <= point.dy)) {
        const double x = a.dx + (point.dy - a.dy) / (b.dy - a.dy) * (b.dx - a.dx);
        if (x > point.dx) {
          ++crossings;
          winding += b.dy > a.dy ? 1 : -1;
        }
      }
    }
  }
  return fillType_ == PathFillType::evenOdd ? (crossings % 2) == 1 : winding != 0;
}

// --- measuring ---

PathMetrics::PathMetrics(const Path& path, bool forceClosed) {
  const auto& vs = path.verbs();
  const auto& ps = path.points();
  std::size_t pi = 0;
  Offset current, start;
  PathMetric metric;
  int index = 0;
  auto finish = [&](bool closed) {
    if (forceClosed && !closed && !metric.segments_.empty() && !(current == start)) {
      PathMetric::Segment s{Path::Verb::line, {current, start}, metric.length_, (start - current).distance(), {}};
      metric.length_ += s.length;
      metric.segments_.push_back(std::move(s));
      closed = true;
    }
    if (!metric.segments_.empty()) {
      metric.closed_ = closed || forceClosed;
      metric.index_ = index++;
      contours_.push_back(std::move(metric));
    }
    metric = PathMetric();
  };
  auto add = [&](Path::Verb v, const Offset* p) {
    PathMetric::Segment s{v, {}, metric.length_, 0, {}};
    const int count = v == Path::Verb::cubic ? 4 : v == Path::Verb::quad ? 3 : 2;
    for (int i = 0; i < count; ++i) s.p[i] = p[i];
    if (v == Path::Verb::line) {
      s.length = (p[1] - p[0]).distance();
    } else {
      constexpr int kSteps = 32;
      Offset prev = p[0];
      s.table.push_back({0, 0});
      double acc = 0;
      for (int i = 1; i <= kSteps; ++i) {
        const double t = double(i) / kSteps;
        const Offset q = segmentAt(v, s.p, t);
        acc += (q - prev).distance();
        s.table.push_back({t, acc});
        prev = q;
      }
      s.length = acc;
    }
    if (s.length <= 0) return;
    metric.length_ += s.length;
    metric.segments_.push_back(std::move(s));
  };
  for (auto v : vs) {
    switch (v) {
      case Path::Verb::move:
        finish(false);
        current = start = ps[pi++];
        break;
      case Path::Verb::line: {
        Offset p[2] = {current, ps[pi++]};
        add(v, p);
        current = p[1];
        break;
      }
      case Path::Verb::quad: {
        Offset p[3] = {current, ps[pi], ps[pi + 1]};
        pi += 2;
        add(v, p);
        current = p[2];
        break;
      }
      case Path::Verb::cubic: {
        Offset p[4] = {current, ps[pi], ps[pi + 1], ps[pi + 2]};
        pi += 3;
        add(v, p);
        current = p[3];
        break;
      }
      case Path::Verb::close: {
        if (!(current == start)) {
          Offset p[2] = {current, start};
          add(Path::Verb::line, p);
        }
        current = start;
        finish(true);
        break;
      }
    }
  }
  finish(false);
}

double PathMetric::tForDistance(const Segment& s, double d) const {
  if (s.verb == Path::Verb::line || s.table.empty()) return s.length > 0 ? std::clamp(d / s.length, 0.0, 1.0) : 0;
  for (std::size_t i = 1; i < s.table.size(); ++i) {
    if (s.table[i].second >= d) {
      const auto [t0, l0] = s.table[i - 1];
      const auto [t1, l1] = s.table[i];
      const double f = l1 > l0 ? (d - l0) / (l1 - l0) : 0;
      return t0 + (t1 - t0) * f;
    }
  }
  return 1;
}

std::optional<Tangent> PathMetric::getTangentForOffset(double distance) const {
  if (segments_.empty() || distance < 0 || distance > length_) return std::nullopt;
  for (const auto& s : segments_) {
    if (distance <= s.startLength + s.length || &s == &segments_.back()) {
      const double t = tForDistance(s, distance - s.startLength);
      Offset dir = segmentDerivative(s.verb, s.p, t);
      const double len = dir.distance();
      if (len > 0) dir = dir / len;
      return Tangent{segmentAt(s.verb, s.p, t), dir};
    }
  }
  return std::nullopt;
}

Path PathMetric::extractPath(double start, double end, bool startWithMoveTo) const {
  Path out;
  start = std::max(0.0, start);
  end = std::min(length_, end);
  if (start >= end || segments_.empty()) return out;
  bool first = true;
  for (const auto& s : segments_) {
    const double s0 = s.startLength, s1 = s.startLength + s.length;
    if (s1 <= start) continue;
    if (s0 >= end) break;
    const double t0 = tForDistance(s, std::max(start, s0) - s0);
    const double t1 = tForDistance(s, std::min(end, s1) - s0);
    Offset c[4];
    subCurve(s.verb, s.p, t0, t1, c);
    if (first) {
      if (startWithMoveTo || out.isEmpty()) {
        out.moveTo(c[0].dx, c[0].dy);
      } else {
        out.lineTo(c[0].dx, c[0].dy);
      }
      first = false;
    }
    if (s.verb == Path::Verb::line) {
      out.lineTo(c[1].dx, c[1].dy);
    } else {
      out.cubicTo(c[1].dx, c[1].dy, c[2].dx, c[2].dy, c[3].dx, c[3].dy);
    }
  }
  return out;
}

}  // namespace tarvik::engine
