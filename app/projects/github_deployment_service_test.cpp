#include "app/projects/github_deployment_service.hpp"

#include "app/projects/github_deployment_api.hpp"
#include "app/projects/project_deployment_journal.hpp"
#include "app/projects/projects_test_support.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

const std::string kSourceSha(40, '1');
const std::string kWorkflowSha(40, '2');
const std::string kActiveSha(40, '3');
const std::string kBuiltDigest = "sha256:" + std::string(64, '4');
const std::string kActiveDigest = "sha256:" + std::string(64, '5');
const std::string kRequestId = "req_service_0123456789ab";

std::string contractYaml(const std::string& requiredSource = "true", const std::string& options = "[staging, production]") {
  return "name: deploy\n"
         "run-name: \"tarvik-deploy:${{ inputs.request_id }}\"\n"
         "env:\n  TARVIK_DEPLOYMENT_CONTRACT: tarvik-deployment-v1\n"
         "on:\n  workflow_dispatch:\n    inputs:\n"
         "      request_id: {required: true}\n"
         "      environment: {required: true, type: choice, options: " + options + "}\n"
         "      source_sha: {required: " + requiredSource + "}\n"
         "      expected_workflow_sha: {required: True}\n"
         "      operation: {required: TRUE}\n"
         "      artifact_digest: {required: true}\n"
         "      expected_active_revision: {required: true}\n"
         "      expected_active_digest: {required: true}\n"
         "      note: {type: string}\n"
         "      automatic_rollback: {required: true, type: boolean}\n"
         "jobs: {}\n";
}

bool contractHolds(const std::string& yaml) {
  try {
    validateWorkflowContract(yaml, DeploymentEnvironment::staging);
    return true;
  } catch (const DeploymentFailure& failure) {
    EXPECT_EQ(failure.kind(), DeploymentFailureKind::invalid);
    return false;
  }
}

