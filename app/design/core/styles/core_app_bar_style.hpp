#pragma once

#include "app/design/core/color/core_color.hpp"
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

enum class CoreAppBarVariant { standard, compact, medium, dense, prominent };

/// The top app bar. Absent fields come from the variant's row, else fill "surface",
/// padding 8 horizontal, section and action spacing 4.
struct CoreAppBarStyle {
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreEdgeInsets> padding{};
  std::optional<double> sectionSpacing{};  ///< between leading group, title and trailing group
  std::optional<double> actionSpacing{};   ///< between the actions inside a group
  std::optional<double> height{};
  std::optional<CoreTextStyle> titleStyle{};
  std::optional<CoreEdgeInsets> titlePadding{};

  static constexpr auto fields() {
    using S = CoreAppBarStyle;
    return std::tuple(&S::backgroundColor, &S::padding, &S::sectionSpacing, &S::actionSpacing,
                      &S::height, &S::titleStyle, &S::titlePadding);
  }
  CoreAppBarStyle merge(const std::optional<CoreAppBarStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreAppBarStyle&) const = default;

  /// The kit's row of each variant, built on first use; the kit's bar uses `standard`.
  static const std::map<CoreAppBarVariant, CoreAppBarStyle>& defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreAppBarStyle> : tarvik::FieldHash<tarvik::CoreAppBarStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreAppBarVariant> {
  static constexpr std::string_view type = "CoreAppBarVariant";
  static constexpr std::array<std::string_view, 5> values{"standard", "compact", "medium", "dense",
                                                          "prominent"};
};
