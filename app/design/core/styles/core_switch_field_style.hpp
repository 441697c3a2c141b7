#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include <optional>
#include <tuple>

namespace tarvik {

/// A switch with a label and a description.
struct CoreSwitchFieldStyle {
  std::optional<CoreColor> activeColor{};  ///< track when on
  std::optional<CoreTextStyle> labelTextStyle{};
  std::optional<CoreTextStyle> descriptionTextStyle{};

  static constexpr auto fields() {
    using S = CoreSwitchFieldStyle;
    return std::tuple(&S::activeColor, &S::labelTextStyle, &S::descriptionTextStyle);
  }
  CoreSwitchFieldStyle merge(const std::optional<CoreSwitchFieldStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreSwitchFieldStyle&) const = default;

  /// "label-large" in "on-surface" at weight 500, built once.
  static const CoreTextStyle& defaultLabelTextStyle();
  /// "label-large" in "on-surface-variant" at weight 500, built once.
  static const CoreTextStyle& defaultDisabledLabelTextStyle();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreSwitchFieldStyle> : tarvik::FieldHash<tarvik::CoreSwitchFieldStyle> {};
