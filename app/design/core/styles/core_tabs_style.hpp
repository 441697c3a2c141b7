#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreTabsSize { sm, md, lg };
enum class CoreTabVariant { pill, underline };

/// A tab list. The variant's row gives colours, padding and spacing; set fields replace them.
struct CoreTabsStyle {
  std::optional<double> dividerWidth{};  ///< under an underline list (kit value 1)
  std::optional<CoreEdgeInsets> padding{};
  std::optional<CoreEdgeInsets> tabPadding{};
  std::optional<double> tabSpacing{};
  std::optional<double> height{};  ///< tab height before text scaling
  std::optional<CoreTextStyle> labelTextStyle{};

  static constexpr auto fields() {
    using S = CoreTabsStyle;
    return std::tuple(&S::dividerWidth, &S::padding, &S::tabPadding, &S::tabSpacing, &S::height,
                      &S::labelTextStyle);
  }
  CoreTabsStyle copyWith(std::optional<double> newHeight) const {
    CoreTabsStyle out = *this;
    out.height = laterWins(height, newHeight);
    return out;
  }
  CoreTabsStyle merge(const std::optional<CoreTabsStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreTabsStyle&) const = default;

  /// Height and label role of each size.
  static const std::map<CoreTabsSize, CoreTabsStyle>& defaultsBySize();
};

/// The look of one tab variant; `filledIndicator` draws the selected tab as a filled pill in
/// the track, otherwise it is underlined.
struct CoreTabVariantStyle {
  std::optional<CoreColor> trackColor{};
  CoreColor indicatorColor;
  CoreColor disabledIndicatorColor;
  std::optional<CoreColor> dividerColor{};
  CoreColor labelColor;
  CoreEdgeInsets padding{};
  CoreEdgeInsets tabPadding{};
  int selectedFontWeight = 600;
  int fontWeight = 500;
  double tabSpacing = 0;
  bool filledIndicator = false;

  static constexpr auto fields() {
    using S = CoreTabVariantStyle;
    return std::tuple(&S::trackColor, &S::indicatorColor, &S::disabledIndicatorColor,
                      &S::dividerColor, &S::labelColor, &S::padding, &S::tabPadding,
                      &S::selectedFontWeight, &S::fontWeight, &S::tabSpacing, &S::filledIndicator);
  }
  bool operator==(const CoreTabVariantStyle&) const = default;

  static const std::map<CoreTabVariant, CoreTabVariantStyle>& defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreTabsStyle> : tarvik::FieldHash<tarvik::CoreTabsStyle> {};
template <>
struct std::hash<tarvik::CoreTabVariantStyle> : tarvik::FieldHash<tarvik::CoreTabVariantStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreTabsSize> {
  static constexpr std::string_view type = "CoreTabsSize";
  static constexpr std::array<std::string_view, 3> values{"sm", "md", "lg"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreTabVariant> {
  static constexpr std::string_view type = "CoreTabVariant";
  static constexpr std::array<std::string_view, 2> values{"pill", "underline"};
};
