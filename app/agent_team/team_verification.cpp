#include "app/agent_team/team_verification.hpp"

#include "app/agent_team/team_record_json.hpp"
#include "app/agent_team/team_verification_json.hpp"
#include "app/contracts/wire/iso_time.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bitset>

namespace tarvik {

namespace {

constexpr std::string_view kAttemptRecord = "TeamVerification";

std::string verificationTimeText(TeamVerification::Time time) { return formatIsoDateTime(DateTime{time, true}); }

TeamVerification::Time verificationTimeOf(const std::string& text) { return parseIsoDateTime(text).instant; }

}  // namespace

TeamVerification::TeamVerification(std::string runId, std::string taskId, std::int64_t attempt,
                                   std::string worktreePath, Time startedAt, std::vector<TeamCheckResult> results,
                                   std::optional<Time> finishedAt)
    : runId_(std::move(runId)),
      taskId_(std::move(taskId)),
      attempt_(attempt),
      worktreePath_(std::move(worktreePath)),
      startedAt_(startedAt),
      finishedAt_(finishedAt),
      results_(std::move(results)) {
  if (runId_.empty() || taskId_.empty() || worktreePath_.empty() || attempt_ < 1) {
    throw platform::FormatError("Verification identity");
  }
  std::bitset<platform::EnumNames<TeamCheck>::values.size()> seen;
  for (const auto& result : results_) seen.set(static_cast<std::size_t>(result.check));
  if (results_.size() != seen.size() || !seen.all()) {
    throw platform::FormatError("Exactly four distinct checks are required");
  }
  if (finishedAt_ && std::any_of(results_.begin(), results_.end(), [](const TeamCheckResult& r) {
        return r.state == TeamCheckState::running;
      })) {
    throw platform::FormatError("A finished attempt cannot be running");
  }
}

std::vector<TeamCheckResult> TeamVerification::freshResults() {
  std::vector<TeamCheckResult> results;
  for (const auto check : platform::enumValues<TeamCheck>()) results.push_back(TeamCheckResult{.check = check});
  return results;
}

int TeamVerification::passed() const {
  return static_cast<int>(std::count_if(results_.begin(), results_.end(), [](const TeamCheckResult& r) {
    return r.state == TeamCheckState::passed;
  }));
}

TeamVerification TeamVerification::update(std::vector<TeamCheckResult> results, std::optional<Time> finish) const {
  return TeamVerification(runId_, taskId_, attempt_, worktreePath_, startedAt_, std::move(results),
                          finish ? finish : finishedAt_);
}

nlohmann::ordered_json TeamVerification::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["runId"] = runId_;
  json["taskId"] = taskId_;
  json["attempt"] = attempt_;
  json["worktreePath"] = worktreePath_;
  json["startedAt"] = verificationTimeText(startedAt_);
  if (finishedAt_) json["finishedAt"] = verificationTimeText(*finishedAt_);
  auto results = nlohmann::ordered_json::array();
  for (const auto& result : results_) results.push_back(result.toJson());
  json["results"] = std::move(results);
  return json;
}

TeamVerification TeamVerification::fromJson(const nlohmann::ordered_json& json) {
  namespace rj = team_record_json;
  auto runId = rj::requiredText(json, kAttemptRecord, "runId");
  auto taskId = rj::requiredText(json, kAttemptRecord, "taskId");
  const auto attempt = team_verification_json::requiredInteger(json, kAttemptRecord, "attempt");
  auto worktreePath = rj::requiredText(json, kAttemptRecord, "worktreePath");
  const auto startedAt = verificationTimeOf(rj::requiredText(json, kAttemptRecord, "startedAt"));
  std::optional<Time> finishedAt;
  if (const auto text = rj::optionalText(json, kAttemptRecord, "finishedAt")) finishedAt = verificationTimeOf(*text);
  const auto& list = rj::member(json, kAttemptRecord, "results");
  if (!list.is_array()) rj::fail(kAttemptRecord, "results", "not an array");
  std::vector<TeamCheckResult> results;
  for (const auto& result : list) {
    if (!result.is_object()) rj::fail(kAttemptRecord, "results", "not a list of objects");
    results.push_back(TeamCheckResult::fromJson(result));
  }
  return TeamVerification(std::move(runId), std::move(taskId), attempt, std::move(worktreePath), startedAt,
                          std::move(results), finishedAt);
}

}  // namespace tarvik
