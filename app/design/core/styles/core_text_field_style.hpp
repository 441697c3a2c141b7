#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/geometry/core_layout_enums.hpp"
#include "app/design/core/styles/core_button_style.hpp"
#include "app/design/core/styles/core_focus_outline_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_state_layer.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreTextFieldVariant { defaultVariant, error, plain, filled };
/// Where an icon or affix stands in a field.
enum class CoreInputFeaturePosition { leading, trailing };
/// The keyboard and obscuring kind of a field.
enum class CoreInputType { text, multiline, number, email, url, password };

/// `error` for an enabled field with an error text; else `variant`, `defaultVariant` when
/// none is given.
CoreTextFieldVariant coreTextFieldVariantOf(bool enabled, bool hasError,
                                            std::optional<CoreTextFieldVariant> variant);

/// A single- or multi-line text field; also the trigger look of the select box. Absent
/// measures come from the size row, absent colours from the variant's row.
struct CoreTextFieldStyle {
  std::optional<CoreColor> backgroundColor{};  ///< replaces the variant's fill when enabled
  std::optional<CoreColor> borderColor{};      ///< when neither hovered nor focused (errors too)
  std::optional<CoreColor> focusBorderColor{};
  std::optional<CoreColor> hoverBorderColor{};
  std::optional<CoreStateLayer> stateLayer{};
  std::optional<double> borderWidth{};       ///< kit value 1; 0 = no border
  std::optional<double> focusBorderWidth{};  ///< kit value 1
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<double> minHeight{};
  std::optional<double> height{};
  std::optional<CoreEdgeInsets> contentPadding{};
  std::optional<CoreEdgeInsets> labelPadding{};
  std::optional<CoreEdgeInsets> errorPadding{};
  std::optional<double> iconGap{};  ///< kit value 8
  std::optional<CoreIconStyle> iconStyle{};
  std::optional<CoreTextAlign> textAlign{};  ///< kit value `start`
  std::optional<CoreFocusOutlineStyle> focusOutlineStyle{};
  std::optional<CoreTextStyle> textStyle{};  ///< base of the entered text and the placeholder
  std::optional<CoreTextStyle> labelTextStyle{};
  std::optional<CoreTextStyle> placeholderTextStyle{};
  std::optional<CoreTextStyle> valueTextStyle{};
  std::optional<CoreTextStyle> helperTextStyle{};
  std::optional<CoreTextStyle> errorTextStyle{};
  std::optional<CoreButtonStyle> actionButtonStyle{};  ///< clear, reveal and the like

  static constexpr auto fields() {
    using S = CoreTextFieldStyle;
    return std::tuple(&S::backgroundColor, &S::borderColor, &S::focusBorderColor,
                      &S::hoverBorderColor, &S::stateLayer, &S::borderWidth, &S::focusBorderWidth,
                      &S::borderRadius, &S::minHeight, &S::height, &S::contentPadding,
                      &S::labelPadding, &S::errorPadding, &S::iconGap, &S::iconStyle, &S::textAlign,
                      &S::focusOutlineStyle, &S::textStyle, &S::labelTextStyle,
                      &S::placeholderTextStyle, &S::valueTextStyle, &S::helperTextStyle,
                      &S::errorTextStyle, &S::actionButtonStyle);
  }
  CoreTextFieldStyle merge(const std::optional<CoreTextFieldStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreTextFieldStyle&) const = default;

  /// The kit's rows; sizes without a row fall back through `resolveSizeRow`.
  static const CoreSizeTable<CoreTextFieldStyle>& defaultsBySize();

  /// `stylePadding` when given; else for a single-line field with neither a minimum height
  /// nor a height the row's padding without top and bottom; else the row's padding.
  static CoreEdgeInsets contentPaddingFor(std::optional<double> minHeight,
                                          std::optional<double> height,
                                          const CoreEdgeInsets& rowPadding, bool singleLine,
                                          const std::optional<CoreEdgeInsets>& stylePadding);
};

/// The colours of one text-field variant; `horizontalPadding` replaces the left and right
/// content padding when the style sets no padding.
struct CoreTextFieldVariantStyle {
  CoreColor fillColor;
  CoreColor textColor;
  CoreColor borderColor;
  CoreColor placeholderColor;
  std::optional<CoreColor> hoverBorderColor{};
  std::optional<CoreColor> hoverFillColor{};
  CoreColor focusBorderColor;
  std::optional<CoreStateLayer> stateLayer{};
  CoreColor disabledFillColor;
  CoreColor disabledTextColor;
  CoreColor disabledBorderColor;
  std::optional<double> horizontalPadding{};

  static constexpr auto fields() {
    using S = CoreTextFieldVariantStyle;
    return std::tuple(&S::fillColor, &S::textColor, &S::borderColor, &S::placeholderColor,
                      &S::hoverBorderColor, &S::hoverFillColor, &S::focusBorderColor,
                      &S::stateLayer, &S::disabledFillColor, &S::disabledTextColor,
                      &S::disabledBorderColor, &S::horizontalPadding);
  }
  bool operator==(const CoreTextFieldVariantStyle&) const = default;

  static const std::map<CoreTextFieldVariant, CoreTextFieldVariantStyle>& defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreTextFieldStyle> : tarvik::FieldHash<tarvik::CoreTextFieldStyle> {};
template <>
struct std::hash<tarvik::CoreTextFieldVariantStyle>
    : tarvik::FieldHash<tarvik::CoreTextFieldVariantStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreTextFieldVariant> {
  static constexpr std::string_view type = "CoreTextFieldVariant";
  static constexpr std::array<std::string_view, 4> values{"defaultVariant", "error", "plain",
                                                          "filled"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreInputFeaturePosition> {
  static constexpr std::string_view type = "CoreInputFeaturePosition";
  static constexpr std::array<std::string_view, 2> values{"leading", "trailing"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreInputType> {
  static constexpr std::string_view type = "CoreInputType";
  static constexpr std::array<std::string_view, 6> values{"text",  "multiline", "number",
                                                          "email", "url",       "password"};
};
