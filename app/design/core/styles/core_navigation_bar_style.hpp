#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_badge_style.hpp"
#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_state_layer.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

/// Layout mode of the navigation bar, in this order.
enum class CoreNavigationBarMode { bar, rail, sidebar };
enum class CoreNavigationBarVariant { standard };
/// Which items show labels: all, only the selected one, none.
enum class CoreNavigationLabelMode { all, selected, none };
/// Where the label stands relative to the icon; `top` and `bottom` stack them.
enum class CoreNavigationLabelPosition { bottom, top, end, start };
enum class CoreNavigationAlignment { start, center, end };
enum class CoreNavigationOverflow { clip, ellipsis, fade };
/// How the selected item is marked: a filled highlight, or colour only.
enum class CoreNavigationSelectionIndicator { fill, color };
/// When a bar is compact: never, after scrolling the content, or always.
enum class CoreNavigationCompact { never, onScroll, always };
/// A destination, a section label, a divider line or a gap.
enum class CoreNavigationItemKind { item, section, divider, gap };

/// `none` for a rail on a glass surface, else `all`.
CoreNavigationLabelMode defaultLabelModeFor(CoreNavigationBarMode mode, bool glass);
/// `color` on glass or for the `bar` mode, else `fill`.
CoreNavigationSelectionIndicator defaultIndicatorFor(CoreNavigationBarMode mode, bool glass);

/// The navigation bar's style: a bar along the bottom, a rail, or a sidebar list. Lengths are
/// scaled by the theme's size scaling.
struct CoreNavigationBarStyle {
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreEdgeInsets> padding{};
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<CoreEdgeInsets> margin{};
  std::optional<CoreColor> borderColor{};  ///< the bar's edge line
  std::optional<double> borderWidth{};
  std::optional<double> itemSpacing{};
  std::optional<CoreEdgeInsets> itemPadding{};
  std::optional<CoreBorderRadius> itemRadius{};  ///< of an item's highlight
  std::optional<double> itemMinHeight{};
  std::optional<double> itemMaxWidth{};
  std::optional<double> iconOnlyItemMinHeight{};  ///< stacked item with its label hidden
  std::optional<double> iconOnlyItemMinWidth{};
  std::optional<double> iconLabelGap{};
  std::optional<CoreIconStyle> iconStyle{};   ///< unselected items
  std::optional<CoreColor> indicatorColor{};  ///< the selected item's highlight
  std::optional<CoreTextStyle> selectedLabelTextStyle{};
  std::optional<CoreTextStyle> labelTextStyle{};
  std::optional<CoreClickableStyle> itemClickableStyle{};
  std::optional<CoreBadgeStyle> badgeStyle{};
  std::optional<CoreIconStyle> selectedIconStyle{};
  std::optional<CoreEdgeInsets> stackedLabelPadding{};
  std::optional<double> compactScale{};  ///< scale while compacted by scrolling (1 = none)

  static constexpr auto fields() {
    using S = CoreNavigationBarStyle;
    return std::tuple(&S::backgroundColor, &S::padding, &S::borderRadius, &S::margin,
                      &S::borderColor, &S::borderWidth, &S::itemSpacing, &S::itemPadding,
                      &S::itemRadius, &S::itemMinHeight, &S::itemMaxWidth,
                      &S::iconOnlyItemMinHeight, &S::iconOnlyItemMinWidth, &S::iconLabelGap,
                      &S::iconStyle, &S::indicatorColor, &S::selectedLabelTextStyle,
                      &S::labelTextStyle, &S::itemClickableStyle, &S::badgeStyle,
                      &S::selectedIconStyle, &S::stackedLabelPadding, &S::compactScale);
  }
  CoreNavigationBarStyle merge(const std::optional<CoreNavigationBarStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreNavigationBarStyle&) const = default;

  /// "label-small" in "on-surface" at weight 700, built once.
  static const CoreTextStyle& defaultSelectedLabelTextStyle();
  /// "label-small" in "disabled-content" at weight 700, built once.
  static const CoreTextStyle& defaultDisabledSelectedLabelTextStyle();
  /// "label-small" in "on-surface-subtle" at weight 600, built once.
  static const CoreTextStyle& defaultSectionLabelTextStyle();

  /// The record that lies under the caller's style when a `bar` or `rail` stands on a glass
  /// surface; none for the `sidebar`.
  static const std::optional<CoreNavigationBarStyle>& glassDefaultsFor(CoreNavigationBarMode mode);
};

/// The fixed defaults of one layout mode.
struct CoreNavigationBarModeStyle {
  double itemSpacing = 0;
  std::optional<CoreEdgeInsets> padding{};
  std::optional<double> itemMinHeight{};
  std::optional<double> itemMaxWidth{};
  std::optional<CoreEdgeInsets> itemPadding{};
  std::optional<CoreIconStyle> iconStyle{};
  std::optional<double> iconLabelGap{};
  std::optional<CoreTextStyle> labelTextStyle{};
  std::optional<CoreColor> backgroundColor{};

