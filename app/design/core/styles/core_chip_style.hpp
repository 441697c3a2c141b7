#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/motion/core_reduced_motion.hpp"
#include "app/design/core/styles/core_button_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreChipSize { sm, md, lg };
enum class CoreChipVariant { outlined, filled };
enum class CoreChipColor { neutral, primary };
enum class CoreChipEmphasis { low, high };
/// `rounded`: the size row's radius; `pill`: fully rounded.
enum class CoreChipShape { rounded, pill };

/// A chip. The kit resolves one as the empty record merged with its size row, its shape
/// row, the theme's layers and the chip's own style; set colours replace the computed ones.
struct CoreChipStyle {
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreColor> foregroundColor{};  ///< content, and secondary text without a colour
  std::optional<CoreColor> borderColor{};
  std::optional<double> borderWidth{};  ///< kit value 1
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<CoreEdgeInsets> padding{};
  std::optional<double> height{};  ///< minimum height
  std::optional<CoreGapStyle> gap{};
  std::optional<CoreIconStyle> iconStyle{};
  std::optional<CoreTextStyle> labelStyle{};           ///< over "label-medium"
  std::optional<CoreTextStyle> secondaryLabelStyle{};  ///< over "label-small"
  std::optional<CoreIconStyle> leadingIconStyle{};
  std::optional<CoreIconStyle> trailingIconStyle{};
  std::optional<CoreButtonStyle> closeButtonStyle{};  ///< the remove button
  std::optional<CoreColor> restingColor{};            ///< unselected `filled` fill and border
  std::optional<CoreCastMotion> castMotion{};

  static constexpr auto fields() {
    using S = CoreChipStyle;
    return std::tuple(&S::backgroundColor, &S::foregroundColor, &S::borderColor, &S::borderWidth,
                      &S::borderRadius, &S::padding, &S::height, &S::gap, &S::iconStyle,
                      &S::labelStyle, &S::secondaryLabelStyle, &S::leadingIconStyle,
                      &S::trailingIconStyle, &S::closeButtonStyle, &S::restingColor,
                      &S::castMotion);
  }
  CoreChipStyle merge(const std::optional<CoreChipStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreChipStyle&) const = default;

  /// The kit's row of each size, built on first use.
  static const std::map<CoreChipSize, CoreChipStyle>& defaultsBySize();
  /// `pill` sets radius 9999; `rounded` sets nothing.
  static const std::map<CoreChipShape, CoreChipStyle>& defaultsByShape();
};

/// The colours of one chip colour. The chip reads the four selected colours: the strong
/// pair at `high` emphasis, the container pair at `low`.
struct CoreChipColorStyle {
  CoreColor selectedBackgroundColor;
  CoreColor selectedForegroundColor;
  CoreColor selectedContainerColor;
  CoreColor selectedOnContainerColor;
  CoreColor restingBackgroundColor;
  CoreColor restingForegroundColor;
  CoreColor secondaryLabelColor;
  CoreColor restingBorderColor;
  CoreColor iconColor;
  CoreColor disabledBackgroundColor;
  CoreColor disabledSelectedBackgroundColor;
  CoreColor disabledForegroundColor;
  CoreColor disabledBorderColor;

  static constexpr auto fields() {
    using S = CoreChipColorStyle;
    return std::tuple(
        &S::selectedBackgroundColor, &S::selectedForegroundColor, &S::selectedContainerColor,
        &S::selectedOnContainerColor, &S::restingBackgroundColor, &S::restingForegroundColor,
        &S::secondaryLabelColor, &S::restingBorderColor, &S::iconColor, &S::disabledBackgroundColor,
        &S::disabledSelectedBackgroundColor, &S::disabledForegroundColor, &S::disabledBorderColor);
  }
  bool operator==(const CoreChipColorStyle&) const = default;

  static const std::map<CoreChipColor, CoreChipColorStyle>& defaultsByColor();
  /// The row of `color`; a colour without a row gets the `neutral` row.
  static const CoreChipColorStyle& of(CoreChipColor color);
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreChipStyle> : tarvik::FieldHash<tarvik::CoreChipStyle> {};
template <>
struct std::hash<tarvik::CoreChipColorStyle> : tarvik::FieldHash<tarvik::CoreChipColorStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreChipSize> {
  static constexpr std::string_view type = "CoreChipSize";
  static constexpr std::array<std::string_view, 3> values{"sm", "md", "lg"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreChipVariant> {
  static constexpr std::string_view type = "CoreChipVariant";
  static constexpr std::array<std::string_view, 2> values{"outlined", "filled"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreChipColor> {
  static constexpr std::string_view type = "CoreChipColor";
  static constexpr std::array<std::string_view, 2> values{"neutral", "primary"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreChipEmphasis> {
  static constexpr std::string_view type = "CoreChipEmphasis";
  static constexpr std::array<std::string_view, 2> values{"low", "high"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreChipShape> {
  static constexpr std::string_view type = "CoreChipShape";
  static constexpr std::array<std::string_view, 2> values{"rounded", "pill"};
};
