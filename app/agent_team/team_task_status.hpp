#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

/// Where one task of an agent-team run stands. The first three are active: they keep the
/// controller busy, can be cancelled, and turn `interrupted` when a stored run is restored.
enum class TeamTaskStatus { queued, preparing, running, review, completed, failed, cancelled, interrupted };

/// The Korean label shown on cards and in the task list ("대기", "실행 중", ...).
std::string_view teamTaskStatusLabel(TeamTaskStatus status);

/// `queued`, `preparing` and `running`.
bool isActive(TeamTaskStatus status);

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::TeamTaskStatus> {
  static constexpr std::string_view type = "TeamTaskStatus";
  static constexpr std::array<std::string_view, 8> values{"queued",    "preparing", "running",   "review",
                                                          "completed", "failed",    "cancelled", "interrupted"};
};
