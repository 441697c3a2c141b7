#include "app/projects/deployment_controller.hpp"

#include "app/projects/deployment_health_probe.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/settle.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace tarvik {
namespace {

using Kind = DeploymentFailureKind;
using Json = nlohmann::ordered_json;

constexpr std::string_view kUnresolvedWithoutConnection =
    "미해결 배포 기록이 있어요. 원래 연결 설정을 복구하거나 실행 상태를 확인해 주세요.";
constexpr std::string_view kRunNotRecorded = "실행은 접수됐지만 이 컴퓨터에 실행 번호를 저장하지 못했어요.";

[[noreturn]] void refuseWith(Kind kind) { throw DeploymentFailure(kind); }

/// After every wait: the controller may have been destroyed meanwhile.
void requireAlive(const platform::WeakPtr<DeploymentController>& weak) {
  if (!weak) refuseWith(Kind::closed);
}

bool sameConnection(const DeploymentConnection& a, const DeploymentConnection& b) {
  return equalsIgnoringAsciiCase(a.repository(), b.repository()) && a.workflowFile() == b.workflowFile() &&
         a.workflowRef() == b.workflowRef();
}

bool settled(const std::shared_ptr<const SelectedDeployment>& selected) {
  if (!selected || !selected->observation) return false;
  const auto outcome = selected->observation->outcome();
  return outcome == DeploymentOutcome::succeeded || outcome == DeploymentOutcome::rolledBack;
}

std::string randomRequestId() {
  if (sodium_init() < 0) throw platform::StateError("RANDOM_UNAVAILABLE");
  std::array<unsigned char, 24> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.find('\0'));
  return out;
}

DeploymentConfiguration configurationFor(const std::optional<DeploymentConfiguration>& loaded,
                                         const DeploymentIntent& intent) {
  if (loaded && sameConnection(loaded->connection(), intent.connection())) return *loaded;
  return DeploymentConfiguration::bare(intent.connection());
}

}  // namespace

std::string deploymentFailureMessage(const std::exception& error) {
  const auto* failure = dynamic_cast<const DeploymentFailure*>(&error);
  if (failure == nullptr) return "배포 상태를 확인하지 못했어요. 연결과 접근 권한을 확인하고 다시 시도해 주세요.";
  switch (failure->kind()) {
    case Kind::denied:
      return "온라인 권한과 프로젝트 신뢰를 확인해 주세요.";
    case Kind::authentication:
      return "GitHub 로그인을 확인해 주세요.";
    case Kind::uncertain:
      return "요청 결과를 확인 중이에요. 중복 배포하지 않고 같은 실행을 다시 찾습니다.";
    case Kind::journal:
      return "이 프로젝트의 배포 기록을 먼저 확인해 주세요. 미해결 요청이나 저장 오류가 있을 수 있어요.";
    case Kind::releaseUnknown:
      return "현재 서비스의 버전을 확인하지 못했어요. 상태 주소를 확인한 뒤 다시 시도해 주세요.";
    case Kind::invalid:
      return "설정이나 배포 대상이 바뀌었어요. 새로고침한 뒤 다시 확인해 주세요.";
    case Kind::closed:
    case Kind::notFound:
    case Kind::unavailable:
      break;
  }
  return "배포 상태를 확인하지 못했어요. 연결과 접근 권한을 확인하고 다시 시도해 주세요.";
}

std::string deploymentFailureMessage(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return deploymentFailureMessage(failure);
  } catch (...) {
    return deploymentFailureMessage(std::runtime_error("unknown"));
  }
  return deploymentFailureMessage(std::runtime_error("unknown"));
}

DeploymentController::DeploymentController(boost::asio::any_io_executor executor, platform::Clock& clock,
                                           DeploymentControllerInputs inputs)
    : executor_(std::move(executor)), clock_(clock), inputs_(std::move(inputs)), tasks_(executor_, "tarvik.deployment") {
  if (!inputs_.now) inputs_.now = DateTime::nowUtc;
  if (!inputs_.newRequestId) inputs_.newRequestId = randomRequestId;
}

DeploymentController::~DeploymentController() {
  closed_ = true;
  weak_.invalidate();
  stopObserving();
  tasks_.cancelAll();
}

std::vector<ProjectDeploymentSnapshot> DeploymentController::snapshots() const {
  std::vector<ProjectDeploymentSnapshot> out;
  for (const auto& [path, snapshot] : snapshots_) out.push_back(snapshot);
  return out;
}

