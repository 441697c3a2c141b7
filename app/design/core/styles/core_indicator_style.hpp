#pragma once

#include "app/design/core/styles/core_style_merge.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreIndicatorHorizontalPosition { start, center, end };
enum class CoreIndicatorVerticalPosition { top, center, bottom };

/// A dot pinned to a corner of another view, with a "surface" ring round it; the marker and
/// ring stand at `offset` minus `ringWidth` from the corner's two edges.
struct CoreIndicatorStyle {
  std::optional<double> offset{};     ///< from the corner (kit value 0)
  std::optional<double> ringWidth{};  ///< kit value 2; 0 draws no ring

  static constexpr auto fields() {
    return std::tuple(&CoreIndicatorStyle::offset, &CoreIndicatorStyle::ringWidth);
  }
  CoreIndicatorStyle merge(const std::optional<CoreIndicatorStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreIndicatorStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreIndicatorStyle> : tarvik::FieldHash<tarvik::CoreIndicatorStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreIndicatorHorizontalPosition> {
  static constexpr std::string_view type = "CoreIndicatorHorizontalPosition";
  static constexpr std::array<std::string_view, 3> values{"start", "center", "end"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreIndicatorVerticalPosition> {
  static constexpr std::string_view type = "CoreIndicatorVerticalPosition";
  static constexpr std::array<std::string_view, 3> values{"top", "center", "bottom"};
};
