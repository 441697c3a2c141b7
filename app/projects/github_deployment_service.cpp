#include "app/projects/github_deployment_service.hpp"

#include "app/projects/github_deployment_api.hpp"
#include "app/projects/project_deployment_journal.hpp"
#include "platform/text/utf8.hpp"

#include <boost/url/parse.hpp>
#include <openssl/evp.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;
using Kind = DeploymentFailureKind;
constexpr std::size_t kMaxWorkflowBytes = 131072;
constexpr int kPageLimit = 5;
constexpr std::size_t kPageSize = 100;

[[noreturn]] void offContract() { throw DeploymentFailure(Kind::invalid); }

/// A JSON object; nlohmann's object keys are always texts.
const Json& objectOf(const Json& value) {
  if (!value.is_object()) offContract();
  return value;
}

const Json* fieldOf(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string textOf(const Json& object, const char* key) {
  const Json* value = fieldOf(object, key);
  if (!value || !value->is_string()) offContract();
  return value->get<std::string>();
}

std::string nonEmptyTextOf(const Json& object, const char* key) {
  auto text = textOf(object, key);
  if (text.empty()) offContract();
  return text;
}

std::int64_t positiveOf(const Json& object, const char* key, std::int64_t minimum = 1) {
  const Json* value = fieldOf(object, key);
  if (!value || !value->is_number_integer()) offContract();
  const auto number = value->get<std::int64_t>();
  if (number < minimum) offContract();
  return number;
}

bool boolOf(const Json& object, const char* key) {
  const Json* value = fieldOf(object, key);
  if (!value || !value->is_boolean()) offContract();
  return value->get<bool>();
}

DateTime timeOf(const std::string& text) {
  if (text.empty()) offContract();
  try {
    return parseIsoDateTime(text).toUtc();
  } catch (const std::exception&) {
    offContract();
  }
}

std::optional<DateTime> optionalTimeOf(const Json& object, const char* key) {
  const Json* value = fieldOf(object, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) offContract();
  return timeOf(value->get<std::string>());
}

std::optional<std::string> conclusionOf(const Json& object) {
  const Json* value = fieldOf(object, "conclusion");
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string() || !isGitHubRunConclusion(value->get_ref<const std::string&>())) offContract();
  return value->get<std::string>();
}

std::string statusOf(const Json& object) {
  auto status = textOf(object, "status");
  if (!isGitHubRunStatus(status)) offContract();
  return status;
}

std::string workflowPath(const DeploymentConnection& connection) {
  return ".github/workflows/" + connection.workflowFile();
}

std::vector<std::string> under(const DeploymentConnection& connection, std::initializer_list<std::string> rest) {
  auto path = connection.apiPath();
  path.insert(path.end(), rest);
  return path;
}

bool sameGitHubUri(const std::string& candidate, std::string_view host, const std::string& path) {
  auto parsed = boost::urls::parse_absolute_uri(candidate);
  if (!parsed) return false;
  const auto& url = *parsed;
  if (url.scheme() != "https" || !equalsIgnoringAsciiCase(url.encoded_host(), host)) return false;
  if (url.has_port() && url.port() != "443") return false;
  if (url.has_userinfo() || url.has_query() || url.has_fragment()) return false;
  return equalsIgnoringAsciiCase(url.encoded_path(), path);
}

std::string webRunAddressPath(const DeploymentIntent& intent, std::int64_t runId) {
  return "/" + intent.connection().repository() + "/actions/runs/" + std::to_string(runId);
}
std::string apiRunAddressPath(const DeploymentIntent& intent, std::int64_t runId) {
  return "/repos/" + intent.connection().repository() + "/actions/runs/" + std::to_string(runId);
}

