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

/// `label`: text, optionally with an icon or a leading indicator dot; `count`: a number, at
/// least as wide as high; `dot`: a bare dot.
enum class CoreBadgeForm { label, count, dot };
enum class CoreBadgeTone { neutral, primary, info, success, warning, destructive };
enum class CoreBadgeVariant { tonal };

/// A badge. The kit resolves one as its size row, its form row and its tone's resting style,
/// then the theme's layers and the badge's own style.
struct CoreBadgeStyle {
  std::optional<CoreColor> backgroundColor{};  ///< alpha scaled by the surface material's opacity
  std::optional<CoreColor> foregroundColor{};  ///< text, and icon and indicator when unset
  std::optional<CoreColor> borderColor{};      ///< no border when absent
  std::optional<double> borderWidth{};         ///< kit value 1
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<CoreEdgeInsets> padding{};  ///< a `dot` badge has none
  std::optional<double> height{};           ///< of `label` and `count` badges
  std::optional<CoreGapStyle> gap{};
  std::optional<CoreTextStyle> textStyle{};  ///< its own colour wins over `foregroundColor`
  std::optional<CoreIconStyle> iconStyle{};
  std::optional<double> dotSize{};        ///< edge of a `dot` badge
  std::optional<double> indicatorSize{};  ///< the leading dot of a `label` badge
  std::optional<CoreColor> indicatorColor{};

  static constexpr auto fields() {
    using S = CoreBadgeStyle;
    return std::tuple(&S::backgroundColor, &S::foregroundColor, &S::borderColor, &S::borderWidth,
                      &S::borderRadius, &S::padding, &S::height, &S::gap, &S::textStyle,
                      &S::iconStyle, &S::dotSize, &S::indicatorSize, &S::indicatorColor);
  }

  struct Changes {
    std::optional<CoreColor> backgroundColor{};
    std::optional<CoreColor> foregroundColor{};
  };
  CoreBadgeStyle copyWith(const Changes& changes) const {
    CoreBadgeStyle out = *this;
    out.backgroundColor = laterWins(backgroundColor, changes.backgroundColor);
    out.foregroundColor = laterWins(foregroundColor, changes.foregroundColor);
    return out;
  }
  CoreBadgeStyle merge(const std::optional<CoreBadgeStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreBadgeStyle&) const = default;

  static const CoreSizeTable<CoreBadgeStyle>& defaultsBySize();
  static const std::map<CoreBadgeForm, CoreBadgeStyle>& defaultsByForm();
};

/// The colours of one badge tone.
struct CoreBadgeToneStyle {
  CoreColor solidBackgroundColor;
  CoreColor solidForegroundColor;
  CoreColor tonalBackgroundColor;
  CoreColor tonalForegroundColor;
  CoreColor outlineColor;
  CoreColor outlineForegroundColor;
  std::optional<CoreColor> statusColor{};
  CoreColor dotColor;

  static constexpr auto fields() {
    using S = CoreBadgeToneStyle;
    return std::tuple(&S::solidBackgroundColor, &S::solidForegroundColor, &S::tonalBackgroundColor,
                      &S::tonalForegroundColor, &S::outlineColor, &S::outlineForegroundColor,
                      &S::statusColor, &S::dotColor);
  }
  bool operator==(const CoreBadgeToneStyle&) const = default;

  /// The dot colour as fill for a `dot`; else the tonal fill and content.
  CoreBadgeStyle restingStyleFor(CoreBadgeForm form) const;

  static const std::map<CoreBadgeTone, CoreBadgeToneStyle>& defaultsByTone();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreBadgeStyle> : tarvik::FieldHash<tarvik::CoreBadgeStyle> {};
template <>
struct std::hash<tarvik::CoreBadgeToneStyle> : tarvik::FieldHash<tarvik::CoreBadgeToneStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreBadgeForm> {
  static constexpr std::string_view type = "CoreBadgeForm";
  static constexpr std::array<std::string_view, 3> values{"label", "count", "dot"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreBadgeTone> {
  static constexpr std::string_view type = "CoreBadgeTone";
  static constexpr std::array<std::string_view, 6> values{"neutral", "primary", "info",
                                                          "success", "warning", "destructive"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreBadgeVariant> {
  static constexpr std::string_view type = "CoreBadgeVariant";
  static constexpr std::array<std::string_view, 1> values{"tonal"};
};
