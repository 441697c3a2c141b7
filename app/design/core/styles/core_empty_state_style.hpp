#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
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

enum class CoreEmptyStateVariant { normal, compact, large };
enum class CoreEmptyStateTone { neutral, failure, success };

/// An empty-state placeholder. Absent measures come from the variant's row, absent colours
/// from the tone's; the text block is at most 400 wide and the icon's disc round (9999)
/// unless set.
struct CoreEmptyStateStyle {
  std::optional<CoreEdgeInsets> padding{};
  std::optional<double> minHeight{};
  std::optional<double> maxWidth{};
  std::optional<CoreGapStyle> iconGap{};    ///< icon to title
  std::optional<CoreGapStyle> titleGap{};   ///< title to description
  std::optional<CoreGapStyle> actionGap{};  ///< description to action
  std::optional<CoreIconStyle> iconStyle{};
  std::optional<double> iconContainerSize{};  ///< diameter of the disc behind the icon
  std::optional<CoreColor> iconContainerColor{};
  std::optional<CoreBorderRadius> iconContainerRadius{};
  std::optional<CoreTextStyle> titleStyle{};
  std::optional<CoreTextStyle> descriptionStyle{};

  static constexpr auto fields() {
    using S = CoreEmptyStateStyle;
    return std::tuple(&S::padding, &S::minHeight, &S::maxWidth, &S::iconGap, &S::titleGap,
                      &S::actionGap, &S::iconStyle, &S::iconContainerSize, &S::iconContainerColor,
                      &S::iconContainerRadius, &S::titleStyle, &S::descriptionStyle);
  }
  CoreEmptyStateStyle merge(const std::optional<CoreEmptyStateStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreEmptyStateStyle&) const = default;

  /// The kit's colours of each tone: only the icon colour and the disc colour are set.
  static const std::map<CoreEmptyStateTone, CoreEmptyStateStyle>& defaultsByTone();
};

/// The measures of one empty-state variant.
struct CoreEmptyStateVariantStyle {
  CoreEdgeInsets padding;
  double minHeight = 0;
  double iconSize = 0;
  double iconContainerSize = 0;
  CoreGapStyle iconGap{};
  CoreGapStyle titleGap{};
  CoreGapStyle actionGap{};
  CoreTextStyle titleStyle{};
  CoreTextStyle descriptionStyle{};

  static constexpr auto fields() {
    using S = CoreEmptyStateVariantStyle;
    return std::tuple(&S::padding, &S::minHeight, &S::iconSize, &S::iconContainerSize, &S::iconGap,
                      &S::titleGap, &S::actionGap, &S::titleStyle, &S::descriptionStyle);
  }
  bool operator==(const CoreEmptyStateVariantStyle&) const = default;

  static const std::map<CoreEmptyStateVariant, CoreEmptyStateVariantStyle>& defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreEmptyStateStyle> : tarvik::FieldHash<tarvik::CoreEmptyStateStyle> {};
template <>
struct std::hash<tarvik::CoreEmptyStateVariantStyle>
    : tarvik::FieldHash<tarvik::CoreEmptyStateVariantStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreEmptyStateVariant> {
  static constexpr std::string_view type = "CoreEmptyStateVariant";
  static constexpr std::array<std::string_view, 3> values{"normal", "compact", "large"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreEmptyStateTone> {
  static constexpr std::string_view type = "CoreEmptyStateTone";
  static constexpr std::array<std::string_view, 3> values{"neutral", "failure", "success"};
};