std::optional<ProjectDeploymentSnapshot> DeploymentController::forProject(const std::string& path) const {
  for (const auto& [at, snapshot] : snapshots_) {
    if (at == path) return snapshot;
  }
  return std::nullopt;
}

std::optional<ProjectEntry> DeploymentController::entryOf(const std::string& path) const {
  for (auto& entry : inputs_.projects()) {
    if (entry.path == path) return entry;
  }
  return std::nullopt;
}

void DeploymentController::requireAvailable(const std::string& path) const {
  if (closed_ || !inputs_.remoteAllowed()) refuseWith(Kind::denied);
  for (const auto& entry : inputs_.projects()) {
    if (entry.path == path && !entry.missing) return;
  }
  refuseWith(Kind::denied);
}

awaitable<void> DeploymentController::access(std::string path) {
  auto weak = weak_.weak();
  const auto generation = generation_;
  requireAvailable(path);
  co_await inputs_.trusted(path);
  requireAlive(weak);
  if (generation != generation_) refuseWith(Kind::closed);
  requireAvailable(path);
}

awaitable<void> DeploymentController::guardedAccess(std::string path, std::uint64_t generation) {
  auto weak = weak_.weak();
  if (generation != generation_) refuseWith(Kind::closed);
  co_await access(path);
  requireAlive(weak);
  if (generation != generation_) refuseWith(Kind::closed);
}

void DeploymentController::checkGeneration(std::uint64_t generation) const {
  if (generation != generation_) refuseWith(Kind::closed);
}

void DeploymentController::refuseWhileBusy() const {
  if (operationRunning_ || refreshing_) refuseWith(Kind::invalid);
}

void DeploymentController::retire(const std::string& path) {
  auto it = backends_.find(path);
  if (it == backends_.end()) return;
  it->second->close();
  backends_.erase(it);
}

std::shared_ptr<DeploymentProjectBackend> DeploymentController::backendFor(
    const std::string& path, const DeploymentConfiguration& configuration) {
  auto it = backends_.find(path);
  if (it != backends_.end() && it->second->configuration().fingerprint() == configuration.fingerprint()) {
    return it->second;
  }
  retire(path);
  const auto generation = generation_;
  // The backend may outlive the controller inside a running operation: its gate must not
  // reach a controller that is gone.
  GitHubDeploymentApi::Access access = [weak = weak_.weak(), path, generation]() -> awaitable<void> {
    if (!weak) refuseWith(Kind::closed);
    return weak->guardedAccess(path, generation);
  };
  const auto probes = inputs_.probes ? inputs_.probes : DeploymentHealthProbe::factory(executor_, clock_);
  std::shared_ptr<DeploymentProjectBackend> backend =
      DeploymentProjectBackend::live(configuration, *inputs_.launcher, access, path, probes);
  backends_[path] = backend;
  return backend;
}

bool DeploymentController::fresh(const std::optional<DeploymentReleaseObservation>& release, DateTime now) const {
  if (!release || !release->healthy) return false;
  if (release->observedAt.instant > now.instant) return false;
  return now.instant - release->observedAt.instant <= std::chrono::seconds(30);
}

// Refresh

awaitable<void> DeploymentController::refresh() {
  if (operationRunning_ || closed_) co_return;
  if (inFlight_) {
    auto joined = *inFlight_;
    co_await joined.get();
    co_return;
  }
  // The task may run to its end inside `spawn`, so the handle is taken first.
  const auto token = ++refreshToken_;
  platform::SharedResult<void> result;
  inFlight_ = result;
  tasks_.spawn(runRefresh(weak_.weak(), result, token));
  co_await result.get();
}

awaitable<void> DeploymentController::runRefresh(platform::WeakPtr<DeploymentController> weak,
                                                 platform::SharedResult<void> result, std::uint64_t token) {
  std::exception_ptr error;
  try {
    requireAlive(weak);
    co_await weak->refreshBody();
  } catch (...) {
    error = std::current_exception();
  }
  if (auto* self = weak.get(); self != nullptr && self->refreshToken_ == token) self->inFlight_.reset();
  if (!weak && !error) error = std::make_exception_ptr(DeploymentFailure(Kind::closed));
  if (error) {
    result.fail(error);
  } else {
    result.set();
  }
}

