#pragma once

// Small pieces of navigation and scrolling logic that the kit's navigation bar, scrollbar
// and focus ring share.

#include "app/design/core/styles/core_navigation_bar_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// Whether a bottom bar is compacted while its page scrolls: 12 logical pixels scrolled
/// towards the end compact it, 12 back expand it, reaching the top always expands it, and
/// overscroll changes nothing.
class CoreNavigationScrollCompaction {
 public:
  /// Feeds one scroll update (`delta` positive towards the end) and returns the new state.
  bool update(double delta, double maxExtent, double minExtent, double position);
  void reset();

  bool compact() const { return compact_; }
  double accumulated() const { return accumulated_; }

 private:
  bool compact_ = false;
  double accumulated_ = 0;
};

/// One entry of a navigation bar over icon content of type W.
template <class W>
struct CoreNavigationBarItem {
  std::optional<std::string> label{};  ///< a section entry's title
  CoreNavigationItemKind kind = CoreNavigationItemKind::item;
  std::optional<W> icon{};
  bool enabled = true;
  bool showsBadge = false;
  std::optional<W> selectedIcon{};
  std::optional<std::string> tooltip{};
  std::optional<int> badgeCount{};
};

/// Whether a small dot marks the selected destination.
enum class CoreNavigationSelectionMark { none, dot };
/// The side of the anchor on which a tooltip opens.
enum class CoreTooltipPosition { top, bottom, left, right };

/// True only for `dot` when the label stands above or below the icon.
bool marksAt(CoreNavigationSelectionMark mark, CoreNavigationLabelPosition position);
/// `top` for a bottom bar, `right` for a rail or sidebar.
CoreTooltipPosition tooltipPosition(CoreNavigationBarMode mode);

/// The thumb of a scrollbar: resting and hovered widths and the inset on each side.
struct CoreScrollbarThumbGeometry {
  double thickness = 6;
  double hoverThickness = 8;
  double inset = 2;

  /// The kit's thumb, 6 wide (8 hovered) with an inset of 2, at `sizeScaling`.
  static CoreScrollbarThumbGeometry kit(double sizeScaling) {
    return {6 * sizeScaling, 8 * sizeScaling, 2 * sizeScaling};
  }
  /// The hovered width, growing into the insets but never beyond the track.
  double activeThickness() const;
  /// The inset that keeps the hovered thumb centred in the track.
  double activeInset() const;

  bool operator==(const CoreScrollbarThumbGeometry&) const = default;
};

/// `offset` as a whole percent of `extent` (0 … 100, halves rounded up); 0 when either is
/// not a usable number or the extent is not positive.
int scrollbarPercentOfAxis(double offset, double extent);

/// Whether a focus came from the keyboard: a focus right after a pointer press shows no
/// focus ring.
class CoreInputFocusModality {
 public:
  bool pointerDown() {
    pointerPressed_ = true;
    return true;
  }
  /// False after a pointer press, else `keyboardHighlight`; clears the press either way.
  bool focus(bool keyboardHighlight) {
    const bool shows = !pointerPressed_ && keyboardHighlight;
    pointerPressed_ = false;
    return shows;
  }
  bool blur() {
    pointerPressed_ = false;
    return false;
  }
  bool pointerPressed() const { return pointerPressed_; }

 private:
  bool pointerPressed_ = false;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreScrollbarThumbGeometry> {
  std::size_t operator()(const tarvik::CoreScrollbarThumbGeometry& v) const {
    return tarvik::platform::hashOf(v.thickness, v.hoverThickness, v.inset);
  }
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreNavigationSelectionMark> {
  static constexpr std::string_view type = "CoreNavigationSelectionMark";
  static constexpr std::array<std::string_view, 2> values{"none", "dot"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreTooltipPosition> {
  static constexpr std::string_view type = "CoreTooltipPosition";
  static constexpr std::array<std::string_view, 4> values{"top", "bottom", "left", "right"};
};
