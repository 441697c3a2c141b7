#pragma once

#include "app/projects/deployment_configuration.hpp"
#include "app/projects/deployment_models.hpp"
#include "app/projects/deployment_project_backend.hpp"
#include "app/projects/github_deployment_catalog.hpp"
#include "app/projects/project_registry.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class ProcessLauncher;

/// One app's deployment state as the last refresh found it.
struct ProjectDeploymentSnapshot {
  ProjectEntry project;
  std::optional<DeploymentConfiguration> configuration;
  std::optional<DeploymentCatalogSnapshot> catalog;
  std::map<DeploymentEnvironment, DeploymentReleaseObservation> releases;
  std::vector<PendingDeployment> pending;
  std::optional<std::string> message;
};

/// A verified deployment that `start` accepts once, for at most five minutes.
struct PreparedDeployment {
  ProjectEntry project;
  DeploymentConfiguration configuration;
  DeploymentVersion version;
  DeploymentIntent intent;
  std::optional<DeploymentReleaseObservation> release;
  std::vector<std::string> changes;
  DateTime preparedAt;
};

/// The deployment whose progress is shown; replaced as a whole by each observation.
struct SelectedDeployment {
  std::string projectPath;
  DeploymentIntent intent;
  DeploymentVersion version;
  std::optional<std::string> actor;
  std::optional<std::int64_t> runId;
  std::optional<DeploymentObservation> observation;
  std::optional<std::string> message;
};

/// The Korean text shown for any error of the deployment controller.
std::string deploymentFailureMessage(std::exception_ptr error);
std::string deploymentFailureMessage(const std::exception& error);

struct DeploymentControllerInputs {
  std::function<std::vector<ProjectEntry>()> projects;
  ProcessLauncher* launcher = nullptr;
  std::function<bool()> remoteAllowed;
  /// Completes when the repository holding the path is trusted; `denied` otherwise.
  std::function<awaitable<void>(std::string)> trusted;
  std::function<std::string()> actorName;
  /// Asks the user to confirm trust for a new connection; `denied` when refused.
  std::function<awaitable<void>(std::string)> confirmAccess;
  /// Makes the release probe of one environment's application address; the health probe
  /// over https (on the controller's executor and clock) when not set.
  DeploymentProbeFactory probes;
  std::function<DateTime()> now = DateTime::nowUtc;
  /// 32 URL-safe characters from the secure random source.
  std::function<std::string()> newRequestId;
};

/// The deployment state of all of the user's apps and the operations on it. Every
/// operation passes an access gate (server work allowed, app registered and present,
/// repository trusted); results that arrive after `stopObserving` or `dispose` are
/// dropped by the generation. Loop thread only. It may be destroyed while operations
/// run: destruction closes every backend (ending their `gh` children and probe reads) and
/// cancels the refreshes it started; an operation that wakes afterwards touches nothing
/// of it and fails with `closed`.
class DeploymentController : public engine::ChangeNotifier {
 public:
  DeploymentController(boost::asio::any_io_executor executor, platform::Clock& clock, DeploymentControllerInputs inputs);
  ~DeploymentController() override;

  std::vector<ProjectDeploymentSnapshot> snapshots() const;
  std::optional<ProjectDeploymentSnapshot> forProject(const std::string& path) const;
  bool busy() const { return operationRunning_ || refreshing_; }
  const std::shared_ptr<const SelectedDeployment>& selected() const { return selected_; }
  const std::optional<std::string>& message() const { return message_; }
  const std::shared_ptr<const PreparedDeployment>& prepared() const { return prepared_; }

  awaitable<void> refresh();
  awaitable<std::shared_ptr<const PreparedDeployment>> prepare(
      DeploymentEnvironment environment, std::string note, std::string projectPath, DeploymentVersion version,
      bool automaticRollback = true, bool firstDeployment = false,
      DeploymentOperation operation = DeploymentOperation::deploy,
      std::optional<std::string> sourceArtifactDigest = std::nullopt);
  awaitable<void> start(std::shared_ptr<const PreparedDeployment> prepared);
  void discardPrepared() { prepared_.reset(); }
  awaitable<void> openHistory(std::string projectPath, DeploymentHistoryRecord record);
  awaitable<void> resume(std::string projectPath, PendingDeployment request);
  awaitable<void> cancelSelected();
  awaitable<void> connect(std::string projectPath, DeploymentConfiguration configuration);
  void showOverview();
  std::string exportHistory() const;
  void stopObserving();
  void dispose() override;

  /// Whether the next automatic refresh is armed.
  bool pollArmed() const { return pollArmed_; }

 private:
  awaitable<void> access(std::string path);
  awaitable<void> guardedAccess(std::string path, std::uint64_t generation);
  void requireAvailable(const std::string& path) const;
  std::optional<ProjectEntry> entryOf(const std::string& path) const;
  /// The running operation holds the backend, so a backend retired meanwhile lives until
  /// that operation is out of it.
  std::shared_ptr<DeploymentProjectBackend> backendFor(const std::string& path,
                                                       const DeploymentConfiguration& configuration);
  void retire(const std::string& path);
  bool fresh(const std::optional<DeploymentReleaseObservation>& release, DateTime now) const;
  static awaitable<void> runRefresh(platform::WeakPtr<DeploymentController> weak, platform::SharedResult<void> result,
                                    std::uint64_t token);
  /// A refresh started by a poll or a view change, whose failure nobody awaits.
  awaitable<void> refreshInBackground();
  awaitable<void> refreshBody();
  /// The registry's present apps; the backends and snapshots of the others are dropped.
  std::vector<ProjectEntry> retireUnavailable();
  /// Reads one app's journal, connection, catalog and releases; nothing once the controller
  /// closed, went away or a newer refresh began.
  awaitable<std::optional<ProjectDeploymentSnapshot>> readProject(const ProjectEntry& entry, std::uint64_t generation);
  awaitable<void> observeSelected(DeploymentProjectBackend& backend);
  awaitable<void> verifyRollback(DeploymentProjectBackend& backend, const DeploymentConfiguration& configuration,
                                 std::string sha, std::optional<std::string> sourceArtifactDigest);
  void finishOperation(std::uint64_t generation);
  void schedule();
  /// Tells the listeners, unless the notifier was disposed.
  void notify();
  void cancelPoll() {
    poll_.cancel();
    pollArmed_ = false;
  }
  void refuseWhileBusy() const;
  void checkGeneration(std::uint64_t generation) const;

  boost::asio::any_io_executor executor_;
  platform::Clock& clock_;
  DeploymentControllerInputs inputs_;
  std::vector<std::pair<std::string, ProjectDeploymentSnapshot>> snapshots_;
  std::map<std::string, std::shared_ptr<DeploymentProjectBackend>> backends_;
  std::optional<platform::SharedResult<void>> inFlight_;
  std::uint64_t refreshToken_ = 0;
  platform::Subscription poll_;
  bool pollArmed_ = false;
  bool closed_ = false;
  bool operationRunning_ = false;
  bool refreshing_ = false;
  std::uint64_t generation_ = 0;
  std::optional<std::string> message_;
  std::shared_ptr<const SelectedDeployment> selected_;
  std::shared_ptr<const PreparedDeployment> prepared_;
  /// The refreshes this controller starts itself (the poll's, the overview's).
  platform::TaskSet tasks_;
  platform::WeakPtrFactory<DeploymentController> weak_{this};
};

}  // namespace tarvik