awaitable<void> DeploymentController::refreshInBackground() {
  return platform::awaitSettled(refresh(), "tarvik.deployment",
                                "a refresh nobody waits for shows its failure through the controller's state");
}

awaitable<void> DeploymentController::refreshBody() {
  if (closed_) co_return;
  auto weak = weak_.weak();
  const auto generation = generation_;
  refreshing_ = true;
  message_.reset();
  notify();
  std::exception_ptr unexpected;
  try {
    const auto available = retireUnavailable();
    for (const auto& entry : available) {
      auto snapshot = co_await readProject(entry, generation);
      if (!weak) co_return;
      if (!snapshot) break;
      auto at = std::find_if(snapshots_.begin(), snapshots_.end(),
                             [&](const auto& item) { return item.first == entry.path; });
      if (at != snapshots_.end()) {
        at->second = std::move(*snapshot);
      } else {
        snapshots_.emplace_back(entry.path, std::move(*snapshot));
      }
    }
  } catch (...) {
    unexpected = std::current_exception();
  }
  if (!weak) co_return;
  refreshing_ = false;
  notify();
  if (generation == generation_) schedule();
  if (unexpected) std::rethrow_exception(unexpected);
}

std::vector<ProjectEntry> DeploymentController::retireUnavailable() {
  std::vector<ProjectEntry> available;
  for (auto& entry : inputs_.projects()) {
    if (!entry.missing) available.push_back(std::move(entry));
  }
  const auto isAvailable = [&](const std::string& path) {
    return std::any_of(available.begin(), available.end(), [&](const ProjectEntry& e) { return e.path == path; });
  };
  std::vector<std::string> gone;
  for (const auto& [path, backend] : backends_) {
    if (!isAvailable(path)) gone.push_back(path);
  }
  for (const auto& path : gone) retire(path);
  // Snapshots of apps that left the registry or went missing go too, backend or not.
  std::erase_if(snapshots_, [&](const auto& item) { return !isAvailable(item.first); });
  return available;
}

awaitable<std::optional<ProjectDeploymentSnapshot>> DeploymentController::readProject(const ProjectEntry& entry,
                                                                                      std::uint64_t generation) {
  auto weak = weak_.weak();
  std::optional<std::string> note;
  const auto previous = forProject(entry.path);
  std::vector<PendingDeployment> pending;
  try {
    ProjectDeploymentJournal journal(entry.path);
    pending = co_await journal.pending();
  } catch (const std::exception& failure) {
    note = deploymentFailureMessage(failure);
    if (previous) pending = previous->pending;
  }
  if (!weak) co_return std::nullopt;
  std::optional<DeploymentConfiguration> configuration;
  try {
    DeploymentConfigurationStore store(entry.path);
    configuration = co_await store.load();
  } catch (const std::exception& failure) {
    note = deploymentFailureMessage(failure);
  }
  if (!weak) co_return std::nullopt;
  if (closed_ || generation != generation_) co_return std::nullopt;
  if (!configuration && !pending.empty()) note = std::string(kUnresolvedWithoutConnection);

  if (selected_ && selected_->projectPath == entry.path) {
    try {
      const auto target = configurationFor(configuration, selected_->intent);
      co_await access(entry.path);
      requireAlive(weak);
      auto backend = backendFor(entry.path, target);
      co_await observeSelected(*backend);
      requireAlive(weak);
      ProjectDeploymentJournal journal(entry.path);
      pending = co_await journal.pending();
    } catch (const std::exception& failure) {
      note = deploymentFailureMessage(failure);
    }
    if (!weak) co_return std::nullopt;
  }

  std::optional<DeploymentCatalogSnapshot> catalog;
  if (previous && configuration) catalog = previous->catalog;
  std::map<DeploymentEnvironment, DeploymentReleaseObservation> releases;
  if (configuration) {
    try {
      co_await access(entry.path);
      requireAlive(weak);
      auto backend = backendFor(entry.path, *configuration);
      try {
        catalog = co_await backend->catalog().load(configuration->connection());
      } catch (const std::exception& failure) {
        note = deploymentFailureMessage(failure);
      }
      for (const auto& [environment, address] : configuration->applicationUrls()) {
        auto release = co_await backend->readRelease(environment);
        if (release) releases.emplace(environment, std::move(*release));
      }
    } catch (const std::exception& failure) {
      note = deploymentFailureMessage(failure);
    }
    if (!weak) co_return std::nullopt;
  }
  if (closed_ || generation != generation_) co_return std::nullopt;
  co_return ProjectDeploymentSnapshot{entry, configuration, configuration ? catalog : std::nullopt,
                                      std::move(releases), std::move(pending), note};
}