std::optional<DeploymentPhase> phaseOfStep(std::string_view name) {
  static const std::pair<std::string_view, DeploymentPhase> kSteps[] = {
      {"tarvik:build", DeploymentPhase::build},         {"tarvik:check", DeploymentPhase::check},
      {"tarvik:upload", DeploymentPhase::upload},       {"tarvik:switch", DeploymentPhase::switchTraffic},
      {"tarvik:health", DeploymentPhase::health},       {"tarvik:rollback", DeploymentPhase::rollback}};
  for (const auto& [step, phase] : kSteps) {
    if (step == name) return phase;
  }
  return std::nullopt;
}

std::string base64Decoded(const std::string& content) {
  std::string compact;
  for (char c : content) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != '\v') compact += c;
  }
  if (compact.empty() || compact.size() % 4 != 0) offContract();
  std::string out(compact.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(compact.data()),
                                     static_cast<int>(compact.size()));
  if (length < 0) offContract();
  std::size_t padding = 0;
  if (compact.ends_with("==")) {
    padding = 2;
  } else if (compact.ends_with("=")) {
    padding = 1;
  }
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}

/// A plain (untagged, unquoted) scalar that YAML 1.2's core schema reads as true.
bool isYamlTrue(const YAML::Node& node) {
  if (!node.IsScalar() || node.Tag() == "!") return false;
  if (node.Tag() != "?" && node.Tag() != "tag:yaml.org,2002:bool") return false;
  const auto& text = node.Scalar();
  return text == "true" || text == "True" || text == "TRUE";
}

bool isYamlText(const YAML::Node& node, std::string_view text) { return node.IsScalar() && node.Scalar() == text; }

YAML::Node mappingAt(const YAML::Node& parent, const char* key) {
  if (!parent.IsMap()) offContract();
  YAML::Node child = parent[key];
  if (!child.IsDefined() || !child.IsMap()) offContract();
  return child;
}

}  // namespace

void validateWorkflowContract(std::string_view bytes, DeploymentEnvironment environment) {
  if (bytes.size() > kMaxWorkflowBytes || !platform::isValidUtf8(bytes)) offContract();
  YAML::Node document;
  try {
    document = YAML::Load(std::string(bytes));
  } catch (const YAML::Exception&) {
    offContract();
  }
  if (!document.IsMap()) offContract();
  if (!isYamlText(document["run-name"], "tarvik-deploy:${{ inputs.request_id }}")) offContract();
  const auto env = mappingAt(document, "env");
  if (!isYamlText(env["TARVIK_DEPLOYMENT_CONTRACT"], kDeploymentContract)) offContract();
  const auto inputs = mappingAt(mappingAt(mappingAt(document, "on"), "workflow_dispatch"), "inputs");
  for (const char* name : {"request_id", "environment", "source_sha", "expected_workflow_sha", "operation",
                           "artifact_digest", "expected_active_revision", "expected_active_digest", "note",
                           "automatic_rollback"}) {
    const auto input = mappingAt(inputs, name);
    if (std::string_view(name) != "note" && !isYamlTrue(input["required"])) offContract();
  }
  if (!isYamlText(inputs["automatic_rollback"]["type"], "boolean")) offContract();
  const auto choice = inputs["environment"];
  if (!isYamlText(choice["type"], "choice")) offContract();
  const auto options = choice["options"];
  if (!options.IsSequence()) offContract();
  const bool listed = std::any_of(options.begin(), options.end(),
                                  [&](const YAML::Node& option) { return isYamlText(option, nameOf(environment)); });
  if (!listed) offContract();
}

GitHubDeploymentService::GitHubDeploymentService(GitHubDeploymentApi& api, ProjectDeploymentJournal& journal,
                                                 ReadRelease readRelease, Clock clock)
    : api_(api), journal_(journal), readRelease_(std::move(readRelease)), clock_(std::move(clock)) {}

