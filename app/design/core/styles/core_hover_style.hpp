#pragma once

#include "app/design/core/styles/core_style_merge.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

/// Timing of hover cards.
struct CoreHoverStyle {
  std::optional<std::chrono::microseconds> showDelay{};  ///< rest on the trigger before opening
  std::optional<std::chrono::microseconds> hideDelay{};  ///< after leaving, before closing

  static constexpr auto fields() {
    return std::tuple(&CoreHoverStyle::showDelay, &CoreHoverStyle::hideDelay);
  }
  CoreHoverStyle merge(const std::optional<CoreHoverStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreHoverStyle&) const = default;

  /// The layer the kit's hover card puts over the empty record: both delays 150 ms.
  static CoreHoverStyle defaults() {
    return {.showDelay = std::chrono::milliseconds(150),
            .hideDelay = std::chrono::milliseconds(150)};
  }
};

/// The effect a hover trigger plays on its content while the pointer is over it.
enum class CoreHoverEffect { none, scaleUp, scaleDown, dim, brighten, dropShadow };

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreHoverStyle> : tarvik::FieldHash<tarvik::CoreHoverStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreHoverEffect> {
  static constexpr std::string_view type = "CoreHoverEffect";
  static constexpr std::array<std::string_view, 6> values{"none", "scaleUp", "scaleDown",
                                                          "dim",  "brighten", "dropShadow"};
};
