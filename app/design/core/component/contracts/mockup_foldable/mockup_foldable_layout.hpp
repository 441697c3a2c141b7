#pragma once

#include "app/design/core/component/contracts/mockup/mockup_device_style.hpp"
#include "app/design/core/component/contracts/mockup/mockup_geometry.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_model.hpp"

#include <chrono>
#include <optional>

namespace tarvik {

/// The foldable frame's own style record: the duration of one fold animation.
struct CoreMockupFoldableStyle {
  std::optional<std::chrono::milliseconds> foldDuration{};

  CoreMockupFoldableStyle merge(const std::optional<CoreMockupFoldableStyle>& other) const;
  bool operator==(const CoreMockupFoldableStyle&) const = default;
};

/// The status island on a foldable screen: a column at the screen's right edge with the
/// clock and the indicator, and on the cover screen also the front camera. Boxes are
/// relative to the screen's top-left corner.
struct CoreMockupFoldIsland {
  std::optional<MockupRect> camera{};
  MockupRect clock{};
  MockupRect column{};
  MockupRect indicator{};
  double scale = 0;
  bool operator==(const CoreMockupFoldIsland&) const = default;
};

/// A foldable without a measured profile, drawn from two device bodies: the open inner
/// display as a tablet body in landscape and the cover screen as a phone body half as
/// wide and as tall.
struct CoreMockupFoldableLayout {
  static constexpr double kDepth = 12;
  static constexpr double kIslandScale = 0.478;
  static constexpr double kIslandColumnWidth = 96;
  static constexpr double kIslandTopOffset = 30;
  static constexpr double kIslandCameraDiameter = 36;

  double innerWidth = 0;
  double coverWidth = 0;
  double depth = kDepth;
  CoreMockupDeviceStyle innerStyle{};
  CoreMockupDeviceStyle coverStyle{};
  MockupRect innerScreen{};  ///< inside the inner body
  MockupRect coverScreen{};  ///< inside the cover body
  double innerIslandScale = kIslandScale;
  double coverIslandScale = kIslandScale;

  /// The layout for an inner body `width` wide. Never fails; a width of 0 gives empty screens.
  static CoreMockupFoldableLayout compute(double width);
  CoreMockupFoldIsland islandOf(CoreMockupFoldScreen screen) const;

  bool operator==(const CoreMockupFoldableLayout&) const = default;
};

}  // namespace tarvik
