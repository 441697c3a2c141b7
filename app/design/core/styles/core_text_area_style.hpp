#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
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

enum class CoreTextAreaVariant { defaultVariant, error, filled };

/// `error` when the area has an error text, else `defaultVariant`.
inline CoreTextAreaVariant coreTextAreaVariantOf(bool hasError) {
  return hasError ? CoreTextAreaVariant::error : CoreTextAreaVariant::defaultVariant;
}

/// The multi-line text area.
struct CoreTextAreaStyle {
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<double> minHeight{};  ///< kit value 100
  std::optional<CoreEdgeInsets> contentPadding{};
  std::optional<CoreGapStyle> labelGap{};   ///< under the label (kit value 6)
  std::optional<CoreGapStyle> helperGap{};  ///< above the helper text (kit value 6)
  std::optional<CoreIconStyle> iconStyle{};
  std::optional<CoreTextStyle> textStyle{};
  std::optional<CoreTextStyle> helperTextStyle{};

  static constexpr auto fields() {
    using S = CoreTextAreaStyle;
    return std::tuple(&S::borderRadius, &S::minHeight, &S::contentPadding, &S::labelGap,
                      &S::helperGap, &S::iconStyle, &S::textStyle, &S::helperTextStyle);
  }
  CoreTextAreaStyle merge(const std::optional<CoreTextAreaStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreTextAreaStyle&) const = default;

  static const CoreSizeTable<CoreTextAreaStyle>& defaultsBySize();
};

/// The colours of one text-area variant.
struct CoreTextAreaVariantStyle {
  CoreColor fillColor;
  CoreColor textColor;
  CoreColor borderColor;
  CoreColor placeholderColor;
  CoreColor focusBorderColor;
  CoreColor hoverBorderColor;
  std::optional<CoreColor> hoverFillColor{};
  CoreColor disabledFillColor;
  CoreColor disabledTextColor;
  CoreColor disabledBorderColor;

  static constexpr auto fields() {
    using S = CoreTextAreaVariantStyle;
    return std::tuple(&S::fillColor, &S::textColor, &S::borderColor, &S::placeholderColor,
                      &S::focusBorderColor, &S::hoverBorderColor, &S::hoverFillColor,
                      &S::disabledFillColor, &S::disabledTextColor, &S::disabledBorderColor);
  }
  bool operator==(const CoreTextAreaVariantStyle&) const = default;

  static const std::map<CoreTextAreaVariant, CoreTextAreaVariantStyle>& defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreTextAreaStyle> : tarvik::FieldHash<tarvik::CoreTextAreaStyle> {};
template <>
struct std::hash<tarvik::CoreTextAreaVariantStyle>
    : tarvik::FieldHash<tarvik::CoreTextAreaVariantStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreTextAreaVariant> {
  static constexpr std::string_view type = "CoreTextAreaVariant";
  static constexpr std::array<std::string_view, 3> values{"defaultVariant", "error", "filled"};
};