awaitable<GitHubDeploymentService::Json> GitHubDeploymentService::workflow(const DeploymentConnection& connection) {
  auto path = under(connection, {"actions", "workflows", connection.workflowFile()});
  Query none1;
  auto answer = co_await api_.get(std::move(path), std::move(none1));
  if (!answer) offContract();
  const auto& record = objectOf(*answer);
  positiveOf(record, "id");
  if (textOf(record, "path") != workflowPath(connection)) offContract();
  co_return record;
}

awaitable<std::string> GitHubDeploymentService::resolveRevision(DeploymentConnection connection, std::string ref) {
  if (ref.empty() || !platform::isValidUtf8(ref) || platform::utf16Length(ref) > 200 ||
      std::any_of(ref.begin(), ref.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x1F || byte == 0x7F;
      })) {
    offContract();
  }
  auto path = under(connection, {"commits", ref});
  Query none2;
  auto answer = co_await api_.get(std::move(path), std::move(none2));
  if (!answer) offContract();
  auto sha = textOf(objectOf(*answer), "sha");
  if (!isDeploymentSha(sha)) offContract();
  co_return sha;
}

awaitable<std::vector<GitHubDeploymentService::Json>> GitHubDeploymentService::pages(std::vector<std::string> path,
                                                                                     Query query,
                                                                                     std::optional<std::string> key) {
  std::vector<Json> items;
  for (int page = 1; page <= kPageLimit; ++page) {
    Query paged = query;
    paged.emplace_back("per_page", std::to_string(kPageSize));
    paged.emplace_back("page", std::to_string(page));
    auto answer = co_await api_.get(path, std::move(paged));
    if (!answer) offContract();
    const Json* list = &*answer;
    if (key) {
      list = fieldOf(objectOf(*answer), key->c_str());
      if (!list) offContract();
    }
    if (!list->is_array()) offContract();
    items.insert(items.end(), list->begin(), list->end());
    if (list->size() < kPageSize) co_return items;
  }
  offContract();
}

awaitable<void> GitHubDeploymentService::validateContract(const DeploymentIntent& intent) {
  const auto& connection = intent.connection();
  std::optional<Json> answer;
  try {
    auto path = under(connection, {"contents", ".github", "workflows", connection.workflowFile()});
    Query query{{"ref", intent.workflowSha()}};
    answer = co_await api_.get(std::move(path), std::move(query));
  } catch (const DeploymentFailure&) {
    offContract();
  }
  if (!answer) offContract();
  try {
    const auto& file = objectOf(*answer);
    if (textOf(file, "type") != "file" || textOf(file, "encoding") != "base64" ||
        textOf(file, "path") != workflowPath(connection)) {
      offContract();
    }
    const auto size = positiveOf(file, "size", 0);
    if (size > static_cast<std::int64_t>(kMaxWorkflowBytes)) offContract();
    const auto bytes = base64Decoded(nonEmptyTextOf(file, "content"));
    if (bytes.size() > kMaxWorkflowBytes || static_cast<std::int64_t>(bytes.size()) != size) offContract();
    validateWorkflowContract(bytes, intent.environment());
  } catch (const std::exception&) {
    offContract();
  }
}

DeploymentRun GitHubDeploymentService::checkRun(const DeploymentIntent& intent, const Json& value,
                                                std::int64_t workflowId) const {
  const auto& run = objectOf(value);
  DeploymentRun out;
  out.id = positiveOf(run, "id");
  out.createdAt = timeOf(textOf(run, "created_at"));
  if (positiveOf(run, "workflow_id") != workflowId) offContract();
  if (textOf(run, "display_title") != intent.runTitle() || textOf(run, "event") != "workflow_dispatch" ||
      textOf(run, "head_sha") != intent.workflowSha()) {
    offContract();
  }
  const auto path = nonEmptyTextOf(run, "path");
  if (path.substr(0, path.find('@')) != workflowPath(intent.connection())) offContract();
  const Json* repository = fieldOf(run, "repository");
  if (!repository) offContract();
  if (!equalsIgnoringAsciiCase(nonEmptyTextOf(objectOf(*repository), "full_name"), intent.connection().repository())) {
    offContract();
  }
  const auto margin = std::chrono::seconds(300);
  if (out.createdAt.instant < intent.createdAt().instant - margin || out.createdAt.instant > clock_().instant + margin) {
    offContract();
  }
  out.runAttempt = positiveOf(run, "run_attempt");
  out.status = statusOf(run);
  out.conclusion = conclusionOf(run);
  const Json* actor = fieldOf(run, "actor");
  if (!actor) offContract();
  out.actorLogin = nonEmptyTextOf(objectOf(*actor), "login");
  out.htmlUrl = textOf(run, "html_url");
  if (!sameGitHubUri(out.htmlUrl, kGitHubWebHost, webRunAddressPath(intent, out.id))) offContract();
  return out;
}

