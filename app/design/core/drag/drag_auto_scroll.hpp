#pragma once

#include "app/design/core/drag/drag_values.hpp"

#include <string>

namespace tarvik {

/// The edge band in which a held drag scrolls its viewport, and the speed at the edge.
struct CoreDragAutoScrollConfig {
  double threshold = 48;     ///< width of the edge band, logical pixels
  double maxVelocity = 900;  ///< logical pixels per second on or beyond the edge
  bool operator==(const CoreDragAutoScrollConfig&) const = default;
};

/// Scroll velocity in logical pixels per second; positive scrolls right and down.
struct CoreDragScrollIntent {
  double vx = 0;
  double vy = 0;
  CoreDragOffset distanceOver(CoreDragDuration elapsed) const;
  bool operator==(const CoreDragScrollIntent&) const = default;
};

struct CoreDragAutoScroll {
  /// Per axis: zero outside the band, rising linearly to `maxVelocity` at the edge and
  /// staying there beyond it; a pointer exactly in the middle counts as nearer the end.
  static CoreDragScrollIntent resolve(const CoreDragRect& viewport, CoreDragPoint pointer,
                                      const CoreDragAutoScrollConfig& config);
};

/// What a drop zone renders from: the running drag, if any, and whether it is over the zone.
struct CoreDropZoneDetails {
  std::optional<CoreDragSession> session{};
  bool isOver = false;
  bool operator==(const CoreDropZoneDetails&) const = default;
};

std::string toString(const CoreDragAutoScrollConfig& config);
std::string toString(const CoreDragScrollIntent& intent);
std::string toString(const CoreDropZoneDetails& details);

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreDragAutoScrollConfig> {
  std::size_t operator()(const tarvik::CoreDragAutoScrollConfig& v) const {
    return tarvik::platform::hashOf(v.threshold, v.maxVelocity);
  }
};
template <>
struct std::hash<tarvik::CoreDragScrollIntent> {
  std::size_t operator()(const tarvik::CoreDragScrollIntent& v) const {
    return tarvik::platform::hashOf(v.vx, v.vy);
  }
};
template <>
struct std::hash<tarvik::CoreDropZoneDetails> {
  std::size_t operator()(const tarvik::CoreDropZoneDetails& v) const {
    return tarvik::platform::hashOf(v.session, v.isOver);
  }
};
