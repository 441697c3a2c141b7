#pragma once

#include "app/agent_team/team_run_snapshot.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The run file "agent-teams.json": one compact JSON array of runs, newest first, with no
/// version and no enclosing object.
namespace agent_team_run_file {

/// The error an active task gets when a stored run is restored.
inline constexpr std::string_view kInterruptedByExit = "앱이 종료되어 중단되었습니다. 작업 폴더를 확인하세요.";

std::string encode(const std::vector<TeamRunSnapshot>& runs);
/// The runs of a whole file. Throws (`FormatError`, or the parser's error for malformed
/// JSON) on anything that is not an array of runs; nothing is dropped or repaired.
std::vector<TeamRunSnapshot> decode(std::string_view text);

/// Every `queued`, `preparing` or `running` task becomes `interrupted` with
/// `kInterruptedByExit` in place of any earlier error; other tasks stay as they are.
std::vector<TeamRunSnapshot> interruptActive(std::vector<TeamRunSnapshot> runs);

/// Reads and decodes the run file in `folder` off the loop: none when the file does not
/// exist, the runs otherwise. An unreadable or malformed file throws and is left alone.
awaitable<std::optional<std::vector<TeamRunSnapshot>>> read(std::filesystem::path folder);

struct Restored {
  std::vector<TeamRunSnapshot> runs;
  /// Why writing the restored list back failed; the restore itself still succeeds.
  std::exception_ptr writeError;
};

/// Reads the run file, interrupts every active task and writes the result back before it
/// completes, so the file no longer shows a task as running. A missing file gives no runs
/// and writes nothing; a read failure throws and leaves the file untouched.
awaitable<Restored> restore(std::filesystem::path folder);

}  // namespace agent_team_run_file

}  // namespace tarvik