void DeploymentController::notify() {
  if (!disposed()) notifyListeners();
}

void DeploymentController::schedule() {
  cancelPoll();
  if (closed_ || !inputs_.remoteAllowed() || operationRunning_ || !selected_ || settled(selected_)) return;
  pollArmed_ = true;
  poll_ = clock_.callAfter(std::chrono::seconds(10), platform::bindWeak(weak_.weak(), [](DeploymentController& self) {
                             self.pollArmed_ = false;
                             self.tasks_.spawn(self.refreshInBackground());
                           }));
}

void DeploymentController::finishOperation(std::uint64_t generation) {
  operationRunning_ = false;
  notify();
  if (generation == generation_) schedule();
}

// Observation

awaitable<void> DeploymentController::observeSelected(DeploymentProjectBackend& backend) {
  const auto began = selected_;
  if (!began) co_return;
  auto weak = weak_.weak();
  const auto generation = generation_;
  std::optional<std::int64_t> runId = began->runId;
  std::optional<DeploymentObservation> observation;
  try {
    if (!runId) runId = co_await backend.service().recover(began->intent);
    requireAlive(weak);
    if (!runId) co_return;
    std::optional<std::string> note;
    auto pending = co_await backend.journal().pending();
    requireAlive(weak);
    const bool needsAttach = std::any_of(pending.begin(), pending.end(), [&](const PendingDeployment& request) {
      return request.intent.requestId() == began->intent.requestId() && !request.runId;
    });
    if (needsAttach) {
      try {
        co_await backend.journal().attachRun(began->intent, *runId);
      } catch (const std::exception& failure) {
        note = deploymentFailureMessage(failure);
      }
      requireAlive(weak);
    }
    observation = co_await backend.service().observe(began->intent, *runId);
    requireAlive(weak);
    if (closed_ || generation != generation_ || selected_ != began) co_return;
    selected_ = std::make_shared<const SelectedDeployment>(SelectedDeployment{
        began->projectPath, began->intent, began->version, began->actor, runId, observation, note});
    const auto outcome = observation->outcome();
    if (outcome == DeploymentOutcome::succeeded || outcome == DeploymentOutcome::rolledBack) {
      auto open = co_await backend.journal().pending();
      const bool unresolved = std::any_of(open.begin(), open.end(), [&](const PendingDeployment& request) {
        return request.intent.requestId() == began->intent.requestId();
      });
      if (unresolved) co_await backend.journal().acknowledge(*observation);
      requireAlive(weak);
    }
  } catch (const std::exception& failure) {
    if (!weak) throw;
    if (closed_ || generation != generation_ || !selected_ ||
        selected_->intent.requestId() != began->intent.requestId()) {
      co_return;
    }
    const auto* deploymentFailure = dynamic_cast<const DeploymentFailure*>(&failure);
    auto carried = deploymentFailure ? deploymentFailure->runId() : std::nullopt;
    auto id = runId ? runId : carried ? carried : selected_->runId ? selected_->runId : began->runId;
    auto seen = selected_->observation ? selected_->observation : began->observation;
    selected_ = std::make_shared<const SelectedDeployment>(SelectedDeployment{
        began->projectPath, began->intent, began->version, began->actor, id, seen, deploymentFailureMessage(failure)});
  }
}

// Prepare and start