TEST(WorkflowContract, Table) {
  EXPECT_TRUE(contractHolds(contractYaml()));
  EXPECT_FALSE(contractHolds(contractYaml("yes")));
  EXPECT_FALSE(contractHolds(contractYaml("\"true\"")));
  EXPECT_FALSE(contractHolds(contractYaml("on")));
  EXPECT_FALSE(contractHolds(contractYaml("false")));
  EXPECT_FALSE(contractHolds(contractYaml("true", "[production]")));
  EXPECT_FALSE(contractHolds(contractYaml("true", "staging")));
  auto renamed = contractYaml();
  renamed.replace(renamed.find("run-name: \""), 11, "run-name: \"x");
  EXPECT_FALSE(contractHolds(renamed));
  auto noType = contractYaml();
  noType.replace(noType.find("type: boolean"), 13, "type: string ");
  EXPECT_FALSE(contractHolds(noType));
  EXPECT_FALSE(contractHolds("- a list\n"));
  EXPECT_FALSE(contractHolds("{unclosed"));

  auto padded = contractYaml();
  padded += "#" + std::string(131072 - padded.size() - 2, 'x') + "\n";
  ASSERT_EQ(padded.size(), 131072u);
  EXPECT_TRUE(contractHolds(padded));
  EXPECT_FALSE(contractHolds(padded + "#"));
}

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest()
      : gh(::testing::UnitTest::GetInstance()->current_test_info()->name()),
        launcher(gh.launcher(loop.executor())),
        api(*launcher, []() -> awaitable<void> { co_return; }) {
    platform::sha256("");
    project = gh.root / "project";
    fs::create_directories(project);
    journal = std::make_unique<ProjectDeploymentJournal>(project, [this] { return now; });
    service = std::make_unique<GitHubDeploymentService>(
        api, *journal,
        [this](DeploymentIntent) -> awaitable<std::optional<DeploymentReleaseObservation>> { co_return release; },
        [this] { return now; });
  }

  static std::string at(std::vector<std::string> path, GitHubDeploymentApi::Query query = {}) {
    std::vector<std::string> full{"repos", "acme", "shop"};
    full.insert(full.end(), path.begin(), path.end());
    return GitHubDeploymentApi::address(full, query);
  }

  DeploymentIntent intent(bool first = false) {
    DeploymentIntentFields fields{
        .requestId = kRequestId,
        .connection = DeploymentConnection("acme/shop", "deploy.yml", "main"),
        .environment = DeploymentEnvironment::staging,
        .sourceSha = kSourceSha,
        .workflowSha = kWorkflowSha,
        .createdAt = parseIsoDateTime("2025-04-01T09:59:00Z"),
        .operation = DeploymentOperation::deploy,
        .sourceArtifactDigest = {},
        .expectedActiveSha = {},
        .expectedActiveDigest = {},
        .note = {},
    };
    if (first) {
      fields.firstDeployment = true;
      fields.automaticRollback = false;
    } else {
      fields.expectedActiveSha = kActiveSha;
      fields.expectedActiveDigest = kActiveDigest;
    }
    return DeploymentIntent(fields);
  }

  void serveRepository(const std::string& refSha = kWorkflowSha) {
    gh.answer("GET", at({"actions", "workflows", "deploy.yml"}),
              R"({"id": 11, "path": ".github/workflows/deploy.yml", "state": "active"})");
    gh.answer("GET", at({"commits", "main"}), Json{{"sha", refSha}}.dump());
    gh.answer("GET", at({"commits", kSourceSha}), Json{{"sha", kSourceSha}}.dump());
    const auto yaml = contractYaml();
    gh.answer("GET", at({"contents", ".github", "workflows", "deploy.yml"}, {{"ref", kWorkflowSha}}),
              Json{{"type", "file"}, {"encoding", "base64"}, {"path", ".github/workflows/deploy.yml"},
                   {"size", yaml.size()}, {"content", base64(yaml)}}
                  .dump());
  }
  std::string dispatchAddress() const { return at({"actions", "workflows", "deploy.yml", "dispatches"}); }
  void serveDispatchAnswer() {
    gh.answer("POST", dispatchAddress(),
              R"({"workflow_run_id": 77, "run_url": "https://api.github.com/repos/acme/shop/actions/runs/77",)"
              R"( "html_url": "https://github.com/acme/shop/actions/runs/77"})");
  }
  Json runRecord(const std::string& status, const Json& conclusion) {
    return Json{{"id", 77},
                {"workflow_id", 11},
                {"display_title", "tarvik-deploy:" + kRequestId},
                {"event", "workflow_dispatch"},
                {"head_sha", kWorkflowSha},
                {"path", ".github/workflows/deploy.yml@refs/heads/main"},
                {"repository", {{"full_name", "Acme/Shop"}}},
                {"created_at", "2025-04-01T09:59:30Z"},
                {"run_attempt", 1},
                {"status", status},
                {"conclusion", conclusion},
                {"actor", {{"login", "kim"}}},
                {"html_url", "https://github.com/acme/shop/actions/runs/77"}};
  }
  void serveRun(const std::string& status, const Json& conclusion) {
    gh.answer("GET", at({"actions", "runs", "77"}), runRecord(status, conclusion).dump());
    Json steps = Json::array();
    for (const char* name : {"tarvik:build", "tarvik:check", "tarvik:upload", "tarvik:switch", "tarvik:health"}) {
      steps.push_back({{"name", name}, {"status", "completed"}, {"conclusion", "success"},
                       {"started_at", "2025-04-01T09:59:40Z"}, {"completed_at", nullptr}});
    }
    steps.push_back({{"name", "other"}, {"status", "weird"}});
    gh.answer("GET", at({"actions", "runs", "77", "attempts", "1", "jobs"}, {{"per_page", "100"}, {"page", "1"}}),
              Json{{"jobs",
                    {{{"run_id", 77},
                      {"run_attempt", 1},
                      {"head_sha", kWorkflowSha},
                      {"run_url", "https://api.github.com/repos/acme/shop/actions/runs/77"},
                      {"steps", steps}}}}}
                  .dump());
  }
  Json deploymentRecord(int attempt) {
    return Json{{"sha", kSourceSha},
                {"environment", "staging"},
                {"task", "tarvik-deployment-v1"},
                {"payload",
                 {{"contract", "tarvik-deployment-v1"},
                  {"request_id", kRequestId},
                  {"workflow_run_id", 77},
                  {"run_attempt", attempt},
                  {"workflow_sha", kWorkflowSha},
                  {"source_sha", kSourceSha},
                  {"operation", "deploy"},
                  {"health_passed", true},
                  {"rollback_verified", false},
                  {"artifact_digest", kBuiltDigest},
                  {"active_revision", kSourceSha},
                  {"active_digest", kBuiltDigest},
                  {"observed_at", "2025-04-01T09:59:50Z"}}}};
  }
  void serveDeployments(const Json& records) {
    gh.answer("GET",
              at({"deployments"}, {{"environment", "staging"},
                                   {"sha", kSourceSha},
                                   {"task", "tarvik-deployment-v1"},
                                   {"per_page", "100"},
                                   {"page", "1"}}),
              records.dump());
  }
  std::optional<DeploymentFailureKind> failureOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const DeploymentFailure& failure) {
      return failure.kind();
    }
    return std::nullopt;
  }
  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  std::string journalText() const {
    std::ifstream in(project / ".tarvik/editor/deployment-journal.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  int count(const std::string& haystack, const std::string& needle) const {
    int n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
  }

  platform::EventLoop loop;
  projects_testing::FakeGitHub gh;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  GitHubDeploymentApi api;
  fs::path project;
  DateTime now = parseIsoDateTime("2025-04-01T10:00:00Z");
  std::optional<DeploymentReleaseObservation> release;
  std::unique_ptr<ProjectDeploymentJournal> journal;
  std::unique_ptr<GitHubDeploymentService> service;
};

