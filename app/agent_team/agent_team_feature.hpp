#pragma once

#include "app/contracts/launch_posture.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarvik {

namespace platform {
class Clock;
}

class AgentTeamController;
class AgentTeamSandbox;
class ProcessLauncher;
class ProjectKnowledge;
class TeamVerificationController;

/// The one way the application reaches the agent team of one workspace scope. The first
/// view that needs it calls `open`, which builds the sandbox, the executor, the history
/// store and the controller and restores the stored runs; the verification controller
/// opens on its own through `openChecks`. `open`, `openChecks` and `close` are shared by
/// concurrent callers; a failed open is final. `close` ends everything in a fixed order:
/// verification prepares to close, the controller closes, the sandbox closes its
/// proxies, verification closes.
///
/// Loop thread only. Work the feature starts keeps its own state alive; the feature must
/// be closed before it is destroyed for that work to end in order.
class AgentTeamFeature {
 public:
  using Guard = std::function<awaitable<void>()>;

  struct Options {
    /// Makes the sandbox with the program's launcher opener.
    std::function<std::unique_ptr<AgentTeamSandbox>()> sandboxFactory{};
    /// The application's launcher without proxy, for git.
    std::shared_ptr<ProcessLauncher> processLauncher{};
    /// The scope's agent-team folder ("ide-workspaces/<scope>/agent-teams").
    std::filesystem::path baseDirectory{};
    /// Names the history folder "history/<scope key>".
    std::string scopeKey{};
    /// Of each verification check.
    std::chrono::milliseconds timeLimit = std::chrono::seconds(30);
    TrustLookup trustOf{};
    /// Loads a project's knowledge graph; none gives every project an empty graph.
    std::shared_ptr<ProjectKnowledge> knowledge{};
    platform::Clock* clock = nullptr;
    /// Test seam: called before each step of `close` ("checks.prepareClose",
    /// "team.close", "sandbox.close", "checks.close").
    std::function<void(std::string_view step)> onCloseStep{};
  };

  static constexpr std::string_view kClosedMessage = "멀티에이전트 기능이 종료되었습니다.";

  AgentTeamFeature(boost::asio::any_io_executor executor, Options options);
  ~AgentTeamFeature();
  AgentTeamFeature(const AgentTeamFeature&) = delete;
  AgentTeamFeature& operator=(const AgentTeamFeature&) = delete;

  /// The guards the application state installs after it is made; each passes while not
  /// installed. Remote access guards launches, local access removals, checkpoints and
  /// verification.
  void setRemoteAccessGuard(Guard guard);
  void setLocalAccessGuard(Guard guard);

  /// The restored controller; every caller gets the same outcome, also a failure.
  awaitable<AgentTeamController*> open();
  /// The restored verification controller; opens the agent team first.
  awaitable<TeamVerificationController*> openChecks();
  /// Queued, preparing and running tasks of every run, and 1 for a verification in
  /// progress; 0 before any open, after a failed one, once closed and on any failure.
  awaitable<int> runningTasks();
  /// Before the person is sent into `path`: for a folder in the team's worktrees, fails
  /// (`UnsafeWorktree`) with the reason when git there would run what an agent left
  /// (see `AgentTeamExecutor::checkWorktree`) or when no task of the team owns it. Any
  /// other folder passes.
  awaitable<void> checkWorktree(std::string path);
  /// An open is in flight, or the controller or a verification owns processes.
  bool hasOwnedIo() const;
  /// Shared while pending; a failed close can be asked again.
  awaitable<void> close();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvik
