#pragma once

#include "app/design/core/styles/core_style_merge.hpp"

#include <optional>
#include <tuple>

namespace tarvik {

/// The colour picker's trigger. Kit values: hexadecimal field 96 wide, trigger at least 184.
struct CoreColorPickerStyle {
  std::optional<double> hexFieldWidth{};
  std::optional<double> triggerMinWidth{};

  static constexpr auto fields() {
    return std::tuple(&CoreColorPickerStyle::hexFieldWidth, &CoreColorPickerStyle::triggerMinWidth);
  }
  CoreColorPickerStyle merge(const std::optional<CoreColorPickerStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreColorPickerStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreColorPickerStyle> : tarvik::FieldHash<tarvik::CoreColorPickerStyle> {};