awaitable<std::shared_ptr<const PreparedDeployment>> DeploymentController::prepare(
    DeploymentEnvironment environment, std::string note, std::string projectPath, DeploymentVersion version,
    bool automaticRollback, bool firstDeployment, DeploymentOperation operation,
    std::optional<std::string> sourceArtifactDigest) {
  refuseWhileBusy();
  auto weak = weak_.weak();
  operationRunning_ = true;
  cancelPoll();
  notify();
  const auto generation = generation_;
  std::exception_ptr error;
  std::shared_ptr<const PreparedDeployment> made;
  try {
    co_await access(projectPath);
    requireAlive(weak);
    prepared_.reset();
    auto entry = entryOf(projectPath);
    DeploymentConfigurationStore store(projectPath);
    auto configuration = co_await store.load();
    requireAlive(weak);
    if (!entry || !configuration || !configuration->applicationUrl(environment)) refuseWith(Kind::invalid);
    checkGeneration(generation);
    auto backend = backendFor(projectPath, *configuration);
    auto open = co_await backend->journal().pending();
    requireAlive(weak);
    if (!open.empty()) refuseWith(Kind::journal);
    const auto connection = configuration->connection();
    const auto sourceSha = co_await backend->service().resolveRevision(connection, version.sha);
    requireAlive(weak);
    const auto workflowSha = co_await backend->service().resolveRevision(connection, connection.workflowRef());
    requireAlive(weak);
    auto release = co_await backend->readRelease(environment);
    requireAlive(weak);
    if (!release && !firstDeployment) refuseWith(Kind::releaseUnknown);
    if (release && !fresh(release, inputs_.now())) refuseWith(Kind::releaseUnknown);
    if (!release && automaticRollback) refuseWith(Kind::invalid);
    if (sourceSha != version.sha) refuseWith(Kind::invalid);
    if (operation == DeploymentOperation::rollback) {
      co_await verifyRollback(*backend, *configuration, sourceSha, sourceArtifactDigest);
      requireAlive(weak);
    }
    std::optional<std::string> from;
    if (release) from = release->sourceSha;
    auto changes = co_await backend->catalog().changes(connection, from, sourceSha);
    requireAlive(weak);
    co_await access(projectPath);
    requireAlive(weak);
    checkGeneration(generation);
    const auto now = inputs_.now();
    DeploymentIntentFields fields{
        .requestId = inputs_.newRequestId(),
        .connection = connection,
        .environment = environment,
        .sourceSha = sourceSha,
        .workflowSha = workflowSha,
        .createdAt = now,
        .operation = operation,
        .sourceArtifactDigest = sourceArtifactDigest,
        .expectedActiveSha = {},
        .expectedActiveDigest = {},
        .note = note,
        .automaticRollback = automaticRollback,
        .firstDeployment = firstDeployment,
    };
    if (release) {
      fields.expectedActiveSha = release->sourceSha;
      fields.expectedActiveDigest = release->artifactDigest;
    }
    made = std::make_shared<const PreparedDeployment>(PreparedDeployment{
        *entry, *configuration, version, DeploymentIntent(fields), release, std::move(changes), now});
    prepared_ = made;
    notify();
  } catch (...) {
    error = std::current_exception();
  }
  requireAlive(weak);
  finishOperation(generation);
  if (error) std::rethrow_exception(error);
  co_return made;
}

awaitable<void> DeploymentController::verifyRollback(DeploymentProjectBackend& backend,
                                                     const DeploymentConfiguration& configuration, std::string sha,
                                                     std::optional<std::string> sourceArtifactDigest) {
  // Touches only the backend, which its caller holds.
  const auto connection = configuration.connection();
  auto catalog = co_await backend.catalog().load(connection);
  const DeploymentHistoryRecord* target = nullptr;
  for (const auto& record : catalog.history) {
    if (record.sha == sha && record.artifactDigest() == sourceArtifactDigest && record.state == "success") {
      target = &record;
      break;
    }
  }
  if (target == nullptr) refuseWith(Kind::invalid);
  const auto record = *target;
  const auto requestedAt = co_await backend.catalog().requestedAt(connection, record.workflowRunId);
  auto observation = co_await backend.service().observe(record.intent(connection, requestedAt), record.workflowRunId);
  const auto health = observation.phases.find(DeploymentPhase::health);
  const bool accepted = observation.run.runAttempt == record.runAttempt && observation.run.conclusion == "success" &&
                        observation.receipt && observation.receipt->healthPassed &&
                        observation.receipt->artifactDigest == sourceArtifactDigest &&
                        health != observation.phases.end() && health->second.succeeded();
  if (!accepted) refuseWith(Kind::invalid);
}

