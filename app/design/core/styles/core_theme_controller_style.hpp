#pragma once

#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreThemeControllerSize { sm, md, lg };

/// The theme switcher's round swatches and their labels. Its merge always takes the three
/// sizes and the radius from the later record (even an absent radius), and merges the label
/// style and gap.
struct CoreThemeControllerStyle {
  double swatchSize = 0;  ///< outer size of a swatch
  double innerSize = 0;   ///< the colour disc inside
  double iconSize = 0;    ///< the mark on the selected swatch
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<CoreTextStyle> labelTextStyle{};
  std::optional<CoreGapStyle> labelGap{};

  static constexpr auto fields() {
    using S = CoreThemeControllerStyle;
    return std::tuple(&S::swatchSize, &S::innerSize, &S::iconSize, &S::borderRadius,
                      &S::labelTextStyle, &S::labelGap);
  }
  CoreThemeControllerStyle merge(const std::optional<CoreThemeControllerStyle>& other) const {
    if (!other) return *this;
    CoreThemeControllerStyle out = mergeFields(*this, *other);
    out.borderRadius = other->borderRadius;
    return out;
  }
  bool operator==(const CoreThemeControllerStyle&) const = default;

  /// The kit's rows; the kit uses `md`.
  static const std::map<CoreThemeControllerSize, CoreThemeControllerStyle>& defaultsBySize();
};

/// Read-only selectable text: "body-medium" in "on-surface" under `textStyle`.
struct CoreSelectableTextStyle {
  std::optional<CoreTextStyle> textStyle{};

  static constexpr auto fields() { return std::tuple(&CoreSelectableTextStyle::textStyle); }
  CoreSelectableTextStyle merge(const std::optional<CoreSelectableTextStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreSelectableTextStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreThemeControllerStyle>
    : tarvik::FieldHash<tarvik::CoreThemeControllerStyle> {};
template <>
struct std::hash<tarvik::CoreSelectableTextStyle>
    : tarvik::FieldHash<tarvik::CoreSelectableTextStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreThemeControllerSize> {
  static constexpr std::string_view type = "CoreThemeControllerSize";
  static constexpr std::array<std::string_view, 3> values{"sm", "md", "lg"};
};
