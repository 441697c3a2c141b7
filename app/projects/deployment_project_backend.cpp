#include "app/projects/deployment_project_backend.hpp"

namespace tarvik {

DeploymentProjectBackend::DeploymentProjectBackend(DeploymentConfiguration configuration, ProcessLauncher& launcher,
                                                   GitHubDeploymentApi::Access access,
                                                   std::filesystem::path projectDirectory)
    : configuration_(std::move(configuration)),
      api_(launcher, std::move(access)),
      journal_(std::move(projectDirectory), DateTime::nowUtc) {}

DeploymentProjectBackend::~DeploymentProjectBackend() { close(); }

std::unique_ptr<DeploymentProjectBackend> DeploymentProjectBackend::live(DeploymentConfiguration configuration,
                                                                         ProcessLauncher& launcher,
                                                                         GitHubDeploymentApi::Access access,
                                                                         std::filesystem::path projectDirectory,
                                                                         const DeploymentProbeFactory& probes) {
  for (const auto& [environment, address] : configuration.applicationUrls()) validateApplicationUrl(address);
  std::unique_ptr<DeploymentProjectBackend> backend(
      new DeploymentProjectBackend(std::move(configuration), launcher, access, std::move(projectDirectory)));
  for (const auto& [environment, address] : backend->configuration_.applicationUrls()) {
    if (!probes) break;
    if (auto probe = probes(environment, address, access)) backend->probes_.emplace_back(environment, std::move(probe));
  }
  auto* self = backend.get();
  backend->service_ = std::make_unique<GitHubDeploymentService>(
      backend->api_, backend->journal_,
      [self](DeploymentIntent intent) -> awaitable<std::optional<DeploymentReleaseObservation>> {
        auto* probe = self->closed_ ? nullptr : self->probeFor(intent.environment());
        if (probe == nullptr) co_return std::nullopt;
        co_return co_await probe->read(intent.connection());
      },
      DateTime::nowUtc);
  backend->catalog_ = std::make_unique<GitHubDeploymentCatalog>(backend->api_, *backend->service_);
  return backend;
}

DeploymentReleaseProbe* DeploymentProjectBackend::probeFor(DeploymentEnvironment environment) const {
  for (const auto& [probed, probe] : probes_) {
    if (probed == environment) return probe.get();
  }
  return nullptr;
}

awaitable<std::optional<DeploymentReleaseObservation>> DeploymentProjectBackend::readRelease(
    DeploymentEnvironment environment) {
  auto* probe = closed_ ? nullptr : probeFor(environment);
  if (probe == nullptr) co_return std::nullopt;
  auto observation = co_await probe->read(configuration_.connection());
  if (closed_) co_return std::nullopt;
  co_return observation;
}

std::vector<DeploymentEnvironment> DeploymentProjectBackend::probedEnvironments() const {
  std::vector<DeploymentEnvironment> environments;
  for (const auto& [environment, probe] : probes_) environments.push_back(environment);
  return environments;
}

void DeploymentProjectBackend::close() {
  if (closed_) return;
  closed_ = true;
  api_.close();
  for (const auto& [environment, probe] : probes_) {
    if (probe) probe->close();
  }
}

}  // namespace tarvik
