#include "app/projects/deployment_models.hpp"

#include "platform/text/utf8.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 3> kEnvironmentNames{"development", "staging", "production"};
constexpr std::array<std::string_view, 3> kEnvironmentLabels{"개발", "스테이징", "운영"};
constexpr std::array<std::string_view, 2> kOperationNames{"deploy", "rollback"};
constexpr std::array<std::string_view, 6> kPhaseNames{"build", "check", "upload", "switchTraffic", "health", "rollback"};
constexpr std::array<std::string_view, 6> kOutcomeNames{"running",   "succeeded",  "failed",
                                                        "cancelled", "rolledBack", "awaitingEvidence"};
constexpr std::array<std::string_view, 9> kFailureNames{"closed",         "invalid",   "journal",
                                                        "denied",         "notFound",  "releaseUnknown",
                                                        "uncertain",      "authentication", "unavailable"};
constexpr std::size_t kMaxNoteUnits = 1000;

bool lowerHexRun(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

[[noreturn]] void refuse() { throw DeploymentFailure(DeploymentFailureKind::invalid); }

const std::string& textAt(const Json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || !it->is_string()) refuse();
  return it->get_ref<const std::string&>();
}

std::optional<std::string> optionalTextAt(const Json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) refuse();
  return it->get<std::string>();
}

std::optional<bool> optionalBoolAt(const Json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) refuse();
  return it->get<bool>();
}

Json textOrNull(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

std::string_view nameOf(DeploymentEnvironment value) { return kEnvironmentNames[static_cast<std::size_t>(value)]; }
std::string_view nameOf(DeploymentOperation value) { return kOperationNames[static_cast<std::size_t>(value)]; }
std::string_view nameOf(DeploymentPhase value) { return kPhaseNames[static_cast<std::size_t>(value)]; }
std::string_view nameOf(DeploymentOutcome value) { return kOutcomeNames[static_cast<std::size_t>(value)]; }
std::string_view nameOf(DeploymentFailureKind value) { return kFailureNames[static_cast<std::size_t>(value)]; }
std::string_view labelOf(DeploymentEnvironment value) { return kEnvironmentLabels[static_cast<std::size_t>(value)]; }

std::optional<DeploymentEnvironment> deploymentEnvironmentNamed(std::string_view name) {
  for (std::size_t i = 0; i < kEnvironmentNames.size(); ++i) {
    if (kEnvironmentNames[i] == name) return static_cast<DeploymentEnvironment>(i);
  }
  return std::nullopt;
}

std::optional<DeploymentOperation> deploymentOperationNamed(std::string_view name) {
  for (std::size_t i = 0; i < kOperationNames.size(); ++i) {
    if (kOperationNames[i] == name) return static_cast<DeploymentOperation>(i);
  }
  return std::nullopt;
}

DeploymentFailure::DeploymentFailure(DeploymentFailureKind kind, std::optional<std::int64_t> runId)
    : std::runtime_error("DeploymentFailure(" + std::string(nameOf(kind)) + ")"), kind_(kind), runId_(runId) {}

std::string DeploymentFailure::toString() const { return what(); }

bool isDeploymentSha(std::string_view text) { return text.size() == 40 && lowerHexRun(text); }

bool isDeploymentDigest(std::string_view text) {
  return text.size() == 71 && text.starts_with("sha256:") && lowerHexRun(text.substr(7));
}

bool isDeploymentRequestId(std::string_view text) {
  return text.size() >= 24 && text.size() <= 80 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
         });
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool isGitHubRunStatus(std::string_view status) {
  for (std::string_view known : {"queued", "in_progress", "completed", "requested", "waiting", "pending"}) {
    if (status == known) return true;
  }
  return false;
}

bool isGitHubRunConclusion(std::string_view conclusion) {
  for (std::string_view known : {"success", "failure", "cancelled", "skipped", "timed_out", "action_required",
                                 "neutral", "stale", "startup_failure"}) {
    if (conclusion == known) return true;
  }
  return false;
}

DeploymentIntent::DeploymentIntent(DeploymentIntentFields fields) : f_(std::move(fields)) {
  if (!isDeploymentRequestId(f_.requestId)) refuse();
  if (!isDeploymentSha(f_.sourceSha) || !isDeploymentSha(f_.workflowSha)) refuse();
  if (f_.sourceArtifactDigest && !isDeploymentDigest(*f_.sourceArtifactDigest)) refuse();
  if (f_.operation == DeploymentOperation::rollback && !f_.sourceArtifactDigest) refuse();
  if (f_.expectedActiveSha && !isDeploymentSha(*f_.expectedActiveSha)) refuse();
  if (f_.expectedActiveDigest && !isDeploymentDigest(*f_.expectedActiveDigest)) refuse();
  if (f_.expectedActiveSha.has_value() != f_.expectedActiveDigest.has_value()) refuse();
  if (!platform::isValidUtf8(f_.note) || platform::utf16Length(f_.note) > kMaxNoteUnits ||
      f_.note.find('\0') != std::string::npos) {
    refuse();
  }
}

Json DeploymentIntent::toJson() const {
  Json out = Json::object();
  out["schema"] = 1;
  out["requestId"] = f_.requestId;
  out["repository"] = f_.connection.repository();
  out["workflowFile"] = f_.connection.workflowFile();
  out["workflowRef"] = f_.connection.workflowRef();
  out["environment"] = nameOf(f_.environment);
  out["sourceSha"] = f_.sourceSha;
  out["workflowSha"] = f_.workflowSha;
  out["createdAt"] = formatIsoDateTime(f_.createdAt.toUtc());
  out["operation"] = nameOf(f_.operation);
  out["sourceArtifactDigest"] = textOrNull(f_.sourceArtifactDigest);
  out["expectedActiveSha"] = textOrNull(f_.expectedActiveSha);
  out["expectedActiveDigest"] = textOrNull(f_.expectedActiveDigest);
  out["note"] = f_.note;
  out["automaticRollback"] = f_.automaticRollback;
  out["firstDeployment"] = f_.firstDeployment;
  return out;
}

