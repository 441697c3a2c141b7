#pragma once

#include "app/design/core/styles/core_popup_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

/// Side of the trigger and alignment along it.
enum class CorePopoverPlacement {
  top,
  topStart,
  topEnd,
  bottom,
  bottomStart,
  bottomEnd,
  left,
  leftStart,
  leftEnd,
  right,
  rightStart,
  rightEnd,
};
/// When the panel would not fit: go to the opposite side, or move along the same side.
enum class CorePopoverCollision { flip, shift };
/// What opens the panel: a click on the trigger, focusing or hovering it, or only its owner.
enum class CorePopoverTrigger { click, focus, hover, manual };
/// How the panel's extent relates to its anchor's: exactly it, at most it, at least it (and
/// at most the larger of it and the content's), anything the room allows, or the content's.
enum class CorePopoverConstraint { anchorFixedSize, atMostAnchor, atLeastAnchor, flexible, contentWidth };
/// The panel as wide as its content, or at least as wide as the trigger.
enum class CorePopoverTriggerSizing { intrinsic, expand };

/// A popup anchored to a trigger. Kit values: offset 4, `intrinsic` sizing.
struct CorePopoverStyle {
  std::optional<CorePopupStyle> popupStyle{};
  std::optional<double> offset{};  ///< between trigger and panel
  std::optional<CorePopoverTriggerSizing> triggerSizing{};

  static constexpr auto fields() {
    using S = CorePopoverStyle;
    return std::tuple(&S::popupStyle, &S::offset, &S::triggerSizing);
  }
  CorePopoverStyle copyWith(std::optional<double> newOffset) const {
    CorePopoverStyle out = *this;
    out.offset = laterWins(offset, newOffset);
    return out;
  }
  CorePopoverStyle merge(const std::optional<CorePopoverStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CorePopoverStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CorePopoverStyle> : tarvik::FieldHash<tarvik::CorePopoverStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CorePopoverPlacement> {
  static constexpr std::string_view type = "CorePopoverPlacement";
  static constexpr std::array<std::string_view, 12> values{
      "top",  "topStart",  "topEnd",  "bottom", "bottomStart", "bottomEnd",
      "left", "leftStart", "leftEnd", "right",  "rightStart",  "rightEnd"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CorePopoverCollision> {
  static constexpr std::string_view type = "CorePopoverCollision";
  static constexpr std::array<std::string_view, 2> values{"flip", "shift"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CorePopoverTrigger> {
  static constexpr std::string_view type = "CorePopoverTrigger";
  static constexpr std::array<std::string_view, 4> values{"click", "focus", "hover", "manual"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CorePopoverConstraint> {
  static constexpr std::string_view type = "CorePopoverConstraint";
  static constexpr std::array<std::string_view, 5> values{"anchorFixedSize", "atMostAnchor",
                                                          "atLeastAnchor", "flexible", "contentWidth"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CorePopoverTriggerSizing> {
  static constexpr std::string_view type = "CorePopoverTriggerSizing";
  static constexpr std::array<std::string_view, 2> values{"intrinsic", "expand"};
};
