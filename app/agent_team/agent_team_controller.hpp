#pragma once

#include "app/agent_team/team_blocked_host.hpp"
#include "app/agent_team/team_run_snapshot.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/broadcast.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

namespace platform {
class Clock;
}

class AgentHistoryStore;
class AgentTeamExecutor;
class ProjectKnowledge;
class TarvikXtermSession;

/// The agent team of one opened project: every run of the workspace scope, newest first.
/// It starts a run of one to eight coding-agent tasks against a clean repository, runs at
/// most the run's concurrency of them at a time, each in its own worktree and on its own
/// branch, follows each task through its states, records history events, keeps
/// "agent-teams.json" up to date and offers the user's operations on a task. It is the
/// only writer of the run file and the only owner of the team's agent processes and
/// terminal sessions.
///
/// Every change replaces a record in the run list and notifies; the run file is written by
/// one coalescing loop, so the file always ends with the newest state. Operations naming a
/// run or task the list does not hold fail with a state error (`terminalFor` and
/// `processIdFor` give none). After `dispose` nothing is notified. Loop thread only; the
/// controller's work keeps its own state alive, so work still running when the
/// controller is destroyed ends quietly.
class AgentTeamController : public engine::ChangeNotifier {
 public:
  /// Completes when the work may go on now; fails with the error the user sees otherwise.
  using Guard = std::function<awaitable<void>()>;

  struct Options {
    /// Asked before removals and checkpoints.
    Guard maintenanceGuard{};
    /// Asked before a run starts and before each task's agent is launched.
    Guard launchGuard{};
    /// The sandbox's refusals; must outlive the controller's subscription (it is dropped
    /// by `dispose` and by the destructor).
    platform::Broadcast<BlockedHostEvent>* blockedHostEvents = nullptr;
    std::shared_ptr<AgentTeamExecutor> executor{};
    std::shared_ptr<AgentHistoryStore> historyStore{};
    /// The project knowledge of a repository folder; none gives runs without evidence.
    std::shared_ptr<ProjectKnowledge> knowledge{};
    /// The agent-team folder holding "agent-teams.json".
    std::filesystem::path directory{};
    platform::Clock* clock = nullptr;
    /// How long a headless agent's output streams may stay open after it exited.
    std::chrono::milliseconds outputDrainLimit = std::chrono::seconds(5);
    /// How long a cancellation waits for a terminal, and then for the task's execution.
    std::chrono::milliseconds cancelLimit = std::chrono::seconds(10);
  };

  AgentTeamController(boost::asio::any_io_executor executor, Options options);
  ~AgentTeamController() override;

  /// A copy of the run list, newest first.
  std::vector<TeamRunSnapshot> runs() const;
  /// A start or a removal is under way, or a task is queued, preparing or running.
  bool busy() const;
  /// `busy`, or a task execution, a checkpoint or a run-file write has not finished.
  bool hasOwnedIo() const;
  /// The hosts the proxies refused, oldest first, at most 20, none twice.
  std::vector<TeamBlockedHost> blockedHosts() const;
  const std::optional<std::string>& persistError() const;
  const std::optional<std::string>& historyWarning() const;
  /// The task's terminal session (kept after its agent exits, until the task is removed).
  TarvikXtermSession* terminalFor(const std::string& runId, const std::string& taskId) const;
  /// The running terminal's process, else the live headless process; none otherwise.
  std::optional<int> processIdFor(const std::string& runId, const std::string& taskId) const;

  AgentTeamExecutor& executor() const;
  AgentHistoryStore& historyStore() const;

  /// Loads the run file once, while the list is empty: active tasks become `interrupted`
  /// and the file is written back before it completes. A missing file restores nothing; an
  /// unreadable one fails and is left as it is.
  awaitable<void> restore();
  /// Starts a run and gives its id: "<microseconds since the epoch>-<start counter>".
  awaitable<std::string> startRun(int maxConcurrent, std::string repositoryPath, std::vector<TeamTaskSpec> tasks,
                                  bool withKnowledge);
  awaitable<void> cancelRun(std::string runId);
  /// Allowed at any time, also while closing. A queued task is cancelled at once; a
  /// started one is killed and waited for, at most `cancelLimit` per wait (then a
  /// time-out error; the task still ends `cancelled`).
  awaitable<void> cancelTask(std::string runId, std::string taskId);
  /// Removes the task's worktree (its changes kept in a stash and a backup reference with
  /// `preserveChanges`, whose name is the result) and then the task; a run without tasks
  /// goes with it.
  awaitable<std::optional<std::string>> removeTask(std::string runId, std::string taskId, bool force = false,
                                                   bool preserveChanges = false);
  awaitable<void> setReviewed(std::string runId, std::string taskId, bool reviewed);
  awaitable<void> renameTask(std::string runId, std::string taskId, std::string title);
  /// Records a history event with the files of the finished task's worktree.
  awaitable<void> checkpoint(std::string runId, std::string taskId);
  void clearBlockedHosts();
  /// Cancels every run and waits for the executions, checkpoints, the last run-file write
  /// and the history store; then disposes the terminal sessions. A failure leaves the
  /// controller open again.
  awaitable<void> close();
  /// Stops notifying and listening, and starts `close` without waiting for it.
  void dispose() override;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tarvik
