#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include <optional>
#include <tuple>

namespace tarvik {

/// The label above or beside a form field. While the field is disabled both the size row's
/// style and `textStyle` are recoloured with `disabledColor` (kit value "disabled-content")
/// before they are merged.
struct CoreFormLabelStyle {
  std::optional<CoreTextStyle> textStyle{};  ///< merged over the size row's
  std::optional<CoreColor> disabledColor{};

  static constexpr auto fields() {
    return std::tuple(&CoreFormLabelStyle::textStyle, &CoreFormLabelStyle::disabledColor);
  }
  CoreFormLabelStyle merge(const std::optional<CoreFormLabelStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreFormLabelStyle&) const = default;

  /// The kit's label row of every size.
  static const CoreSizeTable<CoreFormLabelStyle>& defaultsBySize();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreFormLabelStyle> : tarvik::FieldHash<tarvik::CoreFormLabelStyle> {};
