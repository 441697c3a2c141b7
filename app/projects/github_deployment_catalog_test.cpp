#include "app/projects/github_deployment_catalog.hpp"

#include "app/projects/github_deployment_api.hpp"
#include "app/projects/github_deployment_service.hpp"
#include "app/projects/project_deployment_journal.hpp"
#include "app/projects/projects_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

const std::string kCatalogSha(40, 'a');
const std::string kCatalogWorkflowSha(40, 'b');
const std::string kCatalogDigest = "sha256:" + std::string(64, 'c');

class CatalogTest : public ::testing::Test {
 protected:
  CatalogTest()
      : gh(::testing::UnitTest::GetInstance()->current_test_info()->name()),
        launcher(gh.launcher(loop.executor())),
        api(*launcher, []() -> awaitable<void> { co_return; }),
        journal(gh.root),
        service(api, journal, [](DeploymentIntent) -> awaitable<std::optional<DeploymentReleaseObservation>> {
          co_return std::nullopt;
        }),
        catalog(api, service) {}

  static std::string at(std::vector<std::string> path, GitHubDeploymentApi::Query query = {}) {
    std::vector<std::string> full{"repos", "acme", "shop"};
    full.insert(full.end(), path.begin(), path.end());
    return GitHubDeploymentApi::address(full, query);
  }
  void serveBasics(const Json& tags) {
    gh.answer("GET", at({"tags"}, {{"per_page", "100"}}), tags.dump());
    gh.answer("GET", at({"commits", "main"}), Json{{"sha", kCatalogWorkflowSha}}.dump());
    gh.answer("GET", at({"actions", "workflows", "deploy.yml"}),
              R"({"id": 11, "path": ".github/workflows/deploy.yml", "state": "active"})");
  }
  static Json record(int id, int runId, const std::string& requestId, const char* createdAt) {
    return Json{{"id", id},
                {"sha", kCatalogSha},
                {"environment", "production"},
                {"task", "tarvik-deployment-v1"},
                {"created_at", createdAt},
                {"creator", {{"login", "bot"}}},
                {"payload",
                 {{"contract", "tarvik-deployment-v1"},
                  {"request_id", requestId},
                  {"workflow_run_id", runId},
                  {"run_attempt", 1},
                  {"workflow_sha", kCatalogWorkflowSha},
                  {"source_sha", kCatalogSha},
                  {"operation", "rollback"},
                  {"artifact_digest", kCatalogDigest},
                  {"actor_name", "Kim"}}}};
  }
  void serveRun(int runId, const std::string& requestId, int attempt = 1, int workflowId = 11) {
    gh.answer("GET", at({"actions", "runs", std::to_string(runId)}),
              Json{{"id", runId},
                   {"workflow_id", workflowId},
                   {"path", ".github/workflows/deploy.yml@main"},
                   {"run_attempt", attempt},
                   {"event", "workflow_dispatch"},
                   {"display_title", "tarvik-deploy:" + requestId},
                   {"head_sha", kCatalogWorkflowSha},
                   {"repository", {{"full_name", "acme/shop"}}},
                   {"created_at", "2025-04-01T00:00:00Z"}}
                  .dump());
  }
  void serveStatuses(int id, const std::string& body) {
    gh.answer("GET", at({"deployments", std::to_string(id), "statuses"}, {{"per_page", "1"}}), body);
  }
  void serveDeployments(const Json& records) {
    gh.answer("GET", at({"deployments"}, {{"task", "tarvik-deployment-v1"}, {"per_page", "20"}, {"page", "1"}}),
              records.dump());
  }
  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  bool invalid(const std::function<void()>& body) {
    try {
      body();
    } catch (const DeploymentFailure& failure) {
      return failure.kind() == DeploymentFailureKind::invalid;
    }
    return false;
  }

  platform::EventLoop loop;
  projects_testing::FakeGitHub gh;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  GitHubDeploymentApi api;
  ProjectDeploymentJournal journal;
  GitHubDeploymentService service;
  GitHubDeploymentCatalog catalog;
  const DeploymentConnection connection{"acme/shop", "deploy.yml", "main"};
};