TEST_F(ServiceTest, ALaterDeploymentWithoutKnownReleaseSendsNothing) {
  auto fields = intent(true).fields();
  fields.firstDeployment = false;
  EXPECT_EQ(failureOf([&] { run(service->dispatch(DeploymentIntent(fields))); }), DeploymentFailureKind::releaseUnknown);
  fields.firstDeployment = true;
  fields.automaticRollback = true;
  EXPECT_EQ(failureOf([&] { run(service->dispatch(DeploymentIntent(fields))); }), DeploymentFailureKind::invalid);
  EXPECT_EQ(gh.calls(), "");
}

TEST_F(ServiceTest, AMovedRefOrDisabledWorkflowIsRefusedBeforeAnythingIsWritten) {
  serveRepository(std::string(40, '9'));
  EXPECT_EQ(failureOf([&] { run(service->dispatch(intent())); }), DeploymentFailureKind::invalid);
  gh.answer("GET", at({"actions", "workflows", "deploy.yml"}),
            R"({"id": 11, "path": ".github/workflows/deploy.yml", "state": "disabled_manually"})");
  EXPECT_EQ(failureOf([&] { run(service->dispatch(intent())); }), DeploymentFailureKind::invalid);
  EXPECT_FALSE(fs::exists(project / ".tarvik"));
}

TEST_F(ServiceTest, DispatchJournalsAndRecordsTheRun) {
  serveRepository();
  serveDispatchAnswer();
  const auto dispatched = run(service->dispatch(intent()));
  EXPECT_EQ(dispatched, (DeploymentDispatch{77, true}));
  auto open = run(journal->pending());
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].runId, 77);
  EXPECT_EQ(gh.bodies(), intent().dispatchBody().dump() + "\n");
}

TEST_F(ServiceTest, ARefusedDispatchIsRejectedAndAnUnansweredOneStaysPending) {
  serveRepository();
  gh.answer("POST", dispatchAddress(), "", 1, "gh: Validation Failed (HTTP 422)");
  EXPECT_EQ(failureOf([&] { run(service->dispatch(intent())); }), DeploymentFailureKind::invalid);
  EXPECT_NE(journalText().find(R"("state":"rejected")"), std::string::npos);

  fs::remove_all(project / ".tarvik");
  gh.forget("POST", dispatchAddress());
  gh.answer("POST", dispatchAddress(), R"({"workflow_run_id": 77, "run_url": "https://api.github.com/repos/acme/shop/actions/runs/77"})");
  EXPECT_EQ(failureOf([&] { run(service->dispatch(intent())); }), DeploymentFailureKind::uncertain);
  EXPECT_EQ(run(journal->pending()).at(0).runId, std::nullopt);
}

TEST_F(ServiceTest, ALostAnswerIsRecoveredByTitleAndNeverSentTwice) {
  serveRepository();
  gh.mark("POST", dispatchAddress(), "die");
  EXPECT_EQ(failureOf([&] { run(service->dispatch(intent())); }), DeploymentFailureKind::uncertain);
  auto open = run(journal->pending());
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].runId, std::nullopt);

  const auto runsAt = at({"actions", "workflows", "deploy.yml", "runs"}, {{"event", "workflow_dispatch"},
                                                                         {"created", ">=2025-04-01T09:54:00.000Z"},
                                                                         {"per_page", "100"},
                                                                         {"page", "1"}});
  auto other = runRecord("queued", nullptr);
  other["display_title"] = "tarvik-deploy:someone-else-entirely-000";
  gh.answer("GET", runsAt, Json{{"workflow_runs", {other, runRecord("queued", nullptr)}}}.dump());
  EXPECT_EQ(run(service->recover(open[0].intent)), 77);
  EXPECT_EQ(run(journal->pending()).at(0).runId, 77);
  EXPECT_EQ(count(gh.calls(), "POST "), 1);

  auto second = runRecord("queued", nullptr);
  second["id"] = 78;
  second["html_url"] = "https://github.com/acme/shop/actions/runs/78";
  gh.answer("GET", runsAt, Json{{"workflow_runs", {runRecord("queued", nullptr), second}}}.dump());
  EXPECT_EQ(failureOf([&] { run(service->recover(open[0].intent)); }), DeploymentFailureKind::uncertain);
  gh.answer("GET", runsAt, R"({"workflow_runs": []})");
  EXPECT_EQ(run(service->recover(open[0].intent)), std::nullopt);
}

