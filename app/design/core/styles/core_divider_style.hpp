#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

/// A divider line. Kit values: colour "outline-variant" (falling back to "outline") and
/// thickness 1; a thickness of 0 draws no line.
struct CoreDividerStyle {
  std::optional<CoreColor> color{};
  std::optional<double> thickness{};

  static constexpr auto fields() {
    return std::tuple(&CoreDividerStyle::color, &CoreDividerStyle::thickness);
  }
  CoreDividerStyle merge(const std::optional<CoreDividerStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreDividerStyle&) const = default;
};

enum class CoreDividerOrientation { horizontal, vertical };

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreDividerStyle> : tarvik::FieldHash<tarvik::CoreDividerStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreDividerOrientation> {
  static constexpr std::string_view type = "CoreDividerOrientation";
  static constexpr std::array<std::string_view, 2> values{"horizontal", "vertical"};
};
