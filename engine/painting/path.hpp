#pragma once

#include "engine/foundation/matrix4.hpp"
#include "engine/painting/types.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace tarvik::engine {

/// A shape made of contours of lines, quadratic and cubic curves (arcs and ovals are
/// stored as cubic curves). Cheap to copy: contours are shared until changed.
class Path {
 public:
  enum class Verb { move, line, quad, cubic, close };

  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void relativeMoveTo(double dx, double dy);
  void relativeLineTo(double dx, double dy);
  void quadraticBezierTo(double x1, double y1, double x2, double y2);
  void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3);
  /// An elliptical arc of `rect`'s oval from `startAngle` sweeping `sweepAngle` radians
  /// (clockwise for positive sweeps, y downwards). With `forceMoveTo` the arc starts a new
  /// contour, otherwise a line joins it to the current point.
  void arcTo(const Rect& rect, double startAngle, double sweepAngle, bool forceMoveTo);
  void addArc(const Rect& oval, double startAngle, double sweepAngle) { arcTo(oval, startAngle, sweepAngle, true); }
  void addRect(const Rect& rect);
  void addRRect(const RRect& rrect);
  void addOval(const Rect& rect);
  void addPolygon(const std::vector<Offset>& points, bool close);
  void addPath(const Path& other, Offset offset = {});
  void close();
  void reset();

  PathFillType fillType() const { return fillType_; }
  void setFillType(PathFillType t) { fillType_ = t; }

  bool isEmpty() const { return verbs().empty(); }
  Rect getBounds() const;
  /// Whether the point lies inside the filled shape under the fill rule.
  bool contains(Offset point) const;
  Path shift(Offset offset) const;
  /// Points mapped through the matrix (perspective matrices map the control points).
  Path transform(const Matrix4& matrix) const;
  std::optional<Offset> currentPoint() const;

  const std::vector<Verb>& verbs() const;
  const std::vector<Offset>& points() const;
  bool operator==(const Path& other) const;

  /// Contours of the path flattened into polylines with at most `tolerance` error.
  std::vector<std::vector<Offset>> flatten(double tolerance = 0.1) const;

 private:
  struct Data {
    std::vector<Verb> verbs;
    std::vector<Offset> points;
  };
  Data& mutableData();
  void ensureStarted();
  std::shared_ptr<Data> data_;
  PathFillType fillType_ = PathFillType::nonZero;
  Offset start_;
};

struct Tangent {
  Offset position;
  Offset vector;  // unit direction
  double angle() const { return -vector.direction(); }
};

/// Length measurement of one contour.
class PathMetric {
 public:
  double length() const { return length_; }
  bool isClosed() const { return closed_; }
  int contourIndex() const { return index_; }
  std::optional<Tangent> getTangentForOffset(double distance) const;
  /// The piece of the contour between two distances, as a new path (curves kept as curves).
  Path extractPath(double start, double end, bool startWithMoveTo = true) const;

 private:
  friend class PathMetrics;
  struct Segment {
    Path::Verb verb;
    Offset p[4];
    double startLength;
    double length;
    std::vector<std::pair<double, double>> table;  // (t, cumulative length within segment)
  };
  double tForDistance(const Segment& s, double d) const;
  std::vector<Segment> segments_;
  double length_ = 0;
  bool closed_ = false;
  int index_ = 0;
};

class PathMetrics {
 public:
  explicit PathMetrics(const Path& path, bool forceClosed = false);
  const std::vector<PathMetric>& contours() const { return contours_; }
  auto begin() const { return contours_.begin(); }
  auto end() const { return contours_.end(); }

 private:
  std::vector<PathMetric> contours_;
};

}  // namespace tarvik::engine