awaitable<void> DeploymentController::start(std::shared_ptr<const PreparedDeployment> prepared) {
  const auto now = inputs_.now();
  if (!prepared || prepared != prepared_ || operationRunning_ || refreshing_ ||
      prepared->preparedAt.instant > now.instant ||
      now.instant - prepared->preparedAt.instant > std::chrono::seconds(300)) {
    refuseWith(Kind::invalid);
  }
  auto weak = weak_.weak();
  operationRunning_ = true;
  prepared_.reset();
  cancelPoll();
  message_.reset();
  notify();
  const auto generation = generation_;
  const auto path = prepared->project.path;
  std::exception_ptr error;
  try {
    co_await access(path);
    requireAlive(weak);
    DeploymentConfigurationStore store(path);
    auto stored = co_await store.load();
    requireAlive(weak);
    if (!stored || stored->fingerprint() != prepared->configuration.fingerprint()) refuseWith(Kind::invalid);
    checkGeneration(generation);
    auto backend = backendFor(path, prepared->configuration);
    auto release = co_await backend->readRelease(prepared->intent.environment());
    requireAlive(weak);
    if (release.has_value() != prepared->release.has_value()) refuseWith(Kind::invalid);
    if (release && (!fresh(release, inputs_.now()) || release->sourceSha != prepared->release->sourceSha ||
                    release->artifactDigest != prepared->release->artifactDigest)) {
      refuseWith(Kind::invalid);
    }
    co_await access(path);
    requireAlive(weak);
    checkGeneration(generation);
    const auto dispatched = co_await backend->service().dispatch(prepared->intent);
    requireAlive(weak);
    if (!closed_ && generation == generation_) {
      std::optional<std::string> note;
      if (!dispatched.runRecorded) note = std::string(kRunNotRecorded);
      selected_ = std::make_shared<const SelectedDeployment>(SelectedDeployment{
          path, prepared->intent, prepared->version, inputs_.actorName(), dispatched.workflowRunId, std::nullopt, note});
      prepared_.reset();
      co_await observeSelected(*backend);
      requireAlive(weak);
    }
  } catch (const std::exception& failure) {
    error = std::current_exception();
    if (weak && !closed_ && generation == generation_) {
      message_ = deploymentFailureMessage(failure);
      const auto* deploymentFailure = dynamic_cast<const DeploymentFailure*>(&failure);
      if (deploymentFailure && deploymentFailure->kind() == Kind::uncertain) {
        selected_ = std::make_shared<const SelectedDeployment>(SelectedDeployment{
            path, prepared->intent, prepared->version, inputs_.actorName(), std::nullopt, std::nullopt, message_});
      }
    }
  }
  if (!weak) std::rethrow_exception(error ? error : std::make_exception_ptr(DeploymentFailure(Kind::closed)));
  finishOperation(generation);
  if (error) std::rethrow_exception(error);
}

// History, resume, cancel, connect

awaitable<void> DeploymentController::openHistory(std::string projectPath, DeploymentHistoryRecord record) {
  refuseWhileBusy();
  auto weak = weak_.weak();
  const auto generation = generation_;
  co_await access(projectPath);
  requireAlive(weak);
  auto snapshot = forProject(projectPath);
  if (!snapshot || !snapshot->configuration || !snapshot->catalog) refuseWith(Kind::invalid);
  auto backend = backendFor(projectPath, *snapshot->configuration);
  const auto connection = snapshot->configuration->connection();
  const auto requestedAt = co_await backend->catalog().requestedAt(connection, record.workflowRunId);
  requireAlive(weak);
  checkGeneration(generation);
  selected_ = std::make_shared<const SelectedDeployment>(
      SelectedDeployment{projectPath, record.intent(connection, requestedAt),
                         DeploymentVersion{snapshot->catalog->labelFor(record.sha), record.sha}, std::nullopt,
                         record.workflowRunId, std::nullopt, std::nullopt});
  co_await observeSelected(*backend);
  requireAlive(weak);
  notify();
  if (generation == generation_) schedule();
}

awaitable<void> DeploymentController::resume(std::string projectPath, PendingDeployment request) {
  refuseWhileBusy();
  auto weak = weak_.weak();
  const auto generation = generation_;
  co_await access(projectPath);
  requireAlive(weak);
  auto snapshot = forProject(projectPath);
  ProjectDeploymentJournal journal(projectPath);
  auto open = co_await journal.pending();
  requireAlive(weak);
  const auto wanted = request.intent.toJson().dump();
  const bool found = std::any_of(open.begin(), open.end(), [&](const PendingDeployment& entry) {
    return entry.intent.toJson().dump() == wanted && entry.runId == request.runId;
  });
  if (!found) refuseWith(Kind::journal);
  checkGeneration(generation);
  const auto configuration =
      configurationFor(snapshot ? snapshot->configuration : std::nullopt, request.intent);
  const auto& sha = request.intent.sourceSha();
  std::string label = sha.substr(0, 7);
  if (snapshot && snapshot->catalog) label = snapshot->catalog->labelFor(sha);
  auto backend = backendFor(projectPath, configuration);
  selected_ = std::make_shared<const SelectedDeployment>(SelectedDeployment{
      projectPath, request.intent, DeploymentVersion{label, sha}, std::nullopt, request.runId, std::nullopt,
      std::nullopt});
  co_await observeSelected(*backend);
  requireAlive(weak);
  notify();
  if (generation == generation_) schedule();
}

