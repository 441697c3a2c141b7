#pragma once

#include "app/projects/deployment_models.hpp"
#include "platform/async/awaitable.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class GitHubDeploymentApi;
class GitHubDeploymentService;

struct DeploymentVersion {
  std::string label;
  std::string sha;
  bool operator==(const DeploymentVersion&) const = default;
};

/// One GitHub deployment record made under the deployment contract.
struct DeploymentHistoryRecord {
  std::int64_t deploymentId = 0;
  std::string requestId;
  std::int64_t workflowRunId = 0;
  std::int64_t runAttempt = 0;
  std::string sha;
  std::string workflowSha;
  DeploymentEnvironment environment = DeploymentEnvironment::development;
  std::string actor;
  DateTime createdAt;
  std::optional<std::string> state;
  nlohmann::ordered_json payload;

  /// The payload's "artifact_digest" when it has the digest shape.
  std::optional<std::string> artifactDigest() const;
  /// The request this record was made for; `invalid` when it breaks the request rules.
  DeploymentIntent intent(const DeploymentConnection& connection, DateTime createdAt) const;
};

struct DeploymentCatalogSnapshot {
  std::vector<DeploymentVersion> versions;
  std::vector<DeploymentHistoryRecord> history;  // newest first

  /// The first version's label for the revision, else its first seven characters.
  std::string labelFor(const std::string& sha) const;
};

/// What a repository can deploy (its tags and the workflow ref) and what it has deployed
/// under the contract. One malformed record makes the whole load `invalid`.
class GitHubDeploymentCatalog {
 public:
  GitHubDeploymentCatalog(GitHubDeploymentApi& api, GitHubDeploymentService& service) : api_(api), service_(service) {}

  awaitable<DeploymentCatalogSnapshot> load(DeploymentConnection connection);
  /// One line per changed file between two revisions, at most 12 and a count of the rest.
  awaitable<std::vector<std::string>> changes(DeploymentConnection connection, std::optional<std::string> from,
                                              std::string to);
  awaitable<DateTime> requestedAt(DeploymentConnection connection, std::int64_t runId);

 private:
  awaitable<std::vector<DeploymentVersion>> loadVersions(const DeploymentConnection& connection);
  awaitable<std::int64_t> loadWorkflowId(const DeploymentConnection& connection, const std::string& filePath);
  /// One deployment's history entry, or nothing for a deployment that another workflow or
  /// an older attempt of its run made.
  awaitable<std::optional<DeploymentHistoryRecord>> loadRecord(const DeploymentConnection& connection,
                                                               const nlohmann::ordered_json& record,
                                                               std::int64_t workflowId, const std::string& filePath);
  GitHubDeploymentApi& api_;
  GitHubDeploymentService& service_;
};

}  // namespace tarvik
