#pragma once

#include "app/agent_team/team_run_snapshot.hpp"
#include "app/agent_team/team_verification.hpp"
#include "app/agent_team/team_verification_file.hpp"
#include "app/contracts/launch_posture.hpp"
#include "app/toolchain/sandbox_profile.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik {

class ProcessLauncher;
class TeamVerificationRunner;
class TeamVerificationTeam;

/// `prepareClose` waited too long for the attempt in progress.
class TeamVerificationCloseTimeout : public std::runtime_error {
 public:
  TeamVerificationCloseTimeout() : std::runtime_error("TimeoutException: the verification did not end in time") {}
};

/// The observable owner of self-verification for one opened agent team: which finished
/// tasks can be verified for a project folder, which one the user chose per folder, the
/// history of attempts in "verification-runs.json", and at most one attempt at a time.
///
/// It listens to the team and cancels an attempt whose task runs again, disappears or
/// changes its worktree. Every change is written through one chain of whole-file writes
/// in request order; while the file could not be read nothing is written, so that it
/// stays as it was. After `close` nothing notifies, saves, restores, selects or
/// verifies. Loop thread only.
class TeamVerificationController : public engine::ChangeNotifier {
 public:
  /// A task of a run: the thing that is verified. Its key is the run id, "/" and the task
  /// id.
  using Target = TeamRunTask;

  struct Options {
    /// Completes when local work is allowed now, fails otherwise.
    std::function<awaitable<void>()> accessGuard{};
    /// The launcher of the task's sandbox, behind its network policy's proxy.
    std::function<std::shared_ptr<ProcessLauncher>(const TeamTaskSnapshot&)> launcherFor{};
    /// The agent-team folder, which holds "verification-runs.json".
    std::filesystem::path directory{};
    /// The folder every task worktree must lie in.
    std::filesystem::path worktreesDirectory{};
    platform::Clock* clock = nullptr;
    /// Of each check.
    platform::Duration checkTimeLimit = std::chrono::seconds(30);
    /// How long `prepareClose` waits for an attempt in progress.
    platform::Duration closeWait = std::chrono::seconds(5);
    DesktopPlatform platform = DesktopPlatform::linuxDesktop;
  };

  static constexpr std::string_view kNotSavedMessage = "Verification history is not saved";

  /// Starts listening to `team`, which must outlive the controller.
  TeamVerificationController(boost::asio::any_io_executor executor, TeamVerificationTeam& team, Options options);
  ~TeamVerificationController() override;

  static std::string keyOf(const Target& target) { return target.run.id + "/" + target.task.id; }

  /// Every task whose run's repository, or whose own worktree, is `folder`, in run order
  /// and task order within a run. Paths compare after their links are resolved.
  std::vector<Target> targets(const std::string& folder) const;
  /// The target of `folder` the user chose, while the team still has it.
  std::optional<Target> selected(const std::string& folder) const;
  /// The newest attempt of the target's task.
  std::optional<TeamVerification> latest(const Target& target) const;
  bool isVerifying(const Target& target) const;
  /// A check command runs, or has not exited yet after its attempt ended.
  bool awaitingExit() const;

  const std::vector<TeamVerification>& history() const { return history_; }
  const TeamVerificationSelection& selection() const { return selection_; }
  /// An attempt is in progress, from the start of `verify` until its clean-up.
  bool verifying() const { return verifying_.has_value(); }
  bool restoring() const { return restoring_; }
  bool loadFailed() const { return loadFailed_; }
  bool saveFailed() const { return saveFailed_; }
  bool untrusted() const { return untrusted_; }
  bool verifyFailed() const { return verifyFailed_; }
  bool closing() const { return closing_; }
  bool closed() const { return closed_; }
  /// What the latest failed verification failed with.
  const std::optional<std::string>& failureText() const { return failureText_; }

  /// Reads the file. Unfinished attempts become `interrupted` and the file is written
  /// back at once. A file that cannot be read sets `loadFailed` and keeps what was held.
  awaitable<void> restore();
  /// Remembers `target` as the choice for `folder`; a target of another folder is ignored.
  awaitable<void> select(std::string folder, Target target);
  /// Runs one attempt on the target's task. Its failures become state (`verifyFailed`,
  /// `untrusted`, `saveFailed`); it completes normally.
  awaitable<void> verify(Target target);
  /// Stops the attempt in progress; returns at once.
  void cancel();
  /// Writes the whole file; also the retry of a failed write.
  awaitable<void> save();

  /// Refuses new attempts, cancels the one in progress and waits for it (at most
  /// `closeWait`, else `TeamVerificationCloseTimeout`) and for every write. Fails with
  /// `StateError(kNotSavedMessage)` while the latest write failed.
  awaitable<void> prepareClose();
  /// Makes verification usable again after a failed close.
  void cancelClose();
  /// `prepareClose` once more (its failure leaves the controller open), then closed for
  /// good: stops listening to the team.
  awaitable<void> close();

 private:
  static std::string canonical(const std::string& folder);
  std::optional<Target> find(const std::string& key) const;
  void notify();
  void tasksChanged();
  /// Appends a write of the current state to the chain, without waiting for it.
  platform::SharedResult<void> enqueueSave();
  /// Records a write's outcome unless the controller is gone.
  static awaitable<void> settleSave(platform::WeakPtr<TeamVerificationController> weak,
                                    platform::SharedResult<void> step);
  void saveInBackground();
  awaitable<void> attempt(Target target);
  TeamVerification::Time now() const;
  /// Replaces the attempt at `attemptIndex_`.
  void replaceAttempt(TeamVerification attempt);

  boost::asio::any_io_executor executor_;
  TeamVerificationTeam& team_;
  Options options_;
  TrustLookup trustOf_;
  std::vector<TeamVerification> history_;
  TeamVerificationSelection selection_;
  platform::SharedResult<void> saveChain_;
  std::optional<platform::SharedResult<void>> verifying_;
  std::unique_ptr<TeamVerificationRunner> runner_;
  std::optional<Target> activeTarget_;
  std::optional<std::size_t> attemptIndex_;
  std::optional<std::string> failureText_;
  bool closed_ = false;
  bool closing_ = false;
  bool cancelRequested_ = false;
  bool restoring_ = false;
  bool loadFailed_ = false;
  bool saveFailed_ = false;
  bool untrusted_ = false;
  bool verifyFailed_ = false;
  platform::Subscription teamSubscription_;
  std::unique_ptr<platform::TaskSet> saves_;
  platform::WeakPtrFactory<TeamVerificationController> weak_{this};
};

}  // namespace tarvik
