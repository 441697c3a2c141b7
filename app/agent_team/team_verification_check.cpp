#include "app/agent_team/team_verification_check.hpp"

#include "app/agent_team/team_record_json.hpp"
#include "app/agent_team/team_verification_json.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace tarvik {

namespace {

constexpr std::string_view kResultRecord = "TeamCheckResult";

void putCheckInteger(nlohmann::ordered_json& json, const char* key, const std::optional<std::int64_t>& value) {
  if (value) json[key] = *value;
}

}  // namespace

std::string_view teamCheckLabel(TeamCheck check) {
  switch (check) {
    case TeamCheck::analyze:
      return "정적 분석";
    case TeamCheck::unit:
      return "단위 테스트";
    case TeamCheck::golden:
      return "골든 테스트";
    case TeamCheck::integration:
      return "통합 테스트";
  }
  return "?";
}

bool isTestCheck(TeamCheck check) { return check != TeamCheck::analyze; }

bool isFinished(TeamCheckState state) {
  return state != TeamCheckState::notRun && state != TeamCheckState::running;
}

TeamCheckResult TeamCheckResult::withState(TeamCheckState newState) const {
  auto copy = *this;
  copy.state = newState;
  return copy;
}

nlohmann::ordered_json TeamCheckResult::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["check"] = std::string(platform::enumValueName(check));
  json["state"] = std::string(platform::enumValueName(state));
  if (reason) json["reason"] = std::string(platform::enumValueName(*reason));
  putCheckInteger(json, "exitCode", exitCode);
  putCheckInteger(json, "durationMs", durationMs);
  putCheckInteger(json, "passedTests", passedTests);
  putCheckInteger(json, "failedTests", failedTests);
  putCheckInteger(json, "skippedTests", skippedTests);
  return json;
}

TeamCheckResult TeamCheckResult::fromJson(const nlohmann::ordered_json& json) {
  namespace rj = team_record_json;
  namespace vj = team_verification_json;
  TeamCheckResult result;
  result.check = rj::requiredName<TeamCheck>(json, kResultRecord, "check");
  result.state = rj::requiredName<TeamCheckState>(json, kResultRecord, "state");
  result.passedTests = vj::optionalCount(json, kResultRecord, "passedTests");
  if (result.state == TeamCheckState::passed && isTestCheck(result.check) &&
      (!result.passedTests || *result.passedTests < 1)) {
    throw platform::FormatError("A passed test check needs actual tests");
  }
  if (!rj::member(json, kResultRecord, "reason").is_null()) {
    result.reason = rj::requiredName<TeamCheckReason>(json, kResultRecord, "reason");
  }
  result.exitCode = vj::optionalInteger(json, kResultRecord, "exitCode");
  result.durationMs = vj::optionalCount(json, kResultRecord, "durationMs");
  result.failedTests = vj::optionalCount(json, kResultRecord, "failedTests");
  result.skippedTests = vj::optionalCount(json, kResultRecord, "skippedTests");
  return result;
}

}  // namespace tarvik
