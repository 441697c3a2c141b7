#pragma once

#include "app/settings/agent_launch_profile.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The outside work of the agent team. So far: judging an agent's result from what it
/// printed, and cleaning what it printed for the task record.
class AgentTeamExecutor {
 public:
  /// How much of an agent's output a task keeps, in UTF-16 code units.
  static constexpr std::size_t kOutputLimit = 64000;

  /// Why a finished agent run did not succeed, judged from its exit code and its standard
  /// output: claude's one JSON result object, or the JSON event lines of codex and
  /// opencode. None for a success.
  static std::optional<std::string> resultError(CodingAgent provider, std::string_view output, int exitCode);

  /// `text` without terminal control sequences and control characters (tab, line feed and
  /// carriage return stay), cut to its last `kOutputLimit` UTF-16 units at a character
  /// boundary. Malformed UTF-8 becomes U+FFFD first.
  static std::string bounded(std::string_view text);
};

}  // namespace tarvik