awaitable<void> DeploymentController::cancelSelected() {
  if (!selected_ || !selected_->runId || operationRunning_ || refreshing_) co_return;
  auto weak = weak_.weak();
  const auto target = selected_;
  operationRunning_ = true;
  cancelPoll();
  notify();
  const auto generation = generation_;
  std::exception_ptr error;
  try {
    co_await access(target->projectPath);
    requireAlive(weak);
    DeploymentConfigurationStore store(target->projectPath);
    auto loaded = co_await store.load();
    requireAlive(weak);
    checkGeneration(generation);
    auto backend = backendFor(target->projectPath, configurationFor(loaded, target->intent));
    co_await backend->service().cancel(target->intent, *target->runId);
  } catch (...) {
    error = std::current_exception();
  }
  requireAlive(weak);
  finishOperation(generation);
  if (error) std::rethrow_exception(error);
  co_await refresh();
}

awaitable<void> DeploymentController::connect(std::string projectPath, DeploymentConfiguration configuration) {
  refuseWhileBusy();
  if (configuration.applicationUrls().empty()) refuseWith(Kind::invalid);
  auto weak = weak_.weak();
  operationRunning_ = true;
  cancelPoll();
  notify();
  const auto generation = generation_;
  std::exception_ptr error;
  try {
    co_await inputs_.confirmAccess(projectPath);
    requireAlive(weak);
    co_await access(projectPath);
    requireAlive(weak);
    ProjectDeploymentJournal journal(projectPath);
    auto open = co_await journal.pending();
    requireAlive(weak);
    for (const auto& request : open) {
      if (!sameConnection(request.intent.connection(), configuration.connection())) refuseWith(Kind::journal);
    }
    DeploymentConfigurationStore store(projectPath);
    const auto revision = store.revision();
    co_await access(projectPath);
    requireAlive(weak);
    checkGeneration(generation);
    co_await store.repair(configuration, revision);
    requireAlive(weak);
    retire(projectPath);
    prepared_.reset();
  } catch (...) {
    error = std::current_exception();
  }
  requireAlive(weak);
  finishOperation(generation);
  if (error) std::rethrow_exception(error);
  co_await refresh();
}

void DeploymentController::showOverview() {
  selected_.reset();
  notify();
  tasks_.spawn(refreshInBackground());
}

std::string DeploymentController::exportHistory() const {
  Json list = Json::array();
  for (const auto& [path, snapshot] : snapshots_) {
    if (!snapshot.catalog || !snapshot.configuration) continue;
    for (const auto& record : snapshot.catalog->history) {
      const bool rollback = record.state == "failure" && record.payload.is_object() &&
                            record.payload.contains("rollback_verified") &&
                            record.payload["rollback_verified"] == true;
      Json item;
      item["project"] = snapshot.project.name;
      item["repository"] = snapshot.configuration->connection().repository();
      item["version"] = snapshot.catalog->labelFor(record.sha);
      item["sha"] = record.sha;
      item["environment"] = std::string(nameOf(record.environment));
      item["reportedStatus"] = record.state ? Json(*record.state) : Json(nullptr);
      item["reportedRollback"] = rollback;
      item["actor"] = record.actor;
      item["createdAt"] = formatIsoDateTime(record.createdAt);
      item["runId"] = record.workflowRunId;
      list.push_back(std::move(item));
    }
  }
  return list.dump(2);
}

void DeploymentController::stopObserving() {
  ++generation_;
  prepared_.reset();
  cancelPoll();
  std::vector<std::string> paths;
  for (const auto& [path, backend] : backends_) paths.push_back(path);
  for (const auto& path : paths) retire(path);
}

void DeploymentController::dispose() {
  if (disposed()) return;
  closed_ = true;
  stopObserving();
  ChangeNotifier::dispose();
}

}  // namespace tarvik