DeploymentIntent DeploymentIntent::fromJson(const Json& json) {
  if (!json.is_object()) refuse();
  auto schema = json.find("schema");
  if (schema == json.end() || !schema->is_number_integer() || schema->get<std::int64_t>() != 1) refuse();
  auto environment = deploymentEnvironmentNamed(textAt(json, "environment"));
  auto operation = deploymentOperationNamed(textAt(json, "operation"));
  if (!environment || !operation) refuse();
  DateTime createdAt;
  try {
    createdAt = parseIsoDateTime(textAt(json, "createdAt")).toUtc();
  } catch (const DeploymentFailure&) {
    throw;
  } catch (const std::exception&) {
    refuse();
  }
  DeploymentIntentFields fields{
      .requestId = textAt(json, "requestId"),
      .connection = DeploymentConnection(textAt(json, "repository"), textAt(json, "workflowFile"),
                                         textAt(json, "workflowRef")),
      .environment = *environment,
      .sourceSha = textAt(json, "sourceSha"),
      .workflowSha = textAt(json, "workflowSha"),
      .createdAt = createdAt,
      .operation = *operation,
      .sourceArtifactDigest = optionalTextAt(json, "sourceArtifactDigest"),
      .expectedActiveSha = optionalTextAt(json, "expectedActiveSha"),
      .expectedActiveDigest = optionalTextAt(json, "expectedActiveDigest"),
      .note = textAt(json, "note"),
      .automaticRollback = optionalBoolAt(json, "automaticRollback").value_or(true),
      .firstDeployment = optionalBoolAt(json, "firstDeployment").value_or(false),
  };
  return DeploymentIntent(std::move(fields));
}

std::string DeploymentIntent::runTitle() const { return "tarvik-deploy:" + f_.requestId; }

Json DeploymentIntent::dispatchBody() const {
  Json inputs = Json::object();
  inputs["request_id"] = f_.requestId;
  inputs["environment"] = nameOf(f_.environment);
  inputs["source_sha"] = f_.sourceSha;
  inputs["expected_workflow_sha"] = f_.workflowSha;
  inputs["operation"] = nameOf(f_.operation);
  inputs["artifact_digest"] = f_.sourceArtifactDigest.value_or("build");
  inputs["expected_active_revision"] = f_.expectedActiveSha.value_or("none");
  inputs["expected_active_digest"] = f_.expectedActiveDigest.value_or("none");
  inputs["note"] = f_.note;
  inputs["automatic_rollback"] = f_.automaticRollback;
  Json body = Json::object();
  body["ref"] = f_.connection.workflowRef();
  body["inputs"] = std::move(inputs);
  return body;
}

bool DeploymentIntent::operator==(const DeploymentIntent& other) const { return toJson() == other.toJson(); }

DeploymentOutcome DeploymentObservation::outcome() const {
  if (!run.terminal()) return DeploymentOutcome::running;
  const bool fresh = release && release->healthy &&
                     equalsIgnoringAsciiCase(release->repository, intent.connection().repository()) &&
                     release->environment == intent.environment() && release->observedAt.instant <= observedAt.instant &&
                     observedAt.instant - release->observedAt.instant <= std::chrono::seconds(30);
  auto phase = [&](DeploymentPhase p) -> const DeploymentPhaseObservation* {
    auto it = phases.find(p);
    return it == phases.end() ? nullptr : &it->second;
  };
  auto passed = [&](DeploymentPhase p) {
    const auto* seen = phase(p);
    if (!seen) return false;
    if (seen->succeeded()) return true;
    return intent.operation() == DeploymentOperation::rollback && seen->status == "completed" &&
           seen->conclusion == "skipped";
  };
  auto succeededPhase = [&](DeploymentPhase p) { return phase(p) && phase(p)->succeeded(); };
  auto failedPhase = [&](DeploymentPhase p) { return phase(p) && phase(p)->failed(); };
  if (receipt && fresh && receipt->activeRevision == release->sourceSha &&
      receipt->activeDigest == release->artifactDigest) {
    if (run.conclusion == "success" && passed(DeploymentPhase::build) && passed(DeploymentPhase::check) &&
        passed(DeploymentPhase::upload) && receipt->healthPassed && receipt->activeRevision == intent.sourceSha() &&
        receipt->artifactDigest == release->artifactDigest && release->requestId == intent.requestId() &&
        succeededPhase(DeploymentPhase::health) && succeededPhase(DeploymentPhase::switchTraffic)) {
      return DeploymentOutcome::succeeded;
    }
    if (run.conclusion == "failure" && receipt->rollbackVerified && !receipt->healthPassed &&
        intent.expectedActiveSha() && receipt->activeRevision == *intent.expectedActiveSha() &&
        receipt->activeDigest == intent.expectedActiveDigest() && failedPhase(DeploymentPhase::health) &&
        succeededPhase(DeploymentPhase::rollback)) {
      return DeploymentOutcome::rolledBack;
    }
  }
  if (run.conclusion == "cancelled") return DeploymentOutcome::cancelled;
  if (run.conclusion == "failure" || run.conclusion == "timed_out" || run.conclusion == "action_required") {
    return DeploymentOutcome::failed;
  }
  return DeploymentOutcome::awaitingEvidence;
}

}  // namespace tarvik