DeploymentReceipt GitHubDeploymentService::checkReceipt(const DeploymentIntent& intent, const DeploymentRun& run,
                                                        const Json& value) const {
  const auto& record = objectOf(value);
  const Json* payloadValue = fieldOf(record, "payload");
  if (!payloadValue) offContract();
  const auto& payload = objectOf(*payloadValue);
  if (textOf(record, "sha") != intent.sourceSha() || textOf(record, "environment") != nameOf(intent.environment()) ||
      textOf(record, "task") != kDeploymentContract) {
    offContract();
  }
  if (textOf(payload, "contract") != kDeploymentContract || textOf(payload, "request_id") != intent.requestId() ||
      positiveOf(payload, "workflow_run_id") != run.id || positiveOf(payload, "run_attempt") != run.runAttempt ||
      textOf(payload, "workflow_sha") != intent.workflowSha() || textOf(payload, "source_sha") != intent.sourceSha() ||
      textOf(payload, "operation") != nameOf(intent.operation())) {
    offContract();
  }
  DeploymentReceipt receipt;
  receipt.healthPassed = boolOf(payload, "health_passed");
  receipt.rollbackVerified = boolOf(payload, "rollback_verified");
  receipt.artifactDigest = textOf(payload, "artifact_digest");
  if (intent.sourceArtifactDigest() && receipt.artifactDigest != *intent.sourceArtifactDigest()) offContract();
  const auto observedAt = timeOf(textOf(payload, "observed_at"));
  if (observedAt.instant < run.createdAt.instant || observedAt.instant > clock_().instant + std::chrono::seconds(60)) {
    offContract();
  }
  receipt.activeDigest = textOf(payload, "active_digest");
  receipt.activeRevision = textOf(payload, "active_revision");
  if (!isDeploymentDigest(receipt.artifactDigest) || !isDeploymentDigest(receipt.activeDigest) ||
      !isDeploymentSha(receipt.activeRevision)) {
    offContract();
  }
  return receipt;
}

