#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_popup_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreMenuItemKind { label, action, checkbox, radio, divider };
enum class CoreMenuItemSize { sm, md, lg };
enum class CoreMenuItemTone { neutral, critical };
/// The mark on a chosen radio entry.
enum class CoreMenuRadioMark { dot, check };

/// One row of a menu. Absent fields come from the size row and the tone row; resting and
/// selected fills default to transparent, the selected content to "on-surface".
struct CoreMenuItemStyle {
  std::optional<double> height{};  ///< minimum row height
  std::optional<CoreEdgeInsets> padding{};
  std::optional<CoreGapStyle> gap{};               ///< leading icon, texts and trailing parts
  std::optional<CoreGapStyle> textGap{};           ///< label to description (kit value 2)
  std::optional<CoreBorderRadius> borderRadius{};  ///< of the row highlight
  std::optional<CoreIconStyle> iconStyle{};
  std::optional<CoreIconStyle> trailingIconStyle{};  ///< check, radio mark, submenu arrow
  std::optional<CoreTextStyle> labelTextStyle{};
  std::optional<CoreTextStyle> descriptionTextStyle{};
  std::optional<CoreTextStyle> trailingTextStyle{};
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreColor> foregroundColor{};  ///< content, and the hover, focus and press washes
  std::optional<CoreColor> selectedBackgroundColor{};
  std::optional<CoreColor> selectedForegroundColor{};
  std::optional<CoreColor> activeBackgroundColor{};  ///< hovered or focused fill, instead of a wash
  std::optional<CoreColor> pressedActiveBackgroundColor{};

  static constexpr auto fields() {
    using S = CoreMenuItemStyle;
    return std::tuple(&S::height, &S::padding, &S::gap, &S::textGap, &S::borderRadius,
                      &S::iconStyle, &S::trailingIconStyle, &S::labelTextStyle,
                      &S::descriptionTextStyle, &S::trailingTextStyle, &S::backgroundColor,
                      &S::foregroundColor, &S::selectedBackgroundColor, &S::selectedForegroundColor,
                      &S::activeBackgroundColor, &S::pressedActiveBackgroundColor);
  }
  CoreMenuItemStyle merge(const std::optional<CoreMenuItemStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreMenuItemStyle&) const = default;

  static const std::map<CoreMenuItemSize, CoreMenuItemStyle>& defaultsBySize();
  static const std::map<CoreMenuItemTone, CoreMenuItemStyle>& defaultsByTone();
};

/// A menu: the panel that holds the entries and the look of every entry.
struct CoreMenuStyle {
  std::optional<CorePopupStyle> popupStyle{};
  std::optional<CoreMenuItemStyle> itemStyle{};

  static constexpr auto fields() {
    return std::tuple(&CoreMenuStyle::popupStyle, &CoreMenuStyle::itemStyle);
  }
  CoreMenuStyle merge(const std::optional<CoreMenuStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreMenuStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreMenuItemStyle> : tarvik::FieldHash<tarvik::CoreMenuItemStyle> {};
template <>
struct std::hash<tarvik::CoreMenuStyle> : tarvik::FieldHash<tarvik::CoreMenuStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreMenuItemKind> {
  static constexpr std::string_view type = "CoreMenuItemKind";
  static constexpr std::array<std::string_view, 5> values{"label", "action", "checkbox", "radio",
                                                          "divider"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreMenuItemSize> {
  static constexpr std::string_view type = "CoreMenuItemSize";
  static constexpr std::array<std::string_view, 3> values{"sm", "md", "lg"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreMenuItemTone> {
  static constexpr std::string_view type = "CoreMenuItemTone";
  static constexpr std::array<std::string_view, 2> values{"neutral", "critical"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreMenuRadioMark> {
  static constexpr std::string_view type = "CoreMenuRadioMark";
  static constexpr std::array<std::string_view, 2> values{"dot", "check"};
};
