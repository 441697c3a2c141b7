#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include <optional>
#include <tuple>

namespace tarvik {

/// A segmented toggle group.
struct CoreToggleGroupStyle {
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreColor> selectedItemColor{};
  std::optional<CoreBorderRadius> borderRadius{};  ///< of the group
  std::optional<CoreBorderRadius> itemRadius{};    ///< of a segment
  std::optional<CoreEdgeInsets> padding{};
  std::optional<CoreEdgeInsets> itemPadding{};
  std::optional<CoreEdgeInsets> labelPadding{};
  std::optional<double> itemHeight{};  ///< also a segment's minimum width
  std::optional<double> itemSpacing{};
  std::optional<CoreTextStyle> labelTextStyle{};
  std::optional<CoreTextStyle> selectedLabelTextStyle{};
  std::optional<CoreTextStyle> disabledLabelTextStyle{};

  static constexpr auto fields() {
    using S = CoreToggleGroupStyle;
    return std::tuple(&S::backgroundColor, &S::selectedItemColor, &S::borderRadius, &S::itemRadius,
                      &S::padding, &S::itemPadding, &S::labelPadding, &S::itemHeight,
                      &S::itemSpacing, &S::labelTextStyle, &S::selectedLabelTextStyle,
                      &S::disabledLabelTextStyle);
  }
  CoreToggleGroupStyle copyWith(std::optional<double> newItemHeight) const {
    CoreToggleGroupStyle out = *this;
    out.itemHeight = laterWins(itemHeight, newItemHeight);
    return out;
  }
  CoreToggleGroupStyle merge(const std::optional<CoreToggleGroupStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreToggleGroupStyle&) const = default;

  static const CoreSizeTable<CoreToggleGroupStyle>& defaultsBySize();
  /// The row of `size`; sizes without a row get the `md` row.
  static const CoreToggleGroupStyle& sizeDefaults(CoreComponentSize size);
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreToggleGroupStyle> : tarvik::FieldHash<tarvik::CoreToggleGroupStyle> {};