TEST_F(ServiceTest, ObservationWaitsForTheReleaseAndIsVerified) {
  serveRepository();
  serveDispatchAnswer();
  run(service->dispatch(intent()));

  serveRun("in_progress", nullptr);
  auto observed = run(service->observe(intent(), 77));
  EXPECT_EQ(observed.outcome(), DeploymentOutcome::running);
  EXPECT_FALSE(observed.receipt);
  EXPECT_EQ(count(gh.calls(), "deployments"), 0);
  EXPECT_EQ(observed.phases.size(), 5u);

  serveRun("completed", "success");
  serveDeployments(Json::array({deploymentRecord(1)}));
  observed = run(service->observe(intent(), 77));
  EXPECT_EQ(observed.outcome(), DeploymentOutcome::awaitingEvidence);
  EXPECT_EQ(observed.receipt->activeRevision, kSourceSha);

  release = DeploymentReleaseObservation{"acme/shop", DeploymentEnvironment::staging, kRequestId, kSourceSha,
                                         kBuiltDigest, true, now, "https://staging.shop.example.com"};
  observed = run(service->observe(intent(), 77));
  EXPECT_EQ(observed.outcome(), DeploymentOutcome::succeeded);
  run(journal->acknowledge(observed));
  EXPECT_NE(journalText().find(R"("state":"verified","runId":77)"), std::string::npos);

  serveDeployments(Json::array({deploymentRecord(1), deploymentRecord(1)}));
  EXPECT_EQ(failureOf([&] { run(service->observe(intent(), 77)); }), DeploymentFailureKind::invalid);
  serveDeployments(Json::array({deploymentRecord(0), deploymentRecord(1)}));
  EXPECT_EQ(run(service->observe(intent(), 77)).outcome(), DeploymentOutcome::succeeded);
}

TEST_F(ServiceTest, RunChecksAndCancel) {
  serveRepository();
  auto early = runRecord("queued", nullptr);
  early["created_at"] = "2025-04-01T09:53:59Z";
  gh.answer("GET", at({"actions", "runs", "77"}), early.dump());
  EXPECT_EQ(failureOf([&] { run(service->observe(intent(), 77)); }), DeploymentFailureKind::invalid);

  serveRun("completed", "success");
  EXPECT_EQ(failureOf([&] { run(service->cancel(intent(), 77)); }), DeploymentFailureKind::invalid);
  serveRun("in_progress", nullptr);
  gh.answer("POST", at({"actions", "runs", "77", "cancel"}), "");
  run(service->cancel(intent(), 77));
  EXPECT_EQ(gh.bodies(), "{}\n");
}

TEST_F(ServiceTest, FiveFullPagesOfJobsAreRefused) {
  serveRepository();
  gh.answer("GET", at({"actions", "runs", "77"}), runRecord("queued", nullptr).dump());
  Json jobs = Json::array();
  for (int i = 0; i < 100; ++i) {
    jobs.push_back({{"run_id", 77}, {"head_sha", kWorkflowSha},
                    {"run_url", "https://api.github.com/repos/acme/shop/actions/runs/77"}});
  }
  for (int page = 1; page <= 6; ++page) {
    gh.answer("GET",
              at({"actions", "runs", "77", "attempts", "1", "jobs"}, {{"per_page", "100"}, {"page", std::to_string(page)}}),
              Json{{"jobs", page == 6 ? Json::array() : jobs}}.dump());
  }
  EXPECT_EQ(failureOf([&] { run(service->observe(intent(), 77)); }), DeploymentFailureKind::invalid);
  EXPECT_EQ(count(gh.calls(), "jobs"), 5);
}

}  // namespace
}  // namespace tarvik
