#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include <optional>
#include <tuple>

namespace tarvik {

/// A checkbox with its label and description. Absent measures come from the size row; the
/// check mark's size from `checkSize`, then `iconStyle`, then the row.
struct CoreCheckboxStyle {
  std::optional<CoreBorderRadius> borderRadius{};  ///< kit value 4
  std::optional<double> boxSize{};
  std::optional<double> checkSize{};
  std::optional<double> indeterminateWidth{};  ///< the indeterminate bar, 1.25 thick
  std::optional<CoreColor> disabledBackgroundColor{};
  std::optional<CoreColor> disabledBorderColor{};
  std::optional<CoreColor> disabledCheckColor{};
  std::optional<CoreGapStyle> gap{};  ///< between box and label
  std::optional<CoreIconStyle> iconStyle{};
  std::optional<CoreTextStyle> labelStyle{};
  std::optional<CoreTextStyle> descriptionStyle{};
  std::optional<double> minHeight{};

  static constexpr auto fields() {
    using S = CoreCheckboxStyle;
    return std::tuple(&S::borderRadius, &S::boxSize, &S::checkSize, &S::indeterminateWidth,
                      &S::disabledBackgroundColor, &S::disabledBorderColor, &S::disabledCheckColor,
                      &S::gap, &S::iconStyle, &S::labelStyle, &S::descriptionStyle, &S::minHeight);
  }
  CoreCheckboxStyle merge(const std::optional<CoreCheckboxStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreCheckboxStyle&) const = default;

  /// Box, check, indeterminate bar, gap and the label and description font sizes of every
  /// size.
  static const CoreSizeTable<CoreCheckboxStyle>& defaultsBySize();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreCheckboxStyle> : tarvik::FieldHash<tarvik::CoreCheckboxStyle> {};
