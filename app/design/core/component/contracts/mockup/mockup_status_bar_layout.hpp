#pragma once

#include "app/design/core/component/contracts/mockup/mockup_frame_enums.hpp"
#include "app/design/core/component/contracts/mockup/mockup_geometry.hpp"
#include "app/design/core/geometry/core_layout_enums.hpp"
#include "app/design/core/geometry/core_vector_glyph.hpp"

#include <string>
#include <variant>
#include <vector>

namespace tarvik {

struct CoreMockupStatusBarText {
  std::string text{};
  double gap = 0;  ///< space after the item
  bool operator==(const CoreMockupStatusBarText&) const = default;
};

struct CoreMockupStatusBarGlyph {
  CoreVectorGlyph glyph{};
  double width = 0;  ///< the glyph's own size times the scale
  double height = 0;
  double gap = 0;
  bool operator==(const CoreMockupStatusBarGlyph&) const = default;
};

/// The phone battery drawn from strokes: a body outline, a full level and the cap nub.
struct CoreMockupStatusBarBattery {
  double width = 0;
  double height = 0;
  MockupRect body{};
  double strokeWidth = 0;
  double bodyRadius = 0;
  MockupRect level{};
  double levelRadius = 0;
  MockupRect cap{};
  CoreVectorGlyph capGlyph{};
  double gap = 0;
  bool operator==(const CoreMockupStatusBarBattery&) const = default;
};

using CoreMockupStatusBarItem =
    std::variant<CoreMockupStatusBarText, CoreMockupStatusBarGlyph, CoreMockupStatusBarBattery>;

/// The space after an item, before the next one.
double gapOf(const CoreMockupStatusBarItem& item);

struct CoreMockupStatusBarGroup {
  MockupRect rect{};
  CoreMainAxisAlignment alignment = CoreMainAxisAlignment::start;
  std::vector<CoreMockupStatusBarItem> items{};  ///< laid out in a row with `alignment`
  bool operator==(const CoreMockupStatusBarGroup&) const = default;
};

/// Where a device frame's fake status bar puts its two item groups, in layout units.
struct CoreMockupStatusBarLayout {
  MockupRect rect{};  ///< the whole bar, at the screen's top-left
  double scale = 0;   ///< layout units per device point
  CoreMockupStatusBarGroup leading{};
  CoreMockupStatusBarGroup trailing{};

  /// `centerY`, `height`, `padding`, `trailingInset`, `itemGap` and `groupWidth` are in
  /// device points, `screenWidth` in layout units. A group width above 0 puts the groups
  /// beside a camera island; 0 gives both groups the padded full width.
  static CoreMockupStatusBarLayout compute(CoreMockupDevice device, double centerY, double height,
                                           double padding, double scale, double screenWidth,
                                           double trailingInset, double itemGap, double groupWidth);
  static CoreMockupStatusBarBattery phoneBattery(double scale);

  bool operator==(const CoreMockupStatusBarLayout&) const = default;
};

/// The glyph outlines the status bar draws, in their own boxes.
struct CoreMockupStatusBarGlyphs {
  static const CoreVectorGlyph& phoneCellular();  ///< four bars, 19.2 × 12.2264
  static const CoreVectorGlyph& phoneWifi();      ///< three arcs and a dot, 17.1417 × 12.3283
  static const CoreVectorGlyph& tabletWifi();     ///< 13.5 × 10
  static const CoreVectorGlyph& tabletBattery();  ///< body with a nub, 27.333 × 13
  static const CoreVectorGlyph& phoneBatteryCap();  ///< 1.328 × 4.0755
};

}  // namespace tarvik
