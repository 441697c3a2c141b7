#pragma once

#include "app/agent_team/team_verification_check.hpp"
#include "app/toolchain/sandbox_profile.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/clock.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {

class ProcessLauncher;

/// Carries out one verification attempt in one worktree: reads its project files, runs
/// the four checks one after another as `agent`-profile commands through the given
/// launcher, reads their output within fixed limits and classifies each check.
///
/// A check that does not end in time is killed (its whole process group) and reported
/// `timedOut`; its exit is still awaited through `waitForExit`. Everything that goes
/// wrong inside a check becomes that check's result; the chain stops at the first check
/// that is neither `passed` nor `noTarget`. Loop thread only.
class TeamVerificationRunner {
 public:
  /// Gets the whole result list after each change.
  using Update = std::function<void(std::vector<TeamCheckResult> results)>;
  static constexpr std::chrono::seconds kTimeLimit{30};

  /// `timeLimit` bounds each check, from the start of its command until its exit and the
  /// end of both output streams.
  TeamVerificationRunner(std::shared_ptr<ProcessLauncher> launcher, platform::Clock& clock,
                         platform::Duration timeLimit = kTimeLimit,
                         DesktopPlatform platform = DesktopPlatform::linuxDesktop);
  /// Cancels: a live command is killed.
  ~TeamVerificationRunner();
  TeamVerificationRunner(const TeamVerificationRunner&) = delete;
  TeamVerificationRunner& operator=(const TeamVerificationRunner&) = delete;

  /// The four results in check order. `repositoryRoot` (the main checkout of the
  /// worktree's repository) is only searched for a pinned SDK. Throws
  /// `StateError("Verifier busy")` while a run is under way or a command of an earlier
  /// run has not exited.
  awaitable<std::vector<TeamCheckResult>> run(Update onUpdate, std::string repositoryRoot, std::string worktree);

  /// Marks the runner cancelled and kills the live command; returns at once. The effect
  /// shows in the results of `run`.
  void cancel();

  /// Completes once the exit of the latest started command has been seen (at once when
  /// none was started).
  awaitable<void> waitForExit();

  /// A command has started and its exit has not been seen yet.
  bool hasLiveProcess() const;
  bool isRunning() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvik
