#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_shadow_layer.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace tarvik {

enum class CoreCommandPresentation { inline_, dialog, fullscreen };
enum class CoreCommandSize { sm, md, lg };
enum class CoreCommandVariant { standard };

/// The command palette: its panel, search row, result list and footer. The palette resolves
/// the empty record over the presentation row and the size row (`inline`, `md`). Unbounded
/// widths and heights are infinite.
struct CoreCommandStyle {
  std::optional<CoreColor> borderColor{};
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<double> borderWidth{};
  std::optional<std::vector<CoreShadowLayer>> shadows{};
  std::optional<double> minWidth{};
  std::optional<double> maxWidth{};
  std::optional<CoreEdgeInsets> searchPadding{};
  std::optional<CoreGapStyle> searchGap{};         ///< search icon to input
  std::optional<CoreIconStyle> searchIconStyle{};  ///< over size 20, "on-surface-variant"
  std::optional<double> searchHeight{};
  std::optional<CoreEdgeInsets> listPadding{};
  std::optional<double> listMinHeight{};
  std::optional<double> listMaxHeight{};  ///< applies only while the list has results
  std::optional<CoreEdgeInsets> groupHeadingPadding{};
  std::optional<CoreEdgeInsets> itemPadding{};
  std::optional<double> itemHeight{};
  std::optional<CoreEdgeInsets> footerPadding{};
  std::optional<CoreTextStyle> itemLabelStyle{};  ///< over "body-medium"

  static constexpr auto fields() {
    using S = CoreCommandStyle;
    return std::tuple(&S::borderColor, &S::borderRadius, &S::borderWidth, &S::shadows, &S::minWidth,
                      &S::maxWidth, &S::searchPadding, &S::searchGap, &S::searchIconStyle,
                      &S::searchHeight, &S::listPadding, &S::listMinHeight, &S::listMaxHeight,
                      &S::groupHeadingPadding, &S::itemPadding, &S::itemHeight, &S::footerPadding,
                      &S::itemLabelStyle);
  }
  CoreCommandStyle merge(const std::optional<CoreCommandStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreCommandStyle&) const = default;

  static const std::map<CoreCommandPresentation, CoreCommandStyle>& defaultsByPresentation();
  static const std::map<CoreCommandSize, CoreCommandStyle>& defaultsBySize();
};

/// A search field in the palette's manner. Absent fields come from the size row; the icon
/// and text colours default to "on-surface-variant".
struct CoreCommandSearchStyle {
  std::optional<double> height{};
  std::optional<CoreEdgeInsets> padding{};
  std::optional<CoreGapStyle> gap{};
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<CoreIconStyle> iconStyle{};
  std::optional<CoreTextStyle> textStyle{};

  static constexpr auto fields() {
    using S = CoreCommandSearchStyle;
    return std::tuple(&S::height, &S::padding, &S::gap, &S::borderRadius, &S::iconStyle,
                      &S::textStyle);
  }
  CoreCommandSearchStyle merge(const std::optional<CoreCommandSearchStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreCommandSearchStyle&) const = default;

  /// The kit's rows; its field uses `md`.
  static const std::map<CoreCommandSize, CoreCommandSearchStyle>& defaultsBySize();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreCommandStyle> : tarvik::FieldHash<tarvik::CoreCommandStyle> {};
template <>
struct std::hash<tarvik::CoreCommandSearchStyle>
    : tarvik::FieldHash<tarvik::CoreCommandSearchStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreCommandPresentation> {
  static constexpr std::string_view type = "CoreCommandPresentation";
  static constexpr std::array<std::string_view, 3> values{"inline", "dialog", "fullscreen"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreCommandSize> {
  static constexpr std::string_view type = "CoreCommandSize";
  static constexpr std::array<std::string_view, 3> values{"sm", "md", "lg"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreCommandVariant> {
  static constexpr std::string_view type = "CoreCommandVariant";
  static constexpr std::array<std::string_view, 1> values{"standard"};
};
