#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include <optional>
#include <tuple>

namespace tarvik {

/// Size and colour of an icon inside a component.
struct CoreIconStyle {
  std::optional<double> size{};  ///< edge length
  std::optional<CoreColor> color{};

  static constexpr auto fields() { return std::tuple(&CoreIconStyle::size, &CoreIconStyle::color); }

  /// A copy with `color` replaced when given.
  CoreIconStyle copyWith(std::optional<CoreColor> newColor) const {
    return {.size = size, .color = laterWins(color, newColor)};
  }
  CoreIconStyle merge(const std::optional<CoreIconStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreIconStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreIconStyle> : tarvik::FieldHash<tarvik::CoreIconStyle> {};
