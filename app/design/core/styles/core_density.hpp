#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

/// Layout densities; every theme, surface constraint and density scope uses `standard`.
enum class CoreDensity { standard };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreDensity> {
  static constexpr std::string_view type = "CoreDensity";
  static constexpr std::array<std::string_view, 1> values{"standard"};
};
