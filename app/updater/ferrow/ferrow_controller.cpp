#include "app/updater/ferrow/ferrow_controller.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "app/updater/ferrow/core/feed/feed_fields.hpp"
#include "app/updater/ferrow/ferrow_platform.hpp"
#include "app/updater/ferrow/io/stage_provenance.hpp"
#include "app/updater/ferrow/io/update_stage.hpp"
#include "app/updater/ferrow/method_channel_ferrow.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using platform::StateError;

constexpr std::string_view kInstallInProgress = "An install attempt is already in progress.";
constexpr std::string_view kPendingInstallFirst = "A pending install must be recovered before another install.";
constexpr std::string_view kNotConfirmed = "Native helper did not confirm a completed install.";

// Install attempts in progress, by recovery store and channel, for the whole process.
std::map<const UpdateRecoveryStore*, std::set<std::string, std::less<>>>& activeInstallLocks() {
  static std::map<const UpdateRecoveryStore*, std::set<std::string, std::less<>>> locks;
  return locks;
}

std::exception_ptr controllerStateError(std::string_view message) {
  return std::make_exception_ptr(StateError(std::string(message)));
}

}  // namespace

ExternalUrlLaunchError::ExternalUrlLaunchError(std::string program, std::vector<std::string> arguments,
                                               const std::string& message)
    : std::runtime_error("ProcessException: " + message + "\n  Command: " + program),
      program_(std::move(program)),
      arguments_(std::move(arguments)) {}

awaitable<void> defaultExternalUrlLauncher(ProcessLauncher& launcher, std::string url) {
  std::string scheme;
  if (auto parsed = boost::urls::parse_uri(url)) scheme = std::string(parsed->scheme());
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") {
    throw platform::ArgumentError("url", "Only http(s) URLs can be opened.", url);
  }
  ProcessLaunchRequest request;
  request.executable = "xdg-open";
  request.profile = SandboxProfile::humanTerminal;
  request.arguments = {url};
  const ProcessRunResult result = co_await launcher.run(std::move(request));
  if (result.exitCode != 0) {
    throw ExternalUrlLaunchError("xdg-open", {url}, result.stdout + "\n" + result.stderr);
  }
}

std::string createInstallTransactionId() { return stageNonceFromBytes(secureStageNonceBytes()); }

FerrowController::FerrowController(std::optional<std::string> feedUrl, std::string_view expectedPackageId,
                                   FerrowControllerServices services)
    : expectedPackageId_(normalizeExpectedPackageId(expectedPackageId)),
      services_(std::move(services)),
      diagnostics_(services_.now, services_.clientEnvironment.platformName) {
  services_.releasePublicKeys = normalizeReleasePublicKeys(services_.releasePublicKeys);
  if (services_.platform == nullptr || services_.recoveryStore == nullptr) {
    throw platform::ArgumentError("services", "needs the native side and a recovery store");
  }
  if (!services_.now) services_.now = [] { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); };
  if (feedUrl) init(std::move(*feedUrl));
}

FerrowController::~FerrowController() { endInstallAttempt(); }

void FerrowController::init(std::string feedUrl) {
  feedUrl_ = std::move(feedUrl);
  notifyListeners();
}

void FerrowController::setState(UpdateState state) {
  state_ = std::move(state);
  notifyListeners();
}

void FerrowController::setFailed(std::exception_ptr error, std::shared_ptr<const UpdateProblemReport> report) {
  setState(UpdateFailed{std::move(error), std::move(report)});
}

std::optional<std::string> FerrowController::formatVersionInfo(const DesktopVersionInfo& info) {
  if (info.normalizedVersion && info.buildNumber) return *info.normalizedVersion + "+" + std::to_string(*info.buildNumber);
  if (info.versionName && !info.versionName->empty()) return info.versionName;
  if (info.normalizedVersion && !info.normalizedVersion->empty()) return info.normalizedVersion;
  if (info.buildNumber) return std::to_string(*info.buildNumber);
  return std::nullopt;
}

UpdateProblemReport FerrowController::buildProblemReport(std::exception_ptr error, std::optional<std::string> stagingPath,
                                                         std::optional<std::string> updateVersion) const {
  if (!stagingPath) stagingPath = stagingPath_;
  if (!updateVersion && descriptor_) updateVersion = descriptor_->version;
  return diagnostics_.buildReport(appVersionLabel_, std::move(error), std::move(stagingPath), std::move(updateVersion));
}