awaitable<DeploymentDispatch> GitHubDeploymentService::dispatch(DeploymentIntent intent) {
  if (!intent.expectedActiveSha() && !intent.firstDeployment()) throw DeploymentFailure(Kind::releaseUnknown);
  if (!intent.expectedActiveSha() && intent.automaticRollback()) offContract();
  const auto& connection = intent.connection();
  const auto record = co_await workflow(connection);
  if (textOf(record, "state") != "active") offContract();
  const auto refSha = co_await resolveRevision(connection, connection.workflowRef());
  if (refSha != intent.workflowSha()) offContract();
  const auto sourceSha = co_await resolveRevision(connection, intent.sourceSha());
  if (sourceSha != intent.sourceSha()) offContract();
  co_await validateContract(intent);

  bool begun = true;
  try {
    co_await journal_.begin(intent);
  } catch (...) {
    begun = false;
  }
  if (!begun) throw DeploymentFailure(Kind::journal);

  std::optional<Json> answer;
  std::optional<DeploymentFailure> refused;
  try {
    auto path = under(connection, {"actions", "workflows", connection.workflowFile(), "dispatches"});
    std::optional<Json> body = intent.dispatchBody();
    Query none3;
    answer = co_await api_.request(std::move(path), std::move(none3), std::move(body));
  } catch (const DeploymentFailure& failure) {
    if (failure.kind() == Kind::uncertain) throw;
    refused = failure;
  }
  if (refused) {
    bool rejected = true;
    try {
      co_await journal_.reject(intent);
    } catch (...) {
      rejected = false;
    }
    if (!rejected) throw DeploymentFailure(Kind::journal);
    throw *refused;
  }

  std::int64_t runId = 0;
  try {
    if (!answer) offContract();
    const auto& object = objectOf(*answer);
    runId = positiveOf(object, "workflow_run_id");
    if (!sameGitHubUri(textOf(object, "html_url"), kGitHubWebHost, webRunAddressPath(intent, runId)) ||
        !sameGitHubUri(nonEmptyTextOf(object, "run_url"), kGitHubApiHost, apiRunAddressPath(intent, runId))) {
      offContract();
    }
  } catch (const DeploymentFailure&) {
    throw DeploymentFailure(Kind::uncertain);
  }
  bool recorded = true;
  try {
    co_await journal_.attachRun(intent, runId);
  } catch (...) {
    recorded = false;
  }
  co_return DeploymentDispatch{runId, recorded};
}

awaitable<DeploymentObservation> GitHubDeploymentService::observe(DeploymentIntent intent, std::int64_t runId) {
  if (runId <= 0) offContract();
  const auto& connection = intent.connection();
  const auto record = co_await workflow(connection);
  auto runPath = under(connection, {"actions", "runs", std::to_string(runId)});
  Query none4;
  auto runAnswer = co_await api_.get(std::move(runPath), std::move(none4));
  if (!runAnswer) offContract();
  const auto run = checkRun(intent, *runAnswer, record.at("id").get<std::int64_t>());
  if (run.id != runId) offContract();

  auto jobsPath = under(connection, {"actions", "runs", std::to_string(runId), "attempts",
                                     std::to_string(run.runAttempt), "jobs"});
  Query noQuery;
  std::optional<std::string> jobsKey = "jobs";
  const auto jobs = co_await pages(std::move(jobsPath), std::move(noQuery), std::move(jobsKey));
  std::map<DeploymentPhase, DeploymentPhaseObservation> phases;
  for (const auto& value : jobs) {
    const auto& job = objectOf(value);
    if (positiveOf(job, "run_id") != runId) offContract();
    if (const Json* attempt = fieldOf(job, "run_attempt"); attempt && !attempt->is_null()) {
      if (positiveOf(job, "run_attempt") != run.runAttempt) offContract();
    }
    if (textOf(job, "head_sha") != intent.workflowSha()) offContract();
    if (!sameGitHubUri(nonEmptyTextOf(job, "run_url"), kGitHubApiHost, apiRunAddressPath(intent, runId))) offContract();
    const Json* steps = fieldOf(job, "steps");
    if (!steps || steps->is_null()) continue;
    if (!steps->is_array()) offContract();
    for (const auto& stepValue : *steps) {
      const auto& step = objectOf(stepValue);
      const Json* name = fieldOf(step, "name");
      if (!name || !name->is_string()) continue;
      const auto phase = phaseOfStep(name->get_ref<const std::string&>());
      if (!phase) continue;
      if (phases.contains(*phase)) offContract();
      phases[*phase] = DeploymentPhaseObservation{*phase, statusOf(step), conclusionOf(step),
                                                  optionalTimeOf(step, "started_at"),
                                                  optionalTimeOf(step, "completed_at")};
    }
  }

  std::optional<DeploymentReceipt> receipt;
  if (run.terminal()) {
    auto path = under(connection, {"deployments"});
    Query query{{"environment", std::string(nameOf(intent.environment()))},
                {"sha", intent.sourceSha()},
                {"task", std::string(kDeploymentContract)}};
    std::optional<std::string> noKey;
    const auto records = co_await pages(std::move(path), std::move(query), std::move(noKey));
    const Json* mine = nullptr;
    for (const auto& value : records) {
      const auto& deployment = objectOf(value);
      const Json* payload = fieldOf(deployment, "payload");
      if (!payload || !payload->is_object()) continue;
      const Json* requestId = fieldOf(*payload, "request_id");
      if (!requestId || *requestId != Json(intent.requestId())) continue;
      const Json* runOf = fieldOf(*payload, "workflow_run_id");
      const Json* attemptOf = fieldOf(*payload, "run_attempt");
      if (runOf && *runOf == Json(runId) && attemptOf && attemptOf->is_number_integer() &&
          attemptOf->get<std::int64_t>() < run.runAttempt) {
        continue;
      }
      if (mine) offContract();
      mine = &value;
    }
    if (mine) receipt = checkReceipt(intent, run, *mine);
  }

  auto release = co_await readRelease_(intent);
  co_return DeploymentObservation{intent, run, phases, receipt, release, clock_()};
}

