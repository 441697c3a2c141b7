#pragma once

#include "app/agent_team/team_run_snapshot.hpp"
#include "app/contracts/launch_posture.hpp"
#include "app/settings/agent_launch_profile.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/base/errors.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {
class Clock;
}

namespace tarvik {

class LaunchedProcess;
class ProcessLauncher;
class TarvikXtermSession;

/// A task's worktree holds changes, untracked or ignored files.
class WorktreeHasChanges : public platform::StateError {
 public:
  explicit WorktreeHasChanges(std::vector<std::string> entries);
  /// The lines of the worktree's porcelain status.
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

struct TeamRepositoryState {
  std::string baseSha;
  std::string repositoryPath;
  bool operator==(const TeamRepositoryState&) const = default;
};

struct TeamWorktree {
  std::string branch;
  std::string path;
  bool operator==(const TeamWorktree&) const = default;
};

/// The outside work of the agent team in the user's repository: checking it and reading
/// its HEAD, a branch and a worktree per task, and the safe removal of a task's worktree.
/// Judges an agent's result from what it printed, and cleans what it printed.
///
/// Every git command in a task's worktree names the worktree's administrative folder
/// (found under the repository's own "worktrees" folder) and runs with fsmonitor, hooks
/// and content filters off: the agent could have repointed the worktree's ".git" file at
/// a configuration of its choosing, whose commands would run outside its containment. In
/// the main checkout those options apply unless the repository is trusted.
class AgentTeamExecutor {
 public:
  struct Options {
    /// The sandbox's launcher without a network policy, for the "--help" probe.
    std::shared_ptr<ProcessLauncher> launcher{};
    /// The sandbox's launcher for the task's network policy.
    std::function<std::shared_ptr<ProcessLauncher>(const TeamTaskSnapshot&)> launcherFor{};
    /// The application's launcher without proxy, for every git command.
    std::shared_ptr<ProcessLauncher> processLauncher{};
    platform::Clock* clock = nullptr;
    TrustLookup trustOf{};
    /// The "worktrees" folder of the agent-team folder.
    std::filesystem::path worktreesDirectory{};
    /// How long the "--help" probe of an agent command may take.
    std::chrono::milliseconds probeTimeLimit = std::chrono::seconds(10);
  };
  explicit AgentTeamExecutor(Options options);

  /// The repository's top-level folder and HEAD. Fails when the repository has changes or
  /// untracked files that are not ignored.
  awaitable<TeamRepositoryState> inspect(std::string folder);
  /// A new branch "tarvik/team/<run>/<task>" and its worktree at the run's base commit.
  awaitable<TeamWorktree> prepare(TeamRunSnapshot run, TeamTaskSnapshot task);
  /// True when the task's worktree may and should be removed, false when there is
  /// nothing to remove. Refuses (state errors) whatever the team did not create, locked or
  /// moved worktrees, and without `force` a worktree with changes (`WorktreeHasChanges`).
  /// Changes nothing on disk.
  awaitable<bool> checkWorktreeRemoval(TeamRunSnapshot run, TeamTaskSnapshot task, bool force = false);
  /// Removes the task's worktree; with `preserveChanges`, first keeps its changes in a
  /// stash and a backup reference, whose name is the result. The branch stays.
  awaitable<std::optional<std::string>> removeWorktree(TeamRunSnapshot run, TeamTaskSnapshot task, bool force,
                                                       bool preserveChanges);

  /// Starts the task's agent headless in its worktree through the task's launcher; the
  /// caller writes the prompt to its standard input and reads its output. Fails for a
  /// task without a worktree and for an agent that cannot run restricted in an untrusted
  /// repository (`RestrictedLaunchRefused`).
  awaitable<std::unique_ptr<LaunchedProcess>> launch(TeamTaskSnapshot task);
  /// Starts the task's agent with its prompt in a 120 by 40 pseudo-terminal in its
  /// worktree through the task's launcher.
  awaitable<std::unique_ptr<TarvikXtermSession>> launchTerminal(TeamTaskSnapshot task);

