#pragma once

#include "app/agent_team/team_verification_check.hpp"
#include "platform/base/hash.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// One verification attempt of one task's worktree, with exactly one result per check.
///
/// Every way of building one checks, in this order: identity texts not empty and
/// `attempt` at least 1 ("Verification identity"); four results of four distinct checks
/// ("Exactly four distinct checks are required"; their order is free); no `running`
/// result once finished ("A finished attempt cannot be running"). A failed check throws
/// `FormatError` with that message.
class TeamVerification {
 public:
  using Time = std::chrono::sys_time<std::chrono::microseconds>;

  TeamVerification(std::string runId, std::string taskId, std::int64_t attempt, std::string worktreePath,
                   Time startedAt, std::vector<TeamCheckResult> results, std::optional<Time> finishedAt = {});

  /// One `notRun` result per check, in check order: the results of a new attempt.
  static std::vector<TeamCheckResult> freshResults();

  const std::string& runId() const { return runId_; }
  const std::string& taskId() const { return taskId_; }
  std::int64_t attempt() const { return attempt_; }
  /// The verified worktree with its symbolic links resolved.
  const std::string& worktreePath() const { return worktreePath_; }
  Time startedAt() const { return startedAt_; }
  const std::optional<Time>& finishedAt() const { return finishedAt_; }
  const std::vector<TeamCheckResult>& results() const { return results_; }

  /// The run id, "/" and the task id: the key of the task the attempt belongs to.
  std::string key() const { return runId_ + "/" + taskId_; }
  /// How many results are `passed`.
  int passed() const;

  /// The same attempt with `results`, finished at `finish` when given, else keeping its
  /// own finish time. The invariants are checked again.
  TeamVerification update(std::vector<TeamCheckResult> results, std::optional<Time> finish = {}) const;

  /// Members "runId", "taskId", "attempt", "worktreePath", "startedAt", "finishedAt"
  /// (only when finished), "results". Times as UTC ISO-8601 with milliseconds, and
  /// microseconds when there are any.
  nlohmann::ordered_json toJson() const;
  /// A null "finishedAt" reads as unfinished. Throws `FormatError`.
  static TeamVerification fromJson(const nlohmann::ordered_json& json);

  bool operator==(const TeamVerification&) const = default;

 private:
  std::string runId_;
  std::string taskId_;
  std::int64_t attempt_ = 1;
  std::string worktreePath_;
  Time startedAt_{};
  std::optional<Time> finishedAt_{};
  std::vector<TeamCheckResult> results_;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::TeamVerification> {
  std::size_t operator()(const tarvik::TeamVerification& v) const {
    const auto finished = v.finishedAt() ? std::optional<std::int64_t>(v.finishedAt()->time_since_epoch().count())
                                         : std::nullopt;
    return tarvik::platform::hashOf(v.runId(), v.taskId(), v.attempt(), v.worktreePath(),
                                    v.startedAt().time_since_epoch().count(), finished, v.results());
  }
};