TEST_F(CatalogTest, VersionsAndHistorySkipOtherTasksAndEarlierAttempts) {
  serveBasics(Json::array({{{"name", "v1.0"}, {"commit", {{"sha", kCatalogSha}}}}}));
  auto otherTask = record(3, 30, "req_other_task_0000000000", "2025-04-03T00:00:00Z");
  otherTask["task"] = "deploy";
  serveDeployments(Json::array({record(1, 10, "req_first_00000000000000", "2025-04-01T00:00:00Z"), otherTask,
                                record(2, 20, "req_rerun_00000000000000", "2025-04-02T00:00:00Z"),
                                record(4, 40, "req_newest_0000000000000", "2025-04-04T00:00:00Z")}));
  serveRun(10, "req_first_00000000000000");
  serveRun(20, "req_rerun_00000000000000", 2);
  serveRun(40, "req_newest_0000000000000");
  serveStatuses(1, R"([{"state": "success"}])");
  serveStatuses(4, "[]");
  const auto snapshot = run(catalog.load(connection));
  EXPECT_EQ(snapshot.versions,
            (std::vector<DeploymentVersion>{{"v1.0", kCatalogSha}, {"main", kCatalogWorkflowSha}}));
  ASSERT_EQ(snapshot.history.size(), 2u);
  EXPECT_EQ(snapshot.history[0].deploymentId, 4);
  EXPECT_EQ(snapshot.history[0].state, std::nullopt);
  EXPECT_EQ(snapshot.history[1].state, "success");
  EXPECT_EQ(snapshot.history[1].actor, "Kim");
  EXPECT_EQ(snapshot.labelFor(kCatalogSha), "v1.0");
  EXPECT_EQ(snapshot.labelFor(std::string(40, 'f')), "fffffff");

  const auto intent = snapshot.history[1].intent(connection, parseIsoDateTime("2025-04-01T00:00:00Z"));
  EXPECT_EQ(intent.operation(), DeploymentOperation::rollback);
  EXPECT_EQ(intent.sourceArtifactDigest(), kCatalogDigest);
  EXPECT_TRUE(intent.firstDeployment());

  serveStatuses(1, R"([{"state": "done"}])");
  EXPECT_TRUE(invalid([&] { run(catalog.load(connection)); }));
  serveStatuses(1, R"([{"state": "success"}])");
  serveRun(10, "req_someone_else_0000000");
  EXPECT_TRUE(invalid([&] { run(catalog.load(connection)); }));
}

TEST_F(CatalogTest, TagRulesAndChanges) {
  serveBasics(Json::array({{{"name", "main"}, {"commit", {{"sha", kCatalogSha}}}}}));
  serveDeployments(Json::array());
  EXPECT_EQ(run(catalog.load(connection)).versions, (std::vector<DeploymentVersion>{{"main", kCatalogSha}}));
  serveBasics(Json::array({{{"name", "v1"}, {"commit", {{"sha", kCatalogSha}}}},
                           {{"name", "v1"}, {"commit", {{"sha", kCatalogSha}}}}}));
  EXPECT_TRUE(invalid([&] { run(catalog.load(connection)); }));
  serveBasics(Json::array({{{"name", std::string(201, 't')}, {"commit", {{"sha", kCatalogSha}}}}}));
  EXPECT_TRUE(invalid([&] { run(catalog.load(connection)); }));

  const auto before = gh.calls();
  EXPECT_TRUE(run(catalog.changes(connection, kCatalogSha, kCatalogSha)).empty());
  EXPECT_EQ(gh.calls(), before);
  Json files = Json::array();
  for (int i = 0; i < 15; ++i) files.push_back({{"filename", "f" + std::to_string(i)}, {"status", "modified"}});
  gh.answer("GET", at({"compare", kCatalogWorkflowSha + "..." + kCatalogSha}, {{"per_page", "30"}}),
            Json{{"files", files}}.dump());
  const auto lines = run(catalog.changes(connection, kCatalogWorkflowSha, kCatalogSha));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "f0 · modified");
  EXPECT_EQ(lines[12], "외 3개 파일");
}

}  // namespace
}  // namespace tarvik
