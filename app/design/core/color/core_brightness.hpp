#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

enum class CoreBrightness { light, dark };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreBrightness> {
  static constexpr std::string_view type = "CoreBrightness";
  static constexpr std::array<std::string_view, 2> values{"light", "dark"};
};
