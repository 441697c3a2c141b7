#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

/// How much a launch is trusted. `agent`: a process run on a coding agent's behalf; it
/// needs the launcher's egress proxy. `humanTerminal`: every other launch.
enum class SandboxProfile { agent, humanTerminal };

/// The platform whose rules the launcher and the allow list follow. The program runs on
/// Linux; the Windows rules are kept as written so that they stay tested.
enum class DesktopPlatform { windows, linuxDesktop };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::SandboxProfile> {
  static constexpr std::string_view type = "SandboxProfile";
  static constexpr std::array<std::string_view, 2> values{"agent", "humanTerminal"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::DesktopPlatform> {
  static constexpr std::string_view type = "DesktopPlatform";
  static constexpr std::array<std::string_view, 2> values{"windows", "linux"};
};
