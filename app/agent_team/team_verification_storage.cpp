#include "app/agent_team/team_verification_storage.hpp"

#include "app/agent_team/team_storage_file.hpp"
#include "app/agent_team/team_verification_file.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"

namespace tarvik {

std::filesystem::path TeamVerificationStorage::filePath() const { return folder_ / team_verification_file::kFileName; }

awaitable<void> TeamVerificationStorage::save(std::string text) const {
  auto folder = folder_;
  auto write = [folder = std::move(folder), text = std::move(text)] {
    replaceTeamStorageFile(folder, team_verification_file::kFileName, text);
  };
  co_await platform::runOffLoop(std::move(write));
}

}  // namespace tarvik
