#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreProgressSize { xs2, xs, sm, md, lg, xl };
enum class CoreProgressTone { primary, success, warning, destructive };

/// A progress bar. Kit values: fully rounded; the track is "surface-container-high" unless
/// `trackOpacity` derives it from the indicator colour.
struct CoreProgressStyle {
  std::optional<CoreColor> indicatorColor{};
  std::optional<CoreColor> trackColor{};
  std::optional<double> trackOpacity{};
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<double> thickness{};

  static constexpr auto fields() {
    using S = CoreProgressStyle;
    return std::tuple(&S::indicatorColor, &S::trackColor, &S::trackOpacity, &S::borderRadius,
                      &S::thickness);
  }
  CoreProgressStyle merge(const std::optional<CoreProgressStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreProgressStyle&) const = default;

  /// "label-medium" in "on-surface-variant" at weight 400, built once.
  static const CoreTextStyle& defaultValueLabelStyle();
  static const std::map<CoreProgressTone, CoreProgressStyle>& defaultsByTone();
  static const std::map<CoreProgressSize, CoreProgressStyle>& defaultsBySize();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreProgressStyle> : tarvik::FieldHash<tarvik::CoreProgressStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreProgressSize> {
  static constexpr std::string_view type = "CoreProgressSize";
  static constexpr std::array<std::string_view, 6> values{"xs2", "xs", "sm", "md", "lg", "xl"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreProgressTone> {
  static constexpr std::string_view type = "CoreProgressTone";
  static constexpr std::array<std::string_view, 4> values{"primary", "success", "warning",
                                                          "destructive"};
};
