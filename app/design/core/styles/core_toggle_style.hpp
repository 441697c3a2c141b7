#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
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

enum class CoreToggleVariant { defaultVariant };

/// A switch: track, thumb and label.
struct CoreToggleStyle {
  std::optional<CoreColor> activeTrackColor{};
  std::optional<CoreColor> inactiveTrackColor{};
  std::optional<CoreBorderRadius> trackRadius{};
  std::optional<double> trackWidth{};
  std::optional<double> trackHeight{};
  std::optional<CoreColor> thumbColor{};          ///< when on
  std::optional<CoreColor> inactiveThumbColor{};  ///< when off
  std::optional<double> thumbSize{};
  std::optional<double> thumbTravel{};  ///< from the off to the on position
  std::optional<CoreEdgeInsets> trackPadding{};
  std::optional<CoreGapStyle> labelGap{};
  std::optional<CoreTextStyle> labelTextStyle{};

  static constexpr auto fields() {
    using S = CoreToggleStyle;
    return std::tuple(&S::activeTrackColor, &S::inactiveTrackColor, &S::trackRadius, &S::trackWidth,
                      &S::trackHeight, &S::thumbColor, &S::inactiveThumbColor, &S::thumbSize,
                      &S::thumbTravel, &S::trackPadding, &S::labelGap, &S::labelTextStyle);
  }
  CoreToggleStyle merge(const std::optional<CoreToggleStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreToggleStyle&) const = default;

  static const CoreSizeTable<CoreToggleStyle>& defaultsBySize();
  /// The row of `size`; a size without a row (`xs`) gets the `sm` row.
  static const CoreToggleStyle& sizeDefaults(CoreComponentSize size);
};

/// The colours of one switch variant.
struct CoreToggleVariantStyle {
  CoreColor activeTrackColor;
  CoreColor inactiveTrackColor;
  CoreColor thumbColor;
  CoreColor inactiveThumbColor;
  CoreColor disabledActiveTrackColor;
  CoreColor disabledInactiveTrackColor;
  CoreColor disabledThumbColor;
  CoreColor disabledInactiveThumbColor;
  CoreColor disabledLabelColor;
  CoreColor activeWashColor;    ///< hover and press wash of the track when on
  CoreColor inactiveWashColor;  ///< and when off

  static constexpr auto fields() {
    using S = CoreToggleVariantStyle;
    return std::tuple(&S::activeTrackColor, &S::inactiveTrackColor, &S::thumbColor,
                      &S::inactiveThumbColor, &S::disabledActiveTrackColor,
                      &S::disabledInactiveTrackColor, &S::disabledThumbColor,
                      &S::disabledInactiveThumbColor, &S::disabledLabelColor, &S::activeWashColor,
                      &S::inactiveWashColor);
  }
  bool operator==(const CoreToggleVariantStyle&) const = default;

  static const std::map<CoreToggleVariant, CoreToggleVariantStyle>& defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreToggleStyle> : tarvik::FieldHash<tarvik::CoreToggleStyle> {};
template <>
struct std::hash<tarvik::CoreToggleVariantStyle>
    : tarvik::FieldHash<tarvik::CoreToggleVariantStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreToggleVariant> {
  static constexpr std::string_view type = "CoreToggleVariant";
  static constexpr std::array<std::string_view, 1> values{"defaultVariant"};
};
