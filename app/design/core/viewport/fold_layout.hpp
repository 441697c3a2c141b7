#pragma once

#include "app/design/core/component/contracts/mockup_foldable/fold_model.hpp"
#include "app/design/core/geometry/core_layout_enums.hpp"
#include "platform/base/hash.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarvik {

/// A rectangle of a window in logical pixels, origin top-left, y downwards.
struct CoreViewportRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;

  double right() const { return left + width; }
  double bottom() const { return top + height; }
  /// Distance from the point to the rectangle; 0 inside or on the edge.
  double distanceTo(double x, double y) const;
  /// "CoreViewportRect(420.0, 0.0, 0.0 × 900.0)".
  std::string toString() const;
  bool operator==(const CoreViewportRect&) const = default;
};

/// A fold or hinge the platform reports across a window.
struct CoreFold {
  CoreViewportRect bounds{};
  CoreFoldState state = CoreFoldState::flat;
  std::string toString() const;
  bool operator==(const CoreFold&) const = default;
};

/// A window cut by the folds that cross it: the folds that matter and the segments they
/// cut the window into. A layout without cutting folds has one segment, the whole window.
class CoreFoldLayout {
 public:
  /// The empty layout: size 0 × 0, no folds, no segments.
  CoreFoldLayout() = default;
  /// Keeps the folds that cross the whole window; those with thickness or a bend cut it.
  CoreFoldLayout(std::vector<CoreFold> folds, double height, double width);

  double width() const { return width_; }
  double height() const { return height_; }
  const std::vector<CoreFold>& folds() const { return folds_; }
  const std::vector<CoreViewportRect>& segments() const { return segments_; }

  /// The segment nearest to the point (the first of equally near ones).
  std::optional<std::size_t> segmentIndexAt(double x, double y) const;
  /// The segment nearest to the point that the alignment (−1 left or top … 1 right or
  /// bottom) picks inside `rect`; ties go to the upper segment, then to the start side of
  /// the reading direction.
  std::optional<std::size_t> segmentIndexAligned(CoreTextDirection direction,
                                                 const CoreViewportRect& rect, double alignX,
                                                 double alignY) const;

  std::string toString() const;
  /// Size and folds; the segments follow from them.
  bool operator==(const CoreFoldLayout& other) const {
    return width_ == other.width_ && height_ == other.height_ && folds_ == other.folds_;
  }

 private:
  double width_ = 0;
  double height_ = 0;
  std::vector<CoreFold> folds_;
  std::vector<CoreViewportRect> segments_;
};

std::ostream& operator<<(std::ostream& out, const CoreViewportRect& rect);
std::ostream& operator<<(std::ostream& out, const CoreFold& fold);
std::ostream& operator<<(std::ostream& out, const CoreFoldLayout& layout);

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreViewportRect> {
  std::size_t operator()(const tarvik::CoreViewportRect& v) const {
    return tarvik::platform::hashOf(v.left, v.top, v.width, v.height);
  }
};
template <>
struct std::hash<tarvik::CoreFold> {
  std::size_t operator()(const tarvik::CoreFold& v) const {
    return tarvik::platform::hashOf(v.bounds, v.state);
  }
};
template <>
struct std::hash<tarvik::CoreFoldLayout> {
  std::size_t operator()(const tarvik::CoreFoldLayout& v) const {
    return tarvik::platform::hashOf(v.width(), v.height(), v.folds());
  }
};
