#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_focus_outline_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_shadow_layer.hpp"
#include "app/design/core/styles/core_state_layer.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace tarvik {

enum class CoreButtonVariant {
  primary,
  secondary,
  tonal,
  outline,
  ghost,
  plain,
  destructive,
  menu,
  menubar,
  fixed,
};

/// `rectangle` is a label button with padding; `square` and `circle` are icon-only (no
/// padding, the icon-only icon size, at least as wide as high). A `circle` is fully rounded
/// whatever its radius says.
enum class CoreButtonShape { rectangle, square, circle };

/// A button's style layer. Colours replace the variant's; `gap`, `focusOutline`,
/// `labelStyle` and the icon styles merge over the size table's values.
struct CoreButtonStyle {
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreColor> foregroundColor{};
  std::optional<CoreColor> borderColor{};
  std::optional<CoreColor> hoverBackgroundColor{};
  std::optional<CoreColor> hoverForegroundColor{};
  std::optional<double> borderWidth{};
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<std::vector<CoreShadowLayer>> shadows{};
  std::optional<bool> dashed{};
  std::optional<double> height{};  ///< minimum height
  std::optional<double> width{};   ///< fixed width
  std::optional<double> minWidth{};
  std::optional<CoreEdgeInsets> padding{};
  std::optional<CoreGapStyle> gap{};
  std::optional<std::chrono::microseconds> duration{};
  std::optional<double> pressedScale{};
  std::optional<CoreStateLayer> stateLayer{};
  std::optional<CoreFocusOutlineStyle> focusOutline{};
  std::optional<CoreTextStyle> labelStyle{};
  std::optional<CoreIconStyle> leadingIconStyle{};
  std::optional<CoreIconStyle> trailingIconStyle{};
  std::optional<CoreIconStyle> iconOnlyStyle{};

  static constexpr auto fields() {
    using S = CoreButtonStyle;
    return std::tuple(&S::backgroundColor, &S::foregroundColor, &S::borderColor,
                      &S::hoverBackgroundColor, &S::hoverForegroundColor, &S::borderWidth,
                      &S::borderRadius, &S::shadows, &S::dashed, &S::height, &S::width,
                      &S::minWidth, &S::padding, &S::gap, &S::duration, &S::pressedScale,
                      &S::stateLayer, &S::focusOutline, &S::labelStyle, &S::leadingIconStyle,
                      &S::trailingIconStyle, &S::iconOnlyStyle);
  }

  struct Changes {
    std::optional<CoreColor> backgroundColor{};
    std::optional<CoreColor> foregroundColor{};
    std::optional<double> height{};
    std::optional<CoreEdgeInsets> padding{};
    std::optional<double> width{};
  };
  CoreButtonStyle copyWith(const Changes& changes) const;

  CoreButtonStyle merge(const std::optional<CoreButtonStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreButtonStyle&) const = default;

  /// The per-size table: height, radius, padding, gap, label role and icon sizes of every
  /// size (every size has a row).
  static const CoreSizeTable<CoreButtonStyle>& sizeTable();

  /// The row's padding, with left and right replaced by `horizontal` when given.
  static CoreEdgeInsets paddingFor(std::optional<double> horizontal, CoreComponentSize size);
  static CoreBorderRadius borderRadiusForSize(CoreComponentSize size);
  /// The row's label style with `override` merged over it.
  static CoreTextStyle labelStyleFor(const std::optional<CoreTextStyle>& override,
                                     CoreComponentSize size);
  /// For an icon-only button the icon-only style's size; else the leading, then the
  /// trailing style's size; else the row's icon-only or leading icon size.
  static double iconSizeFor(const std::optional<CoreIconStyle>& iconOnly,
                            const std::optional<CoreIconStyle>& leading,
                            const std::optional<CoreIconStyle>& trailing, bool isIconOnly,
                            CoreComponentSize size);
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreButtonStyle> : tarvik::FieldHash<tarvik::CoreButtonStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreButtonVariant> {
  static constexpr std::string_view type = "CoreButtonVariant";
  static constexpr std::array<std::string_view, 10> values{
      "primary", "secondary",   "tonal", "outline", "ghost",
      "plain",   "destructive", "menu",  "menubar", "fixed"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreButtonShape> {
  static constexpr std::string_view type = "CoreButtonShape";
  static constexpr std::array<std::string_view, 3> values{"rectangle", "square", "circle"};
};
