#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreSidebarItemLevel { top, nested };

/// A sidebar row. Kit values: highlight radius 8, transparent resting fill, selected fill
/// "surface-container"; height and label from the level's row.
struct CoreSidebarItemStyle {
  std::optional<double> height{};
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreColor> selectedBackgroundColor{};
  std::optional<CoreTextStyle> labelTextStyle{};
  std::optional<CoreTextStyle> selectedLabelTextStyle{};

  static constexpr auto fields() {
    using S = CoreSidebarItemStyle;
    return std::tuple(&S::height, &S::borderRadius, &S::backgroundColor,
                      &S::selectedBackgroundColor, &S::labelTextStyle, &S::selectedLabelTextStyle);
  }
  CoreSidebarItemStyle copyWith(std::optional<CoreColor> newBackgroundColor) const {
    CoreSidebarItemStyle out = *this;
    out.backgroundColor = laterWins(backgroundColor, newBackgroundColor);
    return out;
  }
  CoreSidebarItemStyle merge(const std::optional<CoreSidebarItemStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreSidebarItemStyle&) const = default;

  /// Height and label role of each level; the kit's sidebar items use `top`.
  static const std::map<CoreSidebarItemLevel, CoreSidebarItemStyle>& defaultsByLevel();
};

/// A sidebar section title: "label-small" in "on-surface-subtle" under `titleTextStyle`.
struct CoreSidebarSectionStyle {
  std::optional<CoreTextStyle> titleTextStyle{};

  static constexpr auto fields() { return std::tuple(&CoreSidebarSectionStyle::titleTextStyle); }
  CoreSidebarSectionStyle merge(const std::optional<CoreSidebarSectionStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreSidebarSectionStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreSidebarItemStyle> : tarvik::FieldHash<tarvik::CoreSidebarItemStyle> {};
template <>
struct std::hash<tarvik::CoreSidebarSectionStyle>
    : tarvik::FieldHash<tarvik::CoreSidebarSectionStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreSidebarItemLevel> {
  static constexpr std::string_view type = "CoreSidebarItemLevel";
  static constexpr std::array<std::string_view, 2> values{"top", "nested"};
};
