#include "app/agent_team/agent_team_storage.hpp"

#include "app/agent_team/team_storage_file.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

namespace tarvik {

namespace {

bool isRunIdStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool AgentTeamStorage::isValidRunId(const std::string& runId) {
  if (runId.empty() || !isRunIdStart(runId.front())) return false;
  for (const char c : runId) {
    if (!isRunIdStart(c) && c != '_' && c != '-') return false;
  }
  return true;
}

awaitable<void> AgentTeamStorage::writeMetadata(std::string text) const {
  auto folder = folder_;
  auto write = [folder = std::move(folder), text = std::move(text)] {
    replaceTeamStorageFile(folder, kRunFileName, text);
  };
  co_await platform::runOffLoop(std::move(write));
}

awaitable<void> AgentTeamStorage::createRunDirectory(std::string runId) const {
  if (!isValidRunId(runId)) throw platform::ArgumentError("runId", "Invalid private run identifier", runId);
  auto path = folder_ / runId;
  auto create = [path = std::move(path)] { std::filesystem::create_directories(path); };
  co_await platform::runOffLoop(std::move(create));
}

}  // namespace tarvik
