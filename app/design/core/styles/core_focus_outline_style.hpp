#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

/// The focus ring drawn around a focused control; every field optional. Where nothing
/// sets a field the kit uses: offset 4, border colour "focus-ring", width 2 (0 draws no
/// ring), duration 150 ms, opacity 1; the radius follows the control, and the gap band
/// (offset minus width) is painted in `gapColor` only when one is set.
struct CoreFocusOutlineStyle {
  std::optional<double> offset{};
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<CoreColor> borderColor{};
  std::optional<double> width{};
  std::optional<CoreColor> gapColor{};
  std::optional<std::chrono::microseconds> duration{};
  std::optional<double> opacity{};

  static constexpr auto fields() {
    using S = CoreFocusOutlineStyle;
    return std::tuple(&S::offset, &S::borderRadius, &S::borderColor, &S::width, &S::gapColor,
                      &S::duration, &S::opacity);
  }

  struct Changes {
    std::optional<CoreBorderRadius> borderRadius{};
    std::optional<CoreColor> borderColor{};
    std::optional<std::chrono::microseconds> duration{};
  };
  CoreFocusOutlineStyle copyWith(const Changes& changes) const;

  /// `other`'s set fields win.
  CoreFocusOutlineStyle merge(const std::optional<CoreFocusOutlineStyle>& other) const {
    return mergeFields(*this, other);
  }

  bool operator==(const CoreFocusOutlineStyle&) const = default;
};

/// How a focus ring follows its control.
enum class CoreFocusOutlineShape { rectangle, circle };

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreFocusOutlineStyle> : tarvik::FieldHash<tarvik::CoreFocusOutlineStyle> {
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreFocusOutlineShape> {
  static constexpr std::string_view type = "CoreFocusOutlineShape";
  static constexpr std::array<std::string_view, 2> values{"rectangle", "circle"};
};
