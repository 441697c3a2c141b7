#pragma once

#include "engine/foundation/geometry.hpp"
#include "engine/painting/edge_insets.hpp"

#include <ostream>

namespace tarvik::engine {

/// The sizes a box may take: widths and heights between minimums and maximums.
struct BoxConstraints {
  double minWidth = 0;
  double maxWidth = kInfinity;
  double minHeight = 0;
  double maxHeight = kInfinity;

  static BoxConstraints tight(Size s) { return {s.width, s.width, s.height, s.height}; }
  static BoxConstraints tightFor(std::optional<double> width = std::nullopt, std::optional<double> height = std::nullopt) {
    return {width.value_or(0), width.value_or(kInfinity), height.value_or(0), height.value_or(kInfinity)};
  }
  static BoxConstraints loose(Size s) { return {0, s.width, 0, s.height}; }
  static BoxConstraints expand() { return {kInfinity, kInfinity, kInfinity, kInfinity}; }

  bool hasTightWidth() const { return minWidth >= maxWidth; }
  bool hasTightHeight() const { return minHeight >= maxHeight; }
  bool isTight() const { return hasTightWidth() && hasTightHeight(); }
  bool hasBoundedWidth() const { return maxWidth < kInfinity; }
  bool hasBoundedHeight() const { return maxHeight < kInfinity; }
  bool hasInfiniteWidth() const { return minWidth >= kInfinity; }
  bool hasInfiniteHeight() const { return minHeight >= kInfinity; }
  bool isNormalized() const { return minWidth >= 0 && minWidth <= maxWidth && minHeight >= 0 && minHeight <= maxHeight; }
  Size biggest() const { return {constrainWidth(kInfinity), constrainHeight(kInfinity)}; }
  Size smallest() const { return {constrainWidth(0), constrainHeight(0)}; }

  double constrainWidth(double w = kInfinity) const { return std::clamp(w, minWidth, maxWidth); }
  double constrainHeight(double h = kInfinity) const { return std::clamp(h, minHeight, maxHeight); }
  Size constrain(Size s) const { return {constrainWidth(s.width), constrainHeight(s.height)}; }
  /// The largest size of the given aspect ratio that fits, as a box of that content would.
  Size constrainSizeAndAttemptToPreserveAspectRatio(Size s) const;
  bool isSatisfiedBy(Size s) const {
    return minWidth <= s.width && s.width <= maxWidth && minHeight <= s.height && s.height <= maxHeight;
  }

  BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  BoxConstraints tighten(std::optional<double> width = std::nullopt, std::optional<double> height = std::nullopt) const {
    return {width ? std::clamp(*width, minWidth, maxWidth) : minWidth,
            width ? std::clamp(*width, minWidth, maxWidth) : maxWidth,
            height ? std::clamp(*height, minHeight, maxHeight) : minHeight,
            height ? std::clamp(*height, minHeight, maxHeight) : maxHeight};
  }
  /// These constraints limited to lie within `c`.
  BoxConstraints enforce(const BoxConstraints& c) const {
    return {std::clamp(minWidth, c.minWidth, c.maxWidth), std::clamp(maxWidth, c.minWidth, c.maxWidth),
            std::clamp(minHeight, c.minHeight, c.maxHeight), std::clamp(maxHeight, c.minHeight, c.maxHeight)};
  }
  BoxConstraints deflate(const EdgeInsets& e) const {
    const double h = e.horizontal(), v = e.vertical();
    const double dminW = std::max(0.0, minWidth - h), dminH = std::max(0.0, minHeight - v);
    return {dminW, std::max(dminW, maxWidth - h), dminH, std::max(dminH, maxHeight - v)};
  }
  BoxConstraints widthConstraints() const { return {minWidth, maxWidth, 0, kInfinity}; }
  BoxConstraints heightConstraints() const { return {0, kInfinity, minHeight, maxHeight}; }
  BoxConstraints flipped() const { return {minHeight, maxHeight, minWidth, maxWidth}; }
  bool operator==(const BoxConstraints&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const BoxConstraints& c) {
  return os << "BoxConstraints(" << c.minWidth << "<=w<=" << c.maxWidth << ", " << c.minHeight << "<=h<=" << c.maxHeight
            << ")";
}

inline Size BoxConstraints::constrainSizeAndAttemptToPreserveAspectRatio(Size size) const {
  if (isTight()) return smallest();
  double width = size.width, height = size.height;
  if (width <= 0 || height <= 0) return constrain(size);
  const double ratio = width / height;
  if (width > maxWidth) { width = maxWidth; height = width / ratio; }
  if (height > maxHeight) { height = maxHeight; width = height * ratio; }
  if (width < minWidth) { width = minWidth; height = width / ratio; }
  if (height < minHeight) { height = minHeight; width = height * ratio; }
  return constrain({width, height});
}

}  // namespace tarvik::engine
