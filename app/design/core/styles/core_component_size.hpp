#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

/// Sizes of the kit's components, smallest first; per-size default tables are keyed by it
/// and "smaller" means an earlier value.
enum class CoreComponentSize { xs, sm, md, lg, xl, xl2 };

/// The ladder of control heights in logical pixels: six rungs, 8 apart.
struct CoreControlSize {
  static constexpr std::array<double, 6> rungs{24, 32, 40, 48, 56, 64};

  /// True when `height` is exactly one of the rungs.
  static constexpr bool isRung(double height) {
    for (const double rung : rungs) {
      if (height == rung) return true;
    }
    return false;
  }
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreComponentSize> {
  static constexpr std::string_view type = "CoreComponentSize";
  static constexpr std::array<std::string_view, 6> values{"xs", "sm", "md", "lg", "xl", "xl2"};
};
