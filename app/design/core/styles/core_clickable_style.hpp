#pragma once

#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_offset.hpp"
#include "app/design/core/styles/core_focus_outline_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include <chrono>
#include <optional>
#include <tuple>

namespace tarvik {

/// Press and focus feedback of a clickable area. Kit values where nothing is set: radius 4,
/// the kit's focus ring, pressed scale 0.97, no pressed offset, disabled opacity 0.5 and a
/// 100 ms press animation.
struct CoreClickableStyle {
  std::optional<CoreBorderRadius> borderRadius{};  ///< also the focus ring's default radius
  std::optional<CoreFocusOutlineStyle> focusOutline{};
  std::optional<double> pressedScale{};       ///< 1 disables scaling
  std::optional<CoreOffset> pressedOffset{};  ///< multiplied by the theme's size scale
  std::optional<double> disabledOpacity{};    ///< 1 keeps disabled content undimmed
  std::optional<std::chrono::microseconds> duration{};

  static constexpr auto fields() {
    using S = CoreClickableStyle;
    return std::tuple(&S::borderRadius, &S::focusOutline, &S::pressedScale, &S::pressedOffset,
                      &S::disabledOpacity, &S::duration);
  }

  struct Changes {
    std::optional<double> pressedScale{};
    std::optional<CoreOffset> pressedOffset{};
  };
  CoreClickableStyle copyWith(const Changes& changes) const {
    CoreClickableStyle out = *this;
    out.pressedScale = laterWins(pressedScale, changes.pressedScale);
    out.pressedOffset = laterWins(pressedOffset, changes.pressedOffset);
    return out;
  }
  CoreClickableStyle merge(const std::optional<CoreClickableStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreClickableStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreClickableStyle> : tarvik::FieldHash<tarvik::CoreClickableStyle> {};
