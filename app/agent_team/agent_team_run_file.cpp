#include "app/agent_team/agent_team_run_file.hpp"

#include "app/agent_team/agent_team_storage.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/net/json_text.hpp"
#include "platform/text/utf8.hpp"

#include <nlohmann/json.hpp>

#include <system_error>

namespace tarvik::agent_team_run_file {

std::string encode(const std::vector<TeamRunSnapshot>& runs) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& run : runs) list.push_back(run.toJson());
  // The outputs make the text large: written eight plain bytes at a time, as `dump()`
  // writes it, which alone refuses text that is not UTF-8.
  const auto text = platform::compactJsonText(list);
  const std::string_view written(text.data(), text.size());
  if (!platform::isValidUtf8(written)) return list.dump();
  return std::string(written);
}

std::vector<TeamRunSnapshot> decode(std::string_view text) {
  const auto json = nlohmann::ordered_json::parse(text);
  if (!json.is_array()) throw platform::FormatError("agent-teams.json: the top level is not an array");
  std::vector<TeamRunSnapshot> runs;
  runs.reserve(json.size());
  for (const auto& run : json) {
    if (!run.is_object()) throw platform::FormatError("agent-teams.json: a run is not a JSON object");
    runs.push_back(TeamRunSnapshot::fromJson(run));
  }
  return runs;
}

std::vector<TeamRunSnapshot> interruptActive(std::vector<TeamRunSnapshot> runs) {
  for (auto& run : runs) {
    for (auto& task : run.tasks) {
      if (!isActive(task.status)) continue;
      task.status = TeamTaskStatus::interrupted;
      task.error = std::string(kInterruptedByExit);
    }
  }
  return runs;
}

awaitable<std::optional<std::vector<TeamRunSnapshot>>> read(std::filesystem::path folder) {
  auto path = folder / AgentTeamStorage::kRunFileName;
  auto load = [path = std::move(path)]() -> std::optional<std::vector<TeamRunSnapshot>> {
    std::error_code error;
    // exists() clears the error for a plain "not found" and keeps it for anything worse.
    const bool exists = std::filesystem::exists(path, error);
    if (error) throw std::filesystem::filesystem_error("stat failed", path, error);
    if (!exists) return std::nullopt;
    return decode(platform::readFileBytes(path));
  };
  co_return co_await platform::runOffLoop(std::move(load));
}

awaitable<Restored> restore(std::filesystem::path folder) {
  auto stored = co_await read(folder);
  Restored restored;
  if (!stored) co_return restored;
  restored.runs = interruptActive(std::move(*stored));
  const AgentTeamStorage storage(std::move(folder));
  try {
    co_await storage.writeMetadata(encode(restored.runs));
  } catch (...) {
    restored.writeError = std::current_exception();
  }
  co_return restored;
}

}  // namespace tarvik::agent_team_run_file