awaitable<std::optional<std::int64_t>> GitHubDeploymentService::recover(DeploymentIntent intent) {
  const auto& connection = intent.connection();
  const auto record = co_await workflow(connection);
  const auto workflowId = record.at("id").get<std::int64_t>();
  DateTime lowerBound = intent.createdAt().toUtc();
  lowerBound.instant -= std::chrono::seconds(300);
  std::set<std::int64_t> ids;
  for (int page = 1; page <= kPageLimit; ++page) {
    auto path = under(connection, {"actions", "workflows", connection.workflowFile(), "runs"});
    Query query{{"event", "workflow_dispatch"},
                {"created", ">=" + formatIsoDateTime(lowerBound)},
                {"per_page", std::to_string(kPageSize)},
                {"page", std::to_string(page)}};
    auto answer = co_await api_.get(std::move(path), std::move(query));
    if (!answer) offContract();
    const Json* runs = fieldOf(objectOf(*answer), "workflow_runs");
    if (!runs || !runs->is_array()) offContract();
    for (const auto& value : *runs) {
      const auto& run = objectOf(value);
      const Json* title = fieldOf(run, "display_title");
      if (!title || *title != Json(intent.runTitle())) continue;
      ids.insert(checkRun(intent, run, workflowId).id);
    }
    if (ids.size() > 1) throw DeploymentFailure(Kind::uncertain);
    if (runs->size() < kPageSize) {
      if (ids.empty()) co_return std::nullopt;
      const auto runId = *ids.begin();
      bool recorded = true;
      try {
        co_await journal_.attachRun(intent, runId);
      } catch (...) {
        recorded = false;
      }
      if (!recorded) throw DeploymentFailure(Kind::journal, runId);
      co_return runId;
    }
  }
  throw DeploymentFailure(Kind::uncertain);
}

awaitable<void> GitHubDeploymentService::cancel(DeploymentIntent intent, std::int64_t runId) {
  const auto& connection = intent.connection();
  auto runPath = under(connection, {"actions", "runs", std::to_string(runId)});
  Query none5;
  auto runAnswer = co_await api_.get(std::move(runPath), std::move(none5));
  const auto record = co_await workflow(connection);
  if (!runAnswer) offContract();
  const auto run = checkRun(intent, *runAnswer, record.at("id").get<std::int64_t>());
  if (run.id != runId || run.terminal()) offContract();
  auto cancelPath = under(connection, {"actions", "runs", std::to_string(runId), "cancel"});
  std::optional<Json> body = Json::object();
  Query none6;
  co_await api_.request(std::move(cancelPath), std::move(none6), std::move(body));
}

}  // namespace tarvik