std::shared_ptr<const UpdateProblemReport> FerrowController::reportFromStateOrBuild(std::exception_ptr error) const {
  if (const auto* failed = std::get_if<UpdateFailed>(&state_); failed && failed->report) return failed->report;
  return std::make_shared<const UpdateProblemReport>(buildProblemReport(std::move(error)));
}

void FerrowController::clearStaged() {
  stageResult_.reset();
  stagingPath_.reset();
  provenance_.reset();
  provenanceDigest_.reset();
}

bool FerrowController::installLockHeld(const UpdateRecoveryStore& store) {
  const auto& locks = activeInstallLocks();
  const auto it = locks.find(&store);
  return it != locks.end() && it->second.contains(kChannel);
}

void FerrowController::beginInstallAttempt() {
  if (holdsInstallLock_ || installLockHeld(*services_.recoveryStore)) throw StateError(std::string(kInstallInProgress));
  activeInstallLocks()[services_.recoveryStore].insert(std::string(kChannel));
  holdsInstallLock_ = true;
}

void FerrowController::endInstallAttempt() {
  if (!holdsInstallLock_) return;
  holdsInstallLock_ = false;
  auto& locks = activeInstallLocks();
  const auto it = locks.find(services_.recoveryStore);
  if (it == locks.end()) return;
  it->second.erase(std::string(kChannel));
  if (it->second.empty()) locks.erase(it);
}

// --- Check ------------------------------------------------------------------------------

awaitable<ManualUpdateCheckResult> FerrowController::checkForUpdates() {
  std::exception_ptr failure;
  try {
    co_await checkVersion();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    setFailed(failure, reportFromStateOrBuild(failure));
    co_return ManualUpdateCheckFailed{failure};
  }
  if (const auto* failed = std::get_if<UpdateFailed>(&state_)) co_return ManualUpdateCheckFailed{failed->error};
  if (const auto* blocked = std::get_if<UpdateBlockedBySupportPolicy>(&state_)) {
    co_return ManualUpdateCheckBlockedBySupportPolicy{blocked->descriptor};
  }
  if (const auto* fresh = std::get_if<UpdateFreshInstallRequired>(&state_)) {
    co_return ManualUpdateCheckFreshInstallRequired{fresh->descriptor};
  }
  if (const auto* available = std::get_if<UpdateAvailable>(&state_)) {
    co_return ManualUpdateCheckAvailable{available->descriptor, available->mandatory};
  }
  co_return ManualUpdateCheckUpToDate{};
}

