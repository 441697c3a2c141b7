#pragma once

#include "app/agent_team/team_task_snapshot.hpp"
#include "platform/base/hash.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace tarvik {

/// The recorded state of one run: its repository, the commit every worktree starts from,
/// and its tasks in the order of the request.
struct TeamRunSnapshot {
  /// Microseconds since the epoch at the start, "-", and the controller's start counter.
  std::string id{};
  /// The repository's top-level folder as git printed it.
  std::string repositoryPath{};
  std::string baseSha{};
  std::vector<TeamTaskSnapshot> tasks{};
  /// How many tasks may be preparing or running at once.
  int maxConcurrent = 2;

  TeamRunSnapshot withTasks(std::vector<TeamTaskSnapshot> newTasks) const;

  /// Keys "id", "repositoryPath", "baseSha", "tasks", "maxConcurrent".
  nlohmann::ordered_json toJson() const;
  /// Throws `FormatError` on a missing required key or a value of the wrong kind. An absent
  /// "maxConcurrent" reads as 2; the value read is not range-checked.
  static TeamRunSnapshot fromJson(const nlohmann::ordered_json& json);

  bool operator==(const TeamRunSnapshot&) const = default;
};

/// A task together with the run it belongs to.
struct TeamRunTask {
  TeamRunSnapshot run{};
  TeamTaskSnapshot task{};
  bool operator==(const TeamRunTask&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::TeamRunSnapshot> {
  std::size_t operator()(const tarvik::TeamRunSnapshot& r) const {
    return tarvik::platform::hashOf(r.id, r.repositoryPath, r.baseSha, r.tasks, r.maxConcurrent);
  }
};
