#include "app/projects/github_deployment_catalog.hpp"

#include "app/projects/github_deployment_api.hpp"
#include "app/projects/github_deployment_service.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <set>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;
using CatalogQuery = GitHubDeploymentApi::Query;

[[noreturn]] void catalogInvalid() { throw DeploymentFailure(DeploymentFailureKind::invalid); }

const Json* catalogField(const Json& object, const char* key) {
  if (!object.is_object()) catalogInvalid();
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string catalogText(const Json& object, const char* key) {
  const Json* value = catalogField(object, key);
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) catalogInvalid();
  return value->get<std::string>();
}

std::int64_t catalogPositive(const Json& object, const char* key) {
  const Json* value = catalogField(object, key);
  if (!value || !value->is_number_integer() || value->get<std::int64_t>() < 1) catalogInvalid();
  return value->get<std::int64_t>();
}

DateTime catalogTime(const std::string& text) {
  try {
    return parseIsoDateTime(text).toUtc();
  } catch (const std::exception&) {
    catalogInvalid();
  }
}

std::vector<std::string> catalogPath(const DeploymentConnection& connection, std::initializer_list<std::string> rest) {
  auto path = connection.apiPath();
  path.insert(path.end(), rest);
  return path;
}

bool isDeploymentStatusState(const std::string& state) {
  for (const char* known : {"success", "failure", "error", "pending", "queued", "in_progress", "inactive"}) {
    if (state == known) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> DeploymentHistoryRecord::artifactDigest() const {
  auto it = payload.find("artifact_digest");
  if (it == payload.end() || !it->is_string() || !isDeploymentDigest(it->get_ref<const std::string&>())) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

DeploymentIntent DeploymentHistoryRecord::intent(const DeploymentConnection& connection, DateTime created) const {
  auto textAt = [&](const char* key) -> std::optional<std::string> {
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const bool rollback = textAt("operation") == "rollback";
  const auto expectedSha = textAt("expected_active_revision");
  const auto expectedDigest = textAt("expected_active_digest");
  const bool valid = expectedSha && isDeploymentSha(*expectedSha) && expectedDigest && isDeploymentDigest(*expectedDigest);
  bool automatic = valid;
  if (auto it = payload.find("automatic_rollback"); it != payload.end() && it->is_boolean()) automatic = it->get<bool>();
  return DeploymentIntent(DeploymentIntentFields{
      .requestId = requestId,
      .connection = connection,
      .environment = environment,
      .sourceSha = sha,
      .workflowSha = workflowSha,
      .createdAt = created,
      .operation = rollback ? DeploymentOperation::rollback : DeploymentOperation::deploy,
      .sourceArtifactDigest = rollback ? artifactDigest() : std::nullopt,
      .expectedActiveSha = valid ? expectedSha : std::nullopt,
      .expectedActiveDigest = valid ? expectedDigest : std::nullopt,
      .note = textAt("note").value_or(""),
      .automaticRollback = automatic,
      .firstDeployment = !valid,
  });
}

std::string DeploymentCatalogSnapshot::labelFor(const std::string& sha) const {
  for (const auto& version : versions) {
    if (version.sha == sha) return version.label;
  }
  return sha.substr(0, 7);
}

awaitable<DeploymentCatalogSnapshot> GitHubDeploymentCatalog::load(DeploymentConnection connection) {
  DeploymentCatalogSnapshot snapshot;
  snapshot.versions = co_await loadVersions(connection);
  const std::string filePath = ".github/workflows/" + connection.workflowFile();
  const auto workflowId = co_await loadWorkflowId(connection, filePath);

  auto deploymentsPath = catalogPath(connection, {"deployments"});
  CatalogQuery deploymentsQuery{{"task", std::string(kDeploymentContract)}, {"per_page", "20"}, {"page", "1"}};
  auto deployments = co_await api_.get(std::move(deploymentsPath), std::move(deploymentsQuery));
  if (!deployments || !deployments->is_array()) catalogInvalid();
  for (const auto& record : *deployments) {
    auto entry = co_await loadRecord(connection, record, workflowId, filePath);
    if (entry) snapshot.history.push_back(std::move(*entry));
  }
  std::stable_sort(snapshot.history.begin(), snapshot.history.end(),
                   [](const DeploymentHistoryRecord& a, const DeploymentHistoryRecord& b) {
                     return a.createdAt.instant > b.createdAt.instant;
                   });
  co_return snapshot;
}

awaitable<std::vector<DeploymentVersion>> GitHubDeploymentCatalog::loadVersions(const DeploymentConnection& connection) {
  std::vector<DeploymentVersion> versions;
  auto tagsPath = catalogPath(connection, {"tags"});
  CatalogQuery tagsQuery{{"per_page", "100"}};
  auto tags = co_await api_.get(std::move(tagsPath), std::move(tagsQuery));
  if (!tags || !tags->is_array()) catalogInvalid();
  std::set<std::string> names;
  for (const auto& tag : *tags) {
    const auto name = catalogText(tag, "name");
    if (platform::utf16Length(name) > 200 || !names.insert(name).second) catalogInvalid();
    const Json* commit = catalogField(tag, "commit");
    if (!commit) catalogInvalid();
    const auto sha = catalogText(*commit, "sha");
    if (!isDeploymentSha(sha)) catalogInvalid();
    versions.push_back({name, sha});
  }
  if (!names.contains(connection.workflowRef())) {
    auto refSha = co_await service_.resolveRevision(connection, connection.workflowRef());
    versions.push_back({connection.workflowRef(), refSha});
  }
  co_return versions;
}

awaitable<std::int64_t> GitHubDeploymentCatalog::loadWorkflowId(const DeploymentConnection& connection,
                                                                const std::string& filePath) {
  auto workflowPath = catalogPath(connection, {"actions", "workflows", connection.workflowFile()});
  CatalogQuery none;
  auto workflow = co_await api_.get(std::move(workflowPath), std::move(none));
  if (!workflow) catalogInvalid();
  const auto workflowId = catalogPositive(*workflow, "id");
  if (catalogText(*workflow, "path") != filePath) catalogInvalid();
  co_return workflowId;
}

awaitable<std::optional<DeploymentHistoryRecord>> GitHubDeploymentCatalog::loadRecord(
    const DeploymentConnection& connection, const nlohmann::ordered_json& record, std::int64_t workflowId,
    const std::string& filePath) {
  const Json* payload = catalogField(record, "payload");
  if (!payload || !payload->is_object()) catalogInvalid();
  const Json* task = catalogField(record, "task");
  const Json* contract = catalogField(*payload, "contract");
  if (!task || *task != Json(kDeploymentContract) || !contract || *contract != Json(kDeploymentContract)) co_return std::nullopt;
  const auto runId = catalogPositive(*payload, "workflow_run_id");
  auto runPath = catalogPath(connection, {"actions", "runs", std::to_string(runId)});
  CatalogQuery noRunQuery;
  auto run = co_await api_.get(std::move(runPath), std::move(noRunQuery));
  if (!run || !run->is_object()) catalogInvalid();
  const Json* runWorkflow = catalogField(*run, "workflow_id");
  const Json* runFile = catalogField(*run, "path");
  if (!runWorkflow || *runWorkflow != Json(workflowId) || !runFile || !runFile->is_string()) co_return std::nullopt;
  const auto& runFileText = runFile->get_ref<const std::string&>();
  if (runFileText.substr(0, runFileText.find('@')) != filePath) co_return std::nullopt;
  const auto payloadAttempt = catalogPositive(*payload, "run_attempt");
  const auto runAttempt = catalogPositive(*run, "run_attempt");
  if (payloadAttempt < runAttempt) co_return std::nullopt;
  const auto requestId = catalogText(*payload, "request_id");
  const auto workflowSha = catalogText(*payload, "workflow_sha");
  const Json* repository = catalogField(*run, "repository");
  if (catalogPositive(*run, "id") != runId || catalogText(*run, "event") != "workflow_dispatch" ||
      catalogText(*run, "display_title") != "tarvik-deploy:" + requestId ||
      catalogText(*run, "head_sha") != workflowSha || runAttempt != payloadAttempt || !repository ||
      !equalsIgnoringAsciiCase(catalogText(*repository, "full_name"), connection.repository())) {
    catalogInvalid();
  }
  const auto deploymentId = catalogPositive(record, "id");
  auto statusesPath = catalogPath(connection, {"deployments", std::to_string(deploymentId), "statuses"});
  CatalogQuery statusesQuery{{"per_page", "1"}};
  auto statuses = co_await api_.get(std::move(statusesPath), std::move(statusesQuery));
  if (!statuses || !statuses->is_array()) catalogInvalid();
  std::optional<std::string> state;
  if (!statuses->empty()) {
    state = catalogText(statuses->at(0), "state");
    if (!isDeploymentStatusState(*state)) catalogInvalid();
  }
  DeploymentHistoryRecord entry;
  entry.deploymentId = deploymentId;
  entry.requestId = requestId;
  entry.workflowRunId = runId;
  entry.runAttempt = payloadAttempt;
  entry.sha = catalogText(record, "sha");
  entry.workflowSha = workflowSha;
  auto environment = deploymentEnvironmentNamed(catalogText(record, "environment"));
  if (!environment) catalogInvalid();
  entry.environment = *environment;
  entry.createdAt = catalogTime(catalogText(record, "created_at"));
  const Json* sourceSha = catalogField(*payload, "source_sha");
  if (!isDeploymentSha(entry.sha) || !isDeploymentSha(workflowSha) || !sourceSha || *sourceSha != Json(entry.sha) ||
      !isDeploymentRequestId(requestId)) {
    catalogInvalid();
  }
  if (const Json* actor = catalogField(*payload, "actor_name"); actor && actor->is_string()) {
    entry.actor = actor->get<std::string>();
  } else {
    const Json* creator = catalogField(record, "creator");
    if (!creator) catalogInvalid();
    entry.actor = catalogText(*creator, "login");
  }
  entry.state = state;
  entry.payload = *payload;
  co_return entry;
}

awaitable<std::vector<std::string>> GitHubDeploymentCatalog::changes(DeploymentConnection connection,
                                                                     std::optional<std::string> from, std::string to) {
  if (!isDeploymentSha(to) || (from && !isDeploymentSha(*from))) catalogInvalid();
  std::vector<std::string> lines;
  if (!from || *from == to) co_return lines;
  auto path = catalogPath(connection, {"compare", *from + "..." + to});
  CatalogQuery query{{"per_page", "30"}};
  auto answer = co_await api_.get(std::move(path), std::move(query));
  if (!answer) catalogInvalid();
  const Json* files = catalogField(*answer, "files");
  if (!files || !files->is_array()) catalogInvalid();
  for (std::size_t i = 0; i < files->size() && i < 12; ++i) {
    lines.push_back(catalogText(files->at(i), "filename") + " · " + catalogText(files->at(i), "status"));
  }
  if (files->size() > 12) lines.push_back("외 " + std::to_string(files->size() - 12) + "개 파일");
  co_return lines;
}

awaitable<DateTime> GitHubDeploymentCatalog::requestedAt(DeploymentConnection connection, std::int64_t runId) {
  auto path = catalogPath(connection, {"actions", "runs", std::to_string(runId)});
  CatalogQuery none;
  auto run = co_await api_.get(std::move(path), std::move(none));
  if (!run || catalogPositive(*run, "id") != runId) catalogInvalid();
  co_return catalogTime(catalogText(*run, "created_at"));
}

}  // namespace tarvik
