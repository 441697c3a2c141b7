#pragma once

#include "app/updater/ferrow/core/update_diagnostics.hpp"
#include "app/updater/ferrow/core/update_install_recovery_marker.hpp"
#include "app/updater/ferrow/ferrow_platform.hpp"
#include "app/updater/ferrow/update_client.hpp"
#include "app/updater/ferrow/update_state.hpp"
#include "engine/foundation/change_notifier.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik {

class ProcessLauncher;

/// A program that opened an address failed: its name, arguments and output.
class ExternalUrlLaunchError : public std::runtime_error {
 public:
  ExternalUrlLaunchError(std::string program, std::vector<std::string> arguments, const std::string& message);
  const std::string& program() const { return program_; }
  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  std::string program_;
  std::vector<std::string> arguments_;
};

/// Opens a web address in the user's browser.
using ExternalUrlLauncher = std::function<awaitable<void>(std::string url)>;

/// Opens "http" and "https" addresses with `xdg-open` through `launcher`, the address as
/// its one argument; `ArgumentError` on "url" for any other scheme, before anything
/// starts; `ExternalUrlLaunchError` when the opener exits non-zero.
awaitable<void> defaultExternalUrlLauncher(ProcessLauncher& launcher, std::string url);

/// Everything the controller reaches outside itself.
struct FerrowControllerServices {
  /// The native side of the updater channel.
  FerrowPlatform* platform = nullptr;
  /// Where pending installs are recorded; also the key of the process-wide install lock.
  UpdateRecoveryStore* recoveryStore = nullptr;
  UpdateClientEnvironment clientEnvironment;
  ReleasePublicKeys releasePublicKeys;
  ExternalUrlLauncher externalUrlLauncher;
  /// Calendar time in UTC, for the support policy, diagnostics and markers.
  std::function<Microseconds()> now;
};

/// The updater's state machine for one update session: the check of the signed feed,
/// the download into a verified stage, the install hand-off to the native side and the
/// recovery of a pending install after a relaunch. Listeners hear every state change.
/// Loop thread only.
class FerrowController : public engine::ChangeNotifier {
 public:
  static constexpr std::string_view kChannel = "stable";

  /// Throws `ArgumentError` for a blank package id and what `normalizeReleasePublicKeys`
  /// throws for a bad key set.
  FerrowController(std::optional<std::string> feedUrl, std::string_view expectedPackageId,
                   FerrowControllerServices services);
  ~FerrowController() override;

  void init(std::string feedUrl);

  const UpdateState& state() const { return state_; }
  const std::optional<std::string>& feedUrl() const { return feedUrl_; }
  const std::string& expectedPackageId() const { return expectedPackageId_; }
  const UpdateDiagnosticsRecorder& diagnostics() const { return diagnostics_; }
  const std::optional<std::string>& appVersionLabel() const { return appVersionLabel_; }
  const std::optional<ReleaseDescriptor>& selectedDescriptor() const { return descriptor_; }
  const std::optional<UpdateStageResult>& stageResult() const { return stageResult_; }
  bool holdsInstallLock() const { return holdsInstallLock_; }
  /// The client of the last check that selected a release.
  UpdateClient* updateClient() const { return client_.get(); }
  /// The result of that check.
  UpdateCheckResult* checkResult() const { return checkResult_.get(); }

  /// Runs a check; never throws: a failure ends in `UpdateFailed` and `ManualUpdateCheckFailed`.
  awaitable<ManualUpdateCheckResult> checkForUpdates();
  /// Downloads, verifies and stages the selected release; ends in `UpdateReadyToInstall`,
  /// or sets `UpdateFailed` and throws.
  awaitable<void> downloadUpdate();
  /// Records the pending install and hands the verified stage to the native side.
  /// Completes when the native side accepted it; throws the hand-off's refusal.
  awaitable<void> restartApp();
  /// Settles a marker left by an earlier hand-off; never throws.
  awaitable<void> recoverPendingInstall();
  /// Opens the fresh-install download of the last check in the browser; `StateError`
  /// "No fresh-install download URL is available." when that check left none.
  awaitable<void> openFreshInstallDownload();

  /// A problem report for `error` with this session's trail.
  UpdateProblemReport buildProblemReport(std::exception_ptr error, std::optional<std::string> stagingPath = std::nullopt,
                                         std::optional<std::string> updateVersion = std::nullopt) const;

  /// The running version's label: version and build joined by "+", else what is known.
  static std::optional<std::string> formatVersionInfo(const DesktopVersionInfo& info);

  /// Exposed for tests: whether an install attempt of `store` holds the channel's lock.
  static bool installLockHeld(const UpdateRecoveryStore& store);

 private:
  awaitable<void> checkVersion();
  awaitable<void> downloadUpdateBody();
  awaitable<void> restartAppBody();
  awaitable<PersistedInstallTransaction> writePendingRecoveryMarker(const std::string& stagingPath,
                                                                    const std::string& transactionId,
                                                                    const ReleaseDescriptor& descriptor,
                                                                    const std::string& provenanceDigest);
  awaitable<void> clearUnclaimedCandidate(const UpdateInstallRecoveryMarker& candidate);
  awaitable<void> failRecoveredInstall(const UpdateInstallRecoveryMarker& marker, const std::string& message,
                                       std::optional<std::string> currentVersion, std::exception_ptr caught);
  awaitable<void> clearPendingRecoveryMarker();
  awaitable<bool> cleanupRecoveredOwnedStage(const UpdateInstallRecoveryMarker& marker, bool consumedByInstall);
  void setState(UpdateState state);
  void setFailed(std::exception_ptr error, std::shared_ptr<const UpdateProblemReport> report);
  std::shared_ptr<const UpdateProblemReport> reportFromStateOrBuild(std::exception_ptr error) const;
  void clearStaged();
  void beginInstallAttempt();
  void endInstallAttempt();

  std::optional<std::string> feedUrl_;
  std::string expectedPackageId_;
  FerrowControllerServices services_;
  UpdateState state_ = UpdateIdle{};
  UpdateDiagnosticsRecorder diagnostics_;
  std::optional<std::string> appVersionLabel_;
  std::shared_ptr<UpdateClient> client_;
  std::shared_ptr<UpdateCheckResult> checkResult_;
  std::optional<ReleaseDescriptor> descriptor_;
  std::optional<ReleaseFreshInstall> freshInstall_;
  std::optional<UpdateStageResult> stageResult_;
  std::optional<std::string> stagingPath_;
  std::optional<StagedUpdateProvenance> provenance_;
  std::optional<std::string> provenanceDigest_;
  bool holdsInstallLock_ = false;
};

/// A random version-4 UUID in lower case, the id of one install transaction.
std::string createInstallTransactionId();

/// The request sent to the native side, built only from a marker that was read back
/// unchanged and from the verified stage it names; claims the stage (once). Refusals are
/// `StateError`s.
awaitable<VerifiedNativeInstallRequest> verifiedNativeInstallRequestFromStage(PersistedInstallTransaction transaction,
                                                                              UpdateClient& client,
                                                                              UpdateStageResult& stageResult);

}  // namespace tarvik
