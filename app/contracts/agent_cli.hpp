#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

/// The outside coding-agent command lines the product runs.
enum class AgentCli { codex, claude, opencode };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::AgentCli> {
  static constexpr std::string_view type = "AgentCli";
  static constexpr std::array<std::string_view, 3> values{"codex", "claude", "opencode"};
};