awaitable<void> FerrowController::checkVersion() {
  if (holdsInstallLock_ || installLockHeld(*services_.recoveryStore)) throw StateError(std::string(kInstallInProgress));
  if (!feedUrl_) throw StateError("App archive URL is not set.");
  diagnostics_.clear();
  diagnostics_.record(UpdateDiagnosticLevel::info, "Checking for updates from " + *feedUrl_, UpdateDiagnosticStage::check);
  setState(UpdateChecking{});

  std::exception_ptr failure;
  try {
    const auto running = co_await currentVersionInfo(*services_.platform);
    if (!running) throw StateError("Current app version is unavailable.");
    appVersionLabel_ = formatVersionInfo(*running);
    auto client = std::make_shared<UpdateClient>(*feedUrl_, *running, expectedPackageId_, services_.releasePublicKeys,
                                                 services_.clientEnvironment);
    auto result = co_await client->checkForUpdate();
    if (!result) {
      client_.reset();
      checkResult_.reset();
      descriptor_.reset();
      freshInstall_.reset();
      clearStaged();
      diagnostics_.record(UpdateDiagnosticLevel::info, "No update is available.", UpdateDiagnosticStage::check);
      setState(UpdateIdle{});
    } else {
      const auto& policy = result->index.supportPolicy;
      const bool counts = policy && policy->appliesTo(*running);
      const bool enforced = counts && policy->isEnforced(*running, services_.now());
      client_ = client;
      checkResult_ = std::make_shared<UpdateCheckResult>(std::move(*result));
      descriptor_ = checkResult_->descriptor;
      freshInstall_ = checkResult_->item.freshInstall;
      clearStaged();
      diagnostics_.record(UpdateDiagnosticLevel::info,
                          "Update selected: " + descriptor_->version + " (" + descriptor_->platform + "/" +
                              descriptor_->channel + ").",
                          UpdateDiagnosticStage::descriptor);
      if (freshInstall_) {
        setState(UpdateFreshInstallRequired{*descriptor_, *freshInstall_, checkResult_->item.mandatory || enforced});
      } else if (!enforced) {
        setState(UpdateAvailable{*descriptor_, checkResult_->item.mandatory});
      } else {
        setState(UpdateBlockedBySupportPolicy{*descriptor_, *policy});
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    diagnostics_.record(UpdateDiagnosticLevel::error, "Update check failed.", UpdateDiagnosticStage::check, failure);
    setFailed(failure, std::make_shared<const UpdateProblemReport>(buildProblemReport(failure)));
    std::rethrow_exception(failure);
  }
}

// --- Download ---------------------------------------------------------------------------

awaitable<void> FerrowController::downloadUpdate() { co_await downloadUpdateBody(); }

awaitable<void> FerrowController::downloadUpdateBody() {
  if (holdsInstallLock_) throw StateError(std::string(kInstallInProgress));
  if (!descriptor_ || !client_ || !checkResult_) throw StateError("No zip-first update is available.");
  if (std::holds_alternative<UpdateFreshInstallRequired>(state_)) {
    throw StateError("This update must be installed from a fresh download.");
  }
  bool mandatory = false;
  if (const auto* available = std::get_if<UpdateAvailable>(&state_)) mandatory = available->mandatory;
  if (std::holds_alternative<UpdateBlockedBySupportPolicy>(state_)) mandatory = true;
  clearStaged();

  const ReleaseDescriptor descriptor = *descriptor_;
  auto client = client_;
  auto checkResult = checkResult_;
  const std::int64_t length = descriptor.artifact.length;
  diagnostics_.record(UpdateDiagnosticLevel::info, "Downloading update artifact from " + descriptor.artifact.url,
                      UpdateDiagnosticStage::download);
  setState(UpdateDownloading{0, length});

  UpdateDownloadProgress progress = [this, length](std::int64_t received, std::optional<std::int64_t> total) {
    setState(UpdateDownloading{received, total.value_or(length)});
  };
  std::optional<UpdateStageResult> staged;
  std::exception_ptr failure;
  try {
    staged = co_await client->downloadVerifyAndStage(*checkResult, std::move(progress));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    diagnostics_.record(UpdateDiagnosticLevel::error, "Download failed.", UpdateDiagnosticStage::download, failure);
    setFailed(failure, std::make_shared<const UpdateProblemReport>(
                           buildProblemReport(failure, std::nullopt, descriptor.version)));
    std::rethrow_exception(failure);
  }
  stagingPath_ = staged->stagingPath.string();
  provenance_ = staged->provenance;
  provenanceDigest_ = staged->provenanceSha256;
  stageResult_ = std::move(staged);
  diagnostics_.record(UpdateDiagnosticLevel::info, "Update artifact verified.", UpdateDiagnosticStage::verify);
  diagnostics_.record(UpdateDiagnosticLevel::info, "Update staged at " + *stagingPath_, UpdateDiagnosticStage::stage);
  setState(UpdateReadyToInstall{mandatory});
}

// --- Install hand-off -------------------------------------------------------------------

awaitable<void> FerrowController::restartApp() {
  beginInstallAttempt();
  std::exception_ptr failure;
  try {
    co_await restartAppBody();
  } catch (...) {
    failure = std::current_exception();
  }
  endInstallAttempt();
  if (failure) std::rethrow_exception(failure);
}

awaitable<void> FerrowController::restartAppBody() {
  if (!stagingPath_ || stagingPath_->empty() || !stageResult_ || !provenance_ || !provenanceDigest_ || !client_ ||
      !descriptor_) {
    throw StateError("No downloaded update is ready to install.");
  }
  const auto existing = co_await services_.recoveryStore->readPendingInstall();
  if (existing) throw StateError(std::string(kPendingInstallFirst));

  const std::string stagingPath = *stagingPath_;
  const std::string provenanceDigest = *provenanceDigest_;
  const ReleaseDescriptor descriptor = *descriptor_;
  auto client = client_;
  diagnostics_.record(UpdateDiagnosticLevel::info, "Install handoff started for " + stagingPath,
                      UpdateDiagnosticStage::install);
  diagnostics_.record(UpdateDiagnosticLevel::info, "Relaunch attempt scheduled.", UpdateDiagnosticStage::install);
  setState(UpdateInstalling{});

  std::exception_ptr failure;
  try {
    const auto& signature = descriptor.signature;
    if (!signature || signature->algorithm != "ed25519" || isBlank(signature->publicKeyId) || isBlank(signature->value)) {
      throw StateError("Native install handoff requires a signed release.json descriptor using Ed25519.");
    }
    const std::string transactionId = createInstallTransactionId();
    auto transaction = co_await writePendingRecoveryMarker(stagingPath, transactionId, descriptor, provenanceDigest);
    auto request = co_await verifiedNativeInstallRequestFromStage(std::move(transaction), *client, *stageResult_);
    co_await services_.platform->installVerifiedUpdate(std::move(request));
    setState(UpdateInstalling{UpdateCleanupReport{}});
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    diagnostics_.record(UpdateDiagnosticLevel::error, "Install failed.", UpdateDiagnosticStage::install, failure);
    setFailed(failure,
              std::make_shared<const UpdateProblemReport>(buildProblemReport(failure, stagingPath, descriptor.version)));
    std::rethrow_exception(failure);
  }
}

awaitable<PersistedInstallTransaction> FerrowController::writePendingRecoveryMarker(
    const std::string& stagingPath, const std::string& transactionId, const ReleaseDescriptor& descriptor,
    const std::string& provenanceDigest) {
  auto& store = *services_.recoveryStore;
  const auto existing = co_await store.readPendingInstall();
  if (existing) throw StateError(std::string(kPendingInstallFirst));
  const auto pending = buildProblemReport(controllerStateError("Install handoff pending."), stagingPath,
                                          descriptor.version);
  const auto candidate = UpdateInstallRecoveryMarker::pendingV3(
      appVersionLabel_, services_.now(), pending.toPlainText(), expectedPackageId_, provenanceDigest, stagingPath,
      transactionId, descriptor.buildNumber, descriptor.version, services_.clientEnvironment.platformName);

  std::optional<PersistedInstallTransaction> transaction;
  std::exception_ptr failure;
  try {
    co_await store.writePendingInstall(candidate);
    const auto readBack = co_await store.readPendingInstall();
    transaction = persistedInstallTransactionFromExactReadback(readBack, candidate);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    std::exception_ptr cleanupFailure;
    try {
      co_await clearUnclaimedCandidate(candidate);
    } catch (...) {
      cleanupFailure = std::current_exception();
    }
    if (cleanupFailure) {
      diagnostics_.record(UpdateDiagnosticLevel::warning, "Unclaimed recovery marker cleanup failed.",
                          UpdateDiagnosticStage::install, cleanupFailure);
    }
    diagnostics_.record(UpdateDiagnosticLevel::error, "Recovery marker write/readback failed.",
                        UpdateDiagnosticStage::install, failure);
    std::rethrow_exception(failure);
  }
  co_return std::move(*transaction);
}

awaitable<void> FerrowController::clearUnclaimedCandidate(const UpdateInstallRecoveryMarker& candidate) {
  auto& store = *services_.recoveryStore;
  const auto stored = co_await store.readPendingInstall();
  if (!stored || stored->transactionId != candidate.transactionId) throw StateError("The unclaimed recovery marker changed.");
  co_await store.clearPendingInstall();
  const auto again = co_await store.readPendingInstall();
  if (again) throw StateError("The unclaimed recovery marker could not be cleared.");
}

awaitable<VerifiedNativeInstallRequest> verifiedNativeInstallRequestFromStage(PersistedInstallTransaction transaction,
                                                                              UpdateClient& client,
                                                                              UpdateStageResult& stageResult) {
  const UpdateInstallRecoveryMarker marker = transaction.marker();
  constexpr std::string_view kDescriptorMismatch = "Persisted install transaction does not match the signed release descriptor.";
  constexpr std::string_view kStageMismatch = "Persisted install transaction does not match the verified stage.";
  if (!marker.expectedPackageId) throw StateError(std::string(kDescriptorMismatch));
  const auto retained = co_await client.registry().claimRetainedVerifiedStageForDispatch(
      *marker.expectedPackageId, client.checkGeneration(), client.owner(), stageResult);
  const ReleaseDescriptor& descriptor = stageResult.descriptor;
  if (descriptor.packageId != *marker.expectedPackageId || !marker.updateVersion ||
      descriptor.version != *marker.updateVersion || descriptor.buildNumber != marker.updateBuildNumber ||
      descriptor.platform != marker.platform || descriptor.channel != marker.channel) {
    throw StateError(std::string(kDescriptorMismatch));
  }
  if (!marker.stagingPath || retained.stagingPath.string() != *marker.stagingPath || !marker.stageProvenanceSha256 ||
      retained.state.sha256 != *marker.stageProvenanceSha256 ||
      stageResult.provenanceSha256 != *marker.stageProvenanceSha256 ||
      retained.state.provenance.packageId != descriptor.packageId ||
      retained.state.provenance.artifactSha256 != descriptor.artifact.sha256) {
    throw StateError(std::string(kStageMismatch));
  }
  if (!marker.transactionId) throw StateError(std::string(kStageMismatch));
  VerifiedNativeInstallRequest request;
  request.stagingPath = *marker.stagingPath;
  request.expectedPackageId = *marker.expectedPackageId;
  request.updateVersion = *marker.updateVersion;
  request.updateBuildNumber = marker.updateBuildNumber;
  request.platform = marker.platform;
  request.channel = marker.channel;
  request.expectedArtifactSha256 = descriptor.artifact.sha256;
  request.stageProvenanceSha256 = *marker.stageProvenanceSha256;
  request.transactionId = *marker.transactionId;
  co_return request;
}

awaitable<void> FerrowController::openFreshInstallDownload() {
  if (!freshInstall_ || freshInstall_->downloadUrl.empty()) throw StateError("No fresh-install download URL is available.");
  if (!services_.externalUrlLauncher) throw StateError("No external address opener is set.");
  const std::string url = freshInstall_->downloadUrl;
  co_await services_.externalUrlLauncher(url);
}

// --- Recovery after a relaunch ------------------------------------------------------------

awaitable<void> FerrowController::recoverPendingInstall() {
  std::optional<UpdateInstallRecoveryMarker> found;
  std::exception_ptr readFailure;
  try {
    found = co_await services_.recoveryStore->readPendingInstall();
  } catch (...) {
    readFailure = std::current_exception();
  }
  if (readFailure) {
    diagnostics_.record(UpdateDiagnosticLevel::warning, "Recovery marker read failed.", UpdateDiagnosticStage::install,
                        readFailure);
    notifyListeners();
    co_return;
  }
  if (!found) co_return;
  const UpdateInstallRecoveryMarker marker = *found;

  diagnostics_.clear();
  diagnostics_.record(UpdateDiagnosticLevel::warning,
                      "Pending install marker found for " + marker.updateVersion.value_or("unknown update") + ".",
                      UpdateDiagnosticStage::install);
  diagnostics_.record(UpdateDiagnosticLevel::info, "Recovery started for pending install.", UpdateDiagnosticStage::install);

  if (marker.transactionId && !marker.transactionId->empty()) {
    std::optional<NativeInstallTransactionStatus> status;
    std::exception_ptr nativeFailure;
    try {
      auto recovery = services_.platform->nativeInstallRecovery();
      if (dynamic_cast<AtomicAfterExitNativeInstallRecovery*>(recovery.get()) == nullptr) {
        throw StateError("Windows native recovery must be atomic after caller exit.");
      }
      status = co_await recovery->resolvePendingInstallTransactionAfterExit(*marker.transactionId);
    } catch (...) {
      nativeFailure = std::current_exception();
    }
    if (nativeFailure) {
      co_await failRecoveredInstall(marker, "Could not verify native install transaction status.", marker.appVersion,
                                    nativeFailure);
      co_return;
    }
    using State = NativeInstallTransactionState;
    using Code = NativeInstallTransactionResultCode;
    const bool completed = status->state == State::completed && status->resultCode == Code::succeeded;
    if (!completed) {
      if (status->state == State::prepared && status->resultCode == Code::recoveryRequired) {
        setState(UpdateInstalling{});
        co_return;
      }
      const bool ended = status->state == State::rolledBack || status->state == State::cancelled ||
                         status->state == State::expired;
      if (ended && status->resultCode == Code::succeeded) {
        const bool cleaned = co_await cleanupRecoveredOwnedStage(marker, false);
        if (cleaned) co_await clearPendingRecoveryMarker();
      }
      co_await failRecoveredInstall(marker, std::string(kNotConfirmed), marker.appVersion, nullptr);
      co_return;
    }
  }

  std::optional<DesktopVersionInfo> running;
  std::exception_ptr versionFailure;
  try {
    running = co_await currentVersionInfo(*services_.platform);
  } catch (...) {
    versionFailure = std::current_exception();
  }
  if (versionFailure || !running) {
    co_await failRecoveredInstall(marker, "Could not verify completed install after relaunch.", std::nullopt,
                                  versionFailure);
    co_return;
  }
  auto label = formatVersionInfo(*running);
  if (!label) label = marker.appVersion;
  appVersionLabel_ = label;

  const bool versionKnown = marker.updateVersion && !marker.updateVersion->empty();
  const bool buildKnown = marker.updateBuildNumber.has_value();
  const bool versionMatches = versionKnown && ((running->normalizedVersion && *running->normalizedVersion == *marker.updateVersion) ||
                                               (running->versionName && *running->versionName == *marker.updateVersion));
  const bool buildMatches = buildKnown && running->buildNumber == marker.updateBuildNumber;
  const bool matches = versionKnown && buildKnown ? versionMatches && buildMatches
                                                  : (versionKnown ? versionMatches : buildMatches);
  if (!matches) {
    co_await failRecoveredInstall(marker, "Pending install did not complete after relaunch.", label, nullptr);
    co_return;
  }
  const bool cleaned = co_await cleanupRecoveredOwnedStage(marker, true);
  if (!cleaned) {
    diagnostics_.record(UpdateDiagnosticLevel::warning, "Completed install left its stage behind; marker cleared.",
                        UpdateDiagnosticStage::cleanup);
  }
  co_await clearPendingRecoveryMarker();
  setState(UpdateIdle{});
}

awaitable<void> FerrowController::failRecoveredInstall(const UpdateInstallRecoveryMarker& marker,
                                                       const std::string& message,
                                                       std::optional<std::string> currentVersion,
                                                       std::exception_ptr caught) {
  const auto error = controllerStateError(message);
  diagnostics_.record(UpdateDiagnosticLevel::error, message, UpdateDiagnosticStage::install, caught ? caught : error);
  if (!currentVersion) currentVersion = marker.appVersion;
  auto report = std::make_shared<const UpdateProblemReport>(
      diagnostics_.buildReport(currentVersion, error, marker.stagingPath, marker.updateVersion));
  setFailed(error, std::move(report));
  co_return;
}

awaitable<void> FerrowController::clearPendingRecoveryMarker() {
  std::exception_ptr failure;
  try {
    co_await services_.recoveryStore->clearPendingInstall();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    diagnostics_.record(UpdateDiagnosticLevel::warning, "Recovery marker clear failed.", UpdateDiagnosticStage::install,
                        failure);
  } else {
    diagnostics_.record(UpdateDiagnosticLevel::info, "Recovery marker cleared.", UpdateDiagnosticStage::install);
  }
}

awaitable<bool> FerrowController::cleanupRecoveredOwnedStage(const UpdateInstallRecoveryMarker& marker,
                                                             bool consumedByInstall) {
  if (!marker.stagingPath || marker.stagingPath->empty()) co_return true;
  fs::path staging = fs::path(*marker.stagingPath).lexically_normal();
  if (staging.filename().empty()) staging = staging.parent_path();
  const fs::path directory = staging.filename().string().starts_with(kStageNamePrefix) ? staging : staging.parent_path();
  const std::string name = directory.filename().string();
  std::error_code error;
  if (!name.starts_with(kStageNamePrefix) || !fs::exists(fs::symlink_status(directory, error))) co_return true;
  std::exception_ptr failure;
  try {
    co_await deleteOwnedStagingDirectory(name.substr(kStageNamePrefix.size()), directory.parent_path(), directory,
                                         consumedByInstall);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    diagnostics_.record(UpdateDiagnosticLevel::warning, "Recovered install stage cleanup failed.",
                        UpdateDiagnosticStage::install, failure);
    co_return false;
  }
  diagnostics_.record(UpdateDiagnosticLevel::info, "Recovered install stage cleanup succeeded.",
                      UpdateDiagnosticStage::cleanup);
  co_return true;
}

}  // namespace tarvik
