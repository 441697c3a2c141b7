#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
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

/// `start`: incoming messages (also a bubble that names no alignment); `end`: own ones.
enum class CoreChatAlignment { start, end };
enum class CoreChatBubbleVariant {
  neutral,
  primary,
  secondary,
  accent,
  info,
  success,
  warning,
  error,
  plain,
};
/// The edge of a bubble that carries its tail.
enum class CoreChatBubbleTailEdge { top, bottom };

/// The corner radii of a bubble whose style names a tail edge: 14 on every corner, for every
/// edge and alignment.
CoreBorderRadius withTailCorner(CoreChatBubbleTailEdge edge, CoreChatAlignment alignment);

/// A chat message bubble. Absent fields come from the variant, else padding 14 horizontal
/// and 10 vertical, radius 14 and at most 0.75 of the available width.
struct CoreChatBubbleStyle {
  std::optional<CoreEdgeInsets> padding{};
  std::optional<CoreBorderRadius> borderRadius{};  ///< not used when `tailEdge` is set
  std::optional<CoreColor> backgroundColor{};  ///< alpha scaled by the surface material's opacity
  std::optional<CoreColor> foregroundColor{};
  std::optional<double> maxWidthFactor{};  ///< largest width as a fraction of the available width
  std::optional<CoreChatBubbleTailEdge> tailEdge{};
  std::optional<CoreTextStyle> textStyle{};  ///< over "body-large"

  static constexpr auto fields() {
    using S = CoreChatBubbleStyle;
    return std::tuple(&S::padding, &S::borderRadius, &S::backgroundColor, &S::foregroundColor,
                      &S::maxWidthFactor, &S::tailEdge, &S::textStyle);
  }
  CoreChatBubbleStyle merge(const std::optional<CoreChatBubbleStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreChatBubbleStyle&) const = default;

  /// The variant a bubble uses when it names none: `primary` for `end`, else `neutral`.
  static CoreChatBubbleVariant defaultVariantFor(CoreChatAlignment alignment) {
    return alignment == CoreChatAlignment::end ? CoreChatBubbleVariant::primary
                                               : CoreChatBubbleVariant::neutral;
  }
};

/// The colours, and for some variants the padding and width, of one bubble variant.
struct CoreChatBubbleVariantStyle {
  CoreColor backgroundColor;
  CoreColor foregroundColor;
  std::optional<CoreEdgeInsets> padding{};
  std::optional<double> maxWidthFactor{};

  static constexpr auto fields() {
    using S = CoreChatBubbleVariantStyle;
    return std::tuple(&S::backgroundColor, &S::foregroundColor, &S::padding, &S::maxWidthFactor);
  }
  bool operator==(const CoreChatBubbleVariantStyle&) const = default;

  static const std::map<CoreChatBubbleVariant, CoreChatBubbleVariantStyle>& defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreChatBubbleStyle> : tarvik::FieldHash<tarvik::CoreChatBubbleStyle> {};
template <>
struct std::hash<tarvik::CoreChatBubbleVariantStyle>
    : tarvik::FieldHash<tarvik::CoreChatBubbleVariantStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreChatAlignment> {
  static constexpr std::string_view type = "CoreChatAlignment";
  static constexpr std::array<std::string_view, 2> values{"start", "end"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreChatBubbleVariant> {
  static constexpr std::string_view type = "CoreChatBubbleVariant";
  static constexpr std::array<std::string_view, 9> values{
      "neutral", "primary", "secondary", "accent", "info", "success", "warning", "error", "plain"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreChatBubbleTailEdge> {
  static constexpr std::string_view type = "CoreChatBubbleTailEdge";
  static constexpr std::array<std::string_view, 2> values{"top", "bottom"};
};
