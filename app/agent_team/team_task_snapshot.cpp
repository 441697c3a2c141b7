#include "app/agent_team/team_task_snapshot.hpp"

#include "app/agent_team/team_record_json.hpp"
#include "app/knowledge/knowledge_trace.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

namespace tarvik {

namespace {

constexpr std::string_view kTaskRecord = "TeamTaskSnapshot";

template <class T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

}  // namespace

TeamTaskSnapshot TeamTaskSnapshot::copyWith(Changes changes) const {
  auto copy = *this;
  if (changes.spec) copy.spec = std::move(*changes.spec);
  if (changes.status) copy.status = *changes.status;
  if (changes.worktreePath) copy.worktreePath = std::move(changes.worktreePath);
  if (changes.branch) copy.branch = std::move(changes.branch);
  if (changes.output) copy.output = std::move(*changes.output);
  if (changes.error) copy.error = std::move(changes.error);
  if (changes.exitCode) copy.exitCode = changes.exitCode;
  return copy;
}

nlohmann::ordered_json TeamTaskSnapshot::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["id"] = id;
  json["spec"] = spec.toJson();
  json["status"] = std::string(platform::enumValueName(status));
  json["worktreePath"] = orNull(worktreePath);
  json["branch"] = orNull(branch);
  json["output"] = output;
  json["error"] = orNull(error);
  json["exitCode"] = orNull(exitCode);
  if (evidence) json["evidence"] = evidence->toJson();
  return json;
}

TeamTaskSnapshot TeamTaskSnapshot::fromJson(const nlohmann::ordered_json& json) {
  using namespace team_record_json;
  TeamTaskSnapshot task;
  task.id = requiredText(json, kTaskRecord, "id");
  const auto& spec = member(json, kTaskRecord, "spec");
  if (spec.is_null()) fail(kTaskRecord, "spec", "missing");
  if (!spec.is_object()) fail(kTaskRecord, "spec", "not an object");
  task.spec = TeamTaskSpec::fromJson(spec);
  task.status = requiredName<TeamTaskStatus>(json, kTaskRecord, "status");
  task.worktreePath = optionalText(json, kTaskRecord, "worktreePath");
  task.branch = optionalText(json, kTaskRecord, "branch");
  task.output = optionalText(json, kTaskRecord, "output").value_or("");
  task.error = optionalText(json, kTaskRecord, "error");
  task.exitCode = optionalInteger(json, kTaskRecord, "exitCode");
  // Evidence is an extra for the views: a value of another kind is dropped, not an error.
  const auto& evidence = member(json, kTaskRecord, "evidence");
  if (evidence.is_object()) {
    try {
      task.evidence = std::make_shared<const KnowledgeTrace>(KnowledgeTrace::fromJson(evidence));
    } catch (const platform::FormatError& error) {
      fail(kTaskRecord, "evidence", std::string("not a knowledge trace (") + error.what() + ")");
    }
  }
  return task;
}

}  // namespace tarvik
