#include "app/agent_team/team_run_snapshot.hpp"

#include "app/agent_team/team_record_json.hpp"

#include <nlohmann/json.hpp>

namespace tarvik {

namespace {
constexpr std::string_view kRunRecord = "TeamRunSnapshot";
}

TeamRunSnapshot TeamRunSnapshot::withTasks(std::vector<TeamTaskSnapshot> newTasks) const {
  auto copy = *this;
  copy.tasks = std::move(newTasks);
  return copy;
}

nlohmann::ordered_json TeamRunSnapshot::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["id"] = id;
  json["repositoryPath"] = repositoryPath;
  json["baseSha"] = baseSha;
  auto list = nlohmann::ordered_json::array();
  for (const auto& task : tasks) list.push_back(task.toJson());
  json["tasks"] = std::move(list);
  json["maxConcurrent"] = maxConcurrent;
  return json;
}

TeamRunSnapshot TeamRunSnapshot::fromJson(const nlohmann::ordered_json& json) {
  using namespace team_record_json;
  TeamRunSnapshot run;
  run.id = requiredText(json, kRunRecord, "id");
  run.repositoryPath = requiredText(json, kRunRecord, "repositoryPath");
  run.baseSha = requiredText(json, kRunRecord, "baseSha");
  const auto& tasks = member(json, kRunRecord, "tasks");
  if (tasks.is_null()) fail(kRunRecord, "tasks", "missing");
  if (!tasks.is_array()) fail(kRunRecord, "tasks", "not an array");
  run.tasks.reserve(tasks.size());
  for (const auto& task : tasks) {
    if (!task.is_object()) fail(kRunRecord, "tasks", "holding a value that is not an object");
    run.tasks.push_back(TeamTaskSnapshot::fromJson(task));
  }
  run.maxConcurrent = optionalInteger(json, kRunRecord, "maxConcurrent").value_or(2);
  return run;
}

}  // namespace tarvik