  /// The options every git command in the task's worktree `worktree` starts with: its
  /// administrative folder, its work tree and the untrusted-repository overrides.
  awaitable<std::vector<std::string>> gitOptionsForWorktree(TeamRunSnapshot run, std::string worktree);
  /// Fails (`UnsafeWorktree`), saying why, when the worktree's `.git` is no longer the
  /// link `prepare` made or a repository inside it has hooks or settings that run
  /// commands: the person's own git would run the agent's commands there. Every git
  /// command of ours in the worktree checks this first.
  awaitable<void> checkWorktree(TeamRunSnapshot run, std::string worktree);

  /// The application's launcher without proxy.
  const std::shared_ptr<ProcessLauncher>& processLauncher() const { return options_.processLauncher; }
  /// The repository-trust lookup the launch postures come from.
  const TrustLookup& trustLookup() const { return options_.trustOf; }

  std::filesystem::path worktreePathOf(const std::string& runId, const std::string& taskId) const;
  static std::string branchOf(const std::string& runId, const std::string& taskId);

  /// How much of an agent's output a task keeps, in UTF-16 code units.
  static constexpr std::size_t kOutputLimit = 64000;

  /// Why a finished agent run did not succeed, judged from its exit code and its standard
  /// output: claude's one JSON result object, or the JSON event lines of codex and
  /// opencode. None for a success.
  static std::optional<std::string> resultError(CodingAgent provider, std::string_view output, int exitCode);

  /// `text` without terminal control sequences and control characters (tab, line feed and
  /// carriage return stay), cut to its last `kOutputLimit` UTF-16 units at a character
  /// boundary. Malformed UTF-8 becomes U+FFFD first.
  static std::string bounded(std::string_view text);

 private:
  awaitable<std::string> git(std::string folder, std::vector<std::string> prefix, std::vector<std::string> arguments);
  /// The options for a command in the main checkout of the repository at `folder`.
  awaitable<std::vector<std::string>> mainCheckoutOptions(std::string folder);
  /// The options for a command in a task's worktree, naming its administrative folder.
  awaitable<std::vector<std::string>> worktreeOptions(const TeamRunSnapshot& run, const std::string& worktree);
  /// The options for a worktree whose hazards were already looked for.
  awaitable<std::vector<std::string>> checkedWorktreeOptions(const TeamRunSnapshot& run, const std::string& worktree,
                                                             const std::filesystem::path& admin);
  awaitable<std::filesystem::path> adminFolderOf(const TeamRunSnapshot& run, const std::string& worktree);
  awaitable<std::optional<std::string>> hazardIn(const TeamRunSnapshot& run, const std::string& worktree,
                                                 const std::filesystem::path& admin);
  awaitable<std::string> stashWorktree(const TeamRunSnapshot& run, const TeamTaskSnapshot& task);
  /// Trusted only when the worktree's repository is trusted; a failed lookup restricts.
  awaitable<LaunchPosture> posture(const TeamTaskSnapshot& task);
  std::shared_ptr<ProcessLauncher> launcherOf(const TeamTaskSnapshot& task) const;
  /// Whether `command --help` mentions "--no-daemon"; asked once per command, the answer
  /// (also a negative one) is kept for the executor's life.
  awaitable<bool> acceptsNoDaemon(std::string command);

  /// Runs a git worktree command in the repository at `repository` once the repository's
  /// earlier ones ended: a command that reads the worktrees' administrative folders while
  /// another makes its own fails ("failed to read .git/worktrees/<name>/commondir").
  awaitable<std::string> worktreeCommand(std::string repository, std::vector<std::string> prefix,
                                         std::vector<std::string> arguments);

  struct Probes;
  Options options_;
  std::shared_ptr<Probes> probes_;
  std::shared_ptr<platform::SerialLane> worktreeLane_ = std::make_shared<platform::SerialLane>();
};

}  // namespace tarvik
