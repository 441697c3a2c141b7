#pragma once

#include "app/contracts/wire/iso_time.hpp"
#include "app/projects/deployment_connection.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvik {

enum class DeploymentEnvironment { development, staging, production };
enum class DeploymentOperation { deploy, rollback };
enum class DeploymentPhase { build, check, upload, switchTraffic, health, rollback };
enum class DeploymentOutcome { running, succeeded, failed, cancelled, rolledBack, awaitingEvidence };
enum class DeploymentFailureKind {
  closed,
  invalid,
  journal,
  denied,
  notFound,
  releaseUnknown,
  uncertain,
  authentication,
  unavailable
};

inline constexpr std::array<DeploymentEnvironment, 3> kDeploymentEnvironments{
    DeploymentEnvironment::development, DeploymentEnvironment::staging, DeploymentEnvironment::production};

std::string_view nameOf(DeploymentEnvironment value);
std::string_view nameOf(DeploymentOperation value);
std::string_view nameOf(DeploymentPhase value);
std::string_view nameOf(DeploymentOutcome value);
std::string_view nameOf(DeploymentFailureKind value);
/// "개발", "스테이징", "운영".
std::string_view labelOf(DeploymentEnvironment value);
std::optional<DeploymentEnvironment> deploymentEnvironmentNamed(std::string_view name);
std::optional<DeploymentOperation> deploymentOperationNamed(std::string_view name);

/// The one error of the deployment engine. `runId` is set only when recovery found the
/// workflow run but could not record it.
class DeploymentFailure : public std::runtime_error {
 public:
  explicit DeploymentFailure(DeploymentFailureKind kind, std::optional<std::int64_t> runId = std::nullopt);
  DeploymentFailureKind kind() const { return kind_; }
  const std::optional<std::int64_t>& runId() const { return runId_; }
  /// "DeploymentFailure(" kind ")".
  std::string toString() const;

 private:
  DeploymentFailureKind kind_;
  std::optional<std::int64_t> runId_;
};

/// 40 lower-case hexadecimal digits.
bool isDeploymentSha(std::string_view text);
/// "sha256:" and 64 lower-case hexadecimal digits.
bool isDeploymentDigest(std::string_view text);
/// 24 to 80 of A-Z, a-z, 0-9, "_" and "-".
bool isDeploymentRequestId(std::string_view text);

/// One deployment or rollback request: what is journalled, dispatched and observed.
/// Construction refuses a request that breaks the contract with `invalid`.
struct DeploymentIntentFields {
  std::string requestId;
  DeploymentConnection connection;
  DeploymentEnvironment environment = DeploymentEnvironment::development;
  std::string sourceSha;
  std::string workflowSha;
  DateTime createdAt;
  DeploymentOperation operation = DeploymentOperation::deploy;
  std::optional<std::string> sourceArtifactDigest;
  std::optional<std::string> expectedActiveSha;
  std::optional<std::string> expectedActiveDigest;
  std::string note;
  bool automaticRollback = true;
  bool firstDeployment = false;
};

class DeploymentIntent {
 public:
  explicit DeploymentIntent(DeploymentIntentFields fields);

  const std::string& requestId() const { return f_.requestId; }
  const DeploymentConnection& connection() const { return f_.connection; }
  DeploymentEnvironment environment() const { return f_.environment; }
  const std::string& sourceSha() const { return f_.sourceSha; }
  const std::string& workflowSha() const { return f_.workflowSha; }
  const DateTime& createdAt() const { return f_.createdAt; }
  DeploymentOperation operation() const { return f_.operation; }
  const std::optional<std::string>& sourceArtifactDigest() const { return f_.sourceArtifactDigest; }
  const std::optional<std::string>& expectedActiveSha() const { return f_.expectedActiveSha; }
  const std::optional<std::string>& expectedActiveDigest() const { return f_.expectedActiveDigest; }
  const std::string& note() const { return f_.note; }
  bool automaticRollback() const { return f_.automaticRollback; }
  bool firstDeployment() const { return f_.firstDeployment; }
  const DeploymentIntentFields& fields() const { return f_; }

  /// Keys in a fixed order; the journal compares intents by this exact text.
  nlohmann::ordered_json toJson() const;
  static DeploymentIntent fromJson(const nlohmann::ordered_json& json);
  /// "tarvik-deploy:" and the request id.
  std::string runTitle() const;
  /// The workflow-dispatch request body: the ref and the ten inputs.
  nlohmann::ordered_json dispatchBody() const;

  bool operator==(const DeploymentIntent& other) const;

 private:
  DeploymentIntentFields f_;
};

struct DeploymentDispatch {
  std::int64_t workflowRunId = 0;
  bool runRecorded = false;
  bool operator==(const DeploymentDispatch&) const = default;
};

struct PendingDeployment {
  DeploymentIntent intent;
  std::optional<std::int64_t> runId;
  bool operator==(const PendingDeployment&) const = default;
};

struct DeploymentRun {
  std::int64_t id = 0;
  std::int64_t runAttempt = 0;
  std::string status;
  std::optional<std::string> conclusion;
  std::string actorLogin;
  DateTime createdAt;
  std::string htmlUrl;
  bool terminal() const { return status == "completed"; }
  bool operator==(const DeploymentRun&) const = default;
};

struct DeploymentPhaseObservation {
  DeploymentPhase phase = DeploymentPhase::build;
  std::string status;
  std::optional<std::string> conclusion;
  std::optional<DateTime> startedAt;
  std::optional<DateTime> completedAt;
  bool succeeded() const { return status == "completed" && conclusion == "success"; }
  bool failed() const { return status == "completed" && conclusion == "failure"; }
  bool operator==(const DeploymentPhaseObservation&) const = default;
};

struct DeploymentReceipt {
  std::string artifactDigest;
  std::string activeRevision;
  std::string activeDigest;
  bool healthPassed = false;
  bool rollbackVerified = false;
  bool operator==(const DeploymentReceipt&) const = default;
};

struct DeploymentReleaseObservation {
  std::string repository;
  DeploymentEnvironment environment = DeploymentEnvironment::development;
  std::string requestId;
  std::string sourceSha;
  std::string artifactDigest;
  bool healthy = false;
  DateTime observedAt;
  std::string applicationUrl;
  bool operator==(const DeploymentReleaseObservation&) const = default;
};

struct DeploymentObservation {
  DeploymentIntent intent;
  DeploymentRun run;
  std::map<DeploymentPhase, DeploymentPhaseObservation> phases;
  std::optional<DeploymentReceipt> receipt;
  std::optional<DeploymentReleaseObservation> release;
  DateTime observedAt;

  /// The run's outcome: `succeeded` and `rolledBack` only when the receipt and a fresh
  /// release descriptor prove them.
  DeploymentOutcome outcome() const;
  bool operator==(const DeploymentObservation&) const = default;
};

/// The GitHub run and step states the contract knows.
bool isGitHubRunStatus(std::string_view status);
bool isGitHubRunConclusion(std::string_view conclusion);

/// ASCII case-insensitive equality, as repository names compare.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace tarvik