  static constexpr auto fields() {
    using S = CoreNavigationBarModeStyle;
    return std::tuple(&S::itemSpacing, &S::padding, &S::itemMinHeight, &S::itemMaxWidth,
                      &S::itemPadding, &S::iconStyle, &S::iconLabelGap, &S::labelTextStyle,
                      &S::backgroundColor);
  }
  bool operator==(const CoreNavigationBarModeStyle&) const = default;

  static const std::map<CoreNavigationBarMode, CoreNavigationBarModeStyle>& defaultsByMode();
};

/// The fixed defaults of one way of marking the selected item. A fully transparent
/// `hoverLabelColor` keeps the label colour; a fully transparent `disabledIndicatorColor`
/// draws no highlight.
struct CoreNavigationBarIndicatorStyle {
  CoreColor indicatorColor;
  std::optional<CoreTextStyle> selectedLabelTextStyle{};
  std::optional<CoreIconStyle> selectedIconStyle{};
  std::optional<CoreColor> hoverLabelColor{};
  std::optional<CoreBadgeStyle> badgeStyle{};
  std::optional<CoreStateLayer> stateLayer{};
  std::optional<CoreColor> disabledIndicatorColor{};

  static constexpr auto fields() {
    using S = CoreNavigationBarIndicatorStyle;
    return std::tuple(&S::indicatorColor, &S::selectedLabelTextStyle, &S::selectedIconStyle,
                      &S::hoverLabelColor, &S::badgeStyle, &S::stateLayer,
                      &S::disabledIndicatorColor);
  }
  bool operator==(const CoreNavigationBarIndicatorStyle&) const = default;

  static const std::map<CoreNavigationSelectionIndicator, CoreNavigationBarIndicatorStyle>&
  defaultsByIndicator();
};

/// The bar colour of one look.
struct CoreNavigationBarVariantStyle {
  std::optional<CoreColor> backgroundColor{};

  static constexpr auto fields() {
    return std::tuple(&CoreNavigationBarVariantStyle::backgroundColor);
  }
  bool operator==(const CoreNavigationBarVariantStyle&) const = default;

  static const std::map<CoreNavigationBarVariant, CoreNavigationBarVariantStyle>&
  defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreNavigationBarStyle>
    : tarvik::FieldHash<tarvik::CoreNavigationBarStyle> {};
template <>
struct std::hash<tarvik::CoreNavigationBarModeStyle>
    : tarvik::FieldHash<tarvik::CoreNavigationBarModeStyle> {};
template <>
struct std::hash<tarvik::CoreNavigationBarIndicatorStyle>
    : tarvik::FieldHash<tarvik::CoreNavigationBarIndicatorStyle> {};
template <>
struct std::hash<tarvik::CoreNavigationBarVariantStyle>
    : tarvik::FieldHash<tarvik::CoreNavigationBarVariantStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreNavigationBarMode> {
  static constexpr std::string_view type = "CoreNavigationBarMode";
  static constexpr std::array<std::string_view, 3> values{"bar", "rail", "sidebar"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreNavigationBarVariant> {
  static constexpr std::string_view type = "CoreNavigationBarVariant";
  static constexpr std::array<std::string_view, 1> values{"standard"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreNavigationLabelMode> {
  static constexpr std::string_view type = "CoreNavigationLabelMode";
  static constexpr std::array<std::string_view, 3> values{"all", "selected", "none"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreNavigationLabelPosition> {
  static constexpr std::string_view type = "CoreNavigationLabelPosition";
  static constexpr std::array<std::string_view, 4> values{"bottom", "top", "end", "start"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreNavigationAlignment> {
  static constexpr std::string_view type = "CoreNavigationAlignment";
  static constexpr std::array<std::string_view, 3> values{"start", "center", "end"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreNavigationOverflow> {
  static constexpr std::string_view type = "CoreNavigationOverflow";
  static constexpr std::array<std::string_view, 3> values{"clip", "ellipsis", "fade"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreNavigationSelectionIndicator> {
  static constexpr std::string_view type = "CoreNavigationSelectionIndicator";
  static constexpr std::array<std::string_view, 2> values{"fill", "color"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreNavigationCompact> {
  static constexpr std::string_view type = "CoreNavigationCompact";
  static constexpr std::array<std::string_view, 3> values{"never", "onScroll", "always"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreNavigationItemKind> {
  static constexpr std::string_view type = "CoreNavigationItemKind";
  static constexpr std::array<std::string_view, 4> values{"item", "section", "divider", "gap"};
};
