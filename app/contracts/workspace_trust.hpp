#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

/// Whether the user trusts a repository. Every value after `trusted` counts as
/// restricted.
enum class WorkspaceTrust { trusted, untrusted };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::WorkspaceTrust> {
  static constexpr std::string_view type = "WorkspaceTrust";
  static constexpr std::array<std::string_view, 2> values{"trusted", "untrusted"};
};
