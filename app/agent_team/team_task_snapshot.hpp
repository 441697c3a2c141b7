#pragma once

#include "app/agent_team/team_task_request.hpp"
#include "app/agent_team/team_task_status.hpp"
#include "platform/base/hash.hpp"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>

namespace tarvik {

struct KnowledgeTrace;

/// The recorded state of one task of a run.
struct TeamTaskSnapshot {
  /// "task-" and the task's one-based position in its run.
  std::string id{};
  TeamTaskSpec spec{};
  TeamTaskStatus status = TeamTaskStatus::queued;
  /// Set together with `branch` once the task's worktree exists.
  std::optional<std::string> worktreePath{};
  std::optional<std::string> branch{};
  /// What the agent printed, cleaned and cut to its newest part.
  std::string output{};
  /// Why the task failed or was interrupted, or why its result could not be confirmed.
  std::optional<std::string> error{};
  std::optional<int> exitCode{};
  /// The project knowledge retrieved for the prompt when the run started; it never
  /// changes afterwards. Shared, and compared by identity.
  std::shared_ptr<const KnowledgeTrace> evidence{};

  /// The values a change may carry; an absent one keeps the current field. `id` and
  /// `evidence` never change, and a field that holds a value cannot be cleared this way.
  struct Changes {
    std::optional<TeamTaskSpec> spec{};
    std::optional<TeamTaskStatus> status{};
    std::optional<std::string> worktreePath{};
    std::optional<std::string> branch{};
    std::optional<std::string> output{};
    std::optional<std::string> error{};
    std::optional<int> exitCode{};
  };
  TeamTaskSnapshot copyWith(Changes changes) const;

  /// Keys "id", "spec", "status", then "worktreePath", "branch", "output", "error" and
  /// "exitCode" always (null when absent), then "evidence" when present.
  nlohmann::ordered_json toJson() const;
  /// Throws `FormatError` on a missing required key or a value of the wrong kind. An
  /// "evidence" that is not an object gives no evidence; an object that is no trace fails
  /// the read like any other malformed value, so the stored trace is never lost.
  static TeamTaskSnapshot fromJson(const nlohmann::ordered_json& json);

  bool operator==(const TeamTaskSnapshot&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::TeamTaskSnapshot> {
  std::size_t operator()(const tarvik::TeamTaskSnapshot& t) const {
    return tarvik::platform::hashOf(t.id, t.spec, t.status, t.worktreePath, t.branch, t.output, t.error,
                                    t.exitCode, t.evidence);
  }
};
