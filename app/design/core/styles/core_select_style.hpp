#pragma once

#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_menu_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/styles/core_text_field_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreSelectSize { sm, md, lg };
enum class CoreSelectVariant { defaultVariant };

/// A select box: the closed box looks like a text field, its chevron is an icon.
struct CoreSelectStyle {
  std::optional<CoreTextFieldStyle> triggerStyle{};
  std::optional<CoreIconStyle> iconStyle{};  ///< over the size's icon

  static constexpr auto fields() {
    return std::tuple(&CoreSelectStyle::triggerStyle, &CoreSelectStyle::iconStyle);
  }
  CoreSelectStyle merge(const std::optional<CoreSelectStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreSelectStyle&) const = default;

  /// The chevron's size: 14, 16 and 18.
  static double iconSizeFor(CoreSelectSize size);
  /// A trigger with no hover or focus overlay, 0.12 when pressed, "placeholder" placeholder
  /// and "on-surface" value text, under `triggerStyle`.
  CoreTextFieldStyle effectiveTriggerStyle() const;
  /// The same overlay under `triggerStyle`, without text colours.
  CoreTextFieldStyle effectiveDisabledTriggerStyle() const;
  /// An option row: radius 6 and an "on-surface" trailing mark.
  CoreMenuItemStyle effectiveOptionStyle() const;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreSelectStyle> : tarvik::FieldHash<tarvik::CoreSelectStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreSelectSize> {
  static constexpr std::string_view type = "CoreSelectSize";
  static constexpr std::array<std::string_view, 3> values{"sm", "md", "lg"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreSelectVariant> {
  static constexpr std::string_view type = "CoreSelectVariant";
  static constexpr std::array<std::string_view, 1> values{"defaultVariant"};
};
