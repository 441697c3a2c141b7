#pragma once

#include "app/projects/deployment_models.hpp"
#include "platform/async/awaitable.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace tarvik {

class GitHubDeploymentApi;
class ProjectDeploymentJournal;

/// The public GitHub service's hosts, against which run addresses are checked.
inline constexpr std::string_view kGitHubWebHost = "github.com";
inline constexpr std::string_view kGitHubApiHost = "api.github.com";
inline constexpr std::string_view kDeploymentContract = "tarvik-deployment-v1";

/// Checks a workflow file against the deployment contract for an environment: the bytes
/// must be UTF-8 YAML with the contract's run name, contract marker and the ten dispatch
/// inputs (YAML 1.2 booleans: only true, True or TRUE). Refuses with `invalid`.
void validateWorkflowContract(std::string_view bytes, DeploymentEnvironment environment);

/// Talks to GitHub about runs of one project: checks and journals a request before it
/// dispatches the workflow, observes the run, finds a run whose dispatch answer was lost,
/// and cancels runs. Every answer is checked field by field; what does not fit is
/// `invalid`. The access and the journal must outlive the service.
class GitHubDeploymentService {
 public:
  using ReadRelease = std::function<awaitable<std::optional<DeploymentReleaseObservation>>(DeploymentIntent)>;
  using Clock = std::function<DateTime()>;

  GitHubDeploymentService(GitHubDeploymentApi& api, ProjectDeploymentJournal& journal, ReadRelease readRelease,
                          Clock clock = DateTime::nowUtc);

  awaitable<DeploymentDispatch> dispatch(DeploymentIntent intent);
  awaitable<DeploymentObservation> observe(DeploymentIntent intent, std::int64_t runId);
  awaitable<std::optional<std::int64_t>> recover(DeploymentIntent intent);
  awaitable<void> cancel(DeploymentIntent intent, std::int64_t runId);
  awaitable<std::string> resolveRevision(DeploymentConnection connection, std::string ref);

 private:
  using Json = nlohmann::ordered_json;
  using Query = std::vector<std::pair<std::string, std::string>>;

  awaitable<Json> workflow(const DeploymentConnection& connection);
  awaitable<std::vector<Json>> pages(std::vector<std::string> path, Query query, std::optional<std::string> key);
  awaitable<void> validateContract(const DeploymentIntent& intent);
  DeploymentRun checkRun(const DeploymentIntent& intent, const Json& run, std::int64_t workflowId) const;
  DeploymentReceipt checkReceipt(const DeploymentIntent& intent, const DeploymentRun& run, const Json& record) const;

  GitHubDeploymentApi& api_;
  ProjectDeploymentJournal& journal_;
  ReadRelease readRelease_;
  Clock clock_;
};

}  // namespace tarvik
