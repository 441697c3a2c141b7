#pragma once

#include "app/projects/deployment_configuration.hpp"
#include "app/projects/deployment_models.hpp"
#include "app/projects/github_deployment_api.hpp"
#include "app/projects/github_deployment_catalog.hpp"
#include "app/projects/github_deployment_service.hpp"
#include "app/projects/project_deployment_journal.hpp"
#include "platform/async/awaitable.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

class ProcessLauncher;

/// Reads the release descriptor that one environment's app serves. Once closed, reads
/// yield nothing and open connections are ended.
class DeploymentReleaseProbe {
 public:
  virtual ~DeploymentReleaseProbe() = default;
  virtual awaitable<std::optional<DeploymentReleaseObservation>> read(DeploymentConnection connection) = 0;
  virtual void close() = 0;
};

/// Makes the probe of one environment's application address; the access callback runs
/// before each read.
using DeploymentProbeFactory = std::function<std::unique_ptr<DeploymentReleaseProbe>(
    DeploymentEnvironment environment, std::string applicationUrl, GitHubDeploymentApi::Access access)>;

/// The deployment engine of one project for one configuration: a GitHub access shared by
/// the service and the catalog, the project's journal, and one probe per environment with
/// an application address. Closing it ends every running `gh` process and probe read of
/// the project; the journal keeps working. Never reopened: a new configuration gets a new
/// backend. Loop thread only; the launcher must outlive it.
class DeploymentProjectBackend {
 public:
  /// Refuses with `invalid` an application address the probe must not reach; starts
  /// nothing, so a refusal leaves nothing to clean up.
  static std::unique_ptr<DeploymentProjectBackend> live(DeploymentConfiguration configuration,
                                                        ProcessLauncher& launcher,
                                                        GitHubDeploymentApi::Access access,
                                                        std::filesystem::path projectDirectory,
                                                        const DeploymentProbeFactory& probes);
  ~DeploymentProjectBackend();
  DeploymentProjectBackend(const DeploymentProjectBackend&) = delete;
  DeploymentProjectBackend& operator=(const DeploymentProjectBackend&) = delete;

  const DeploymentConfiguration& configuration() const { return configuration_; }
  GitHubDeploymentService& service() { return *service_; }
  GitHubDeploymentCatalog& catalog() { return *catalog_; }
  ProjectDeploymentJournal& journal() { return journal_; }

  /// What the environment serves now, read with the configuration's connection; nothing
  /// when it has no probe or the backend is closed.
  awaitable<std::optional<DeploymentReleaseObservation>> readRelease(DeploymentEnvironment environment);
  /// The environments that have a probe, in the configuration's order.
  std::vector<DeploymentEnvironment> probedEnvironments() const;

  void close();
  bool isClosed() const { return closed_; }

 private:
  DeploymentProjectBackend(DeploymentConfiguration configuration, ProcessLauncher& launcher,
                           GitHubDeploymentApi::Access access, std::filesystem::path projectDirectory);
  DeploymentReleaseProbe* probeFor(DeploymentEnvironment environment) const;

  DeploymentConfiguration configuration_;
  GitHubDeploymentApi api_;
  ProjectDeploymentJournal journal_;
  std::vector<std::pair<DeploymentEnvironment, std::unique_ptr<DeploymentReleaseProbe>>> probes_;
  std::unique_ptr<GitHubDeploymentService> service_;
  std::unique_ptr<GitHubDeploymentCatalog> catalog_;
  bool closed_ = false;
};

}  // namespace tarvik
