#include "app/projects/deployment_controller.hpp"

#include "app/projects/deployment_health_probe.hpp"
#include "app/projects/github_deployment_api.hpp"
#include "app/projects/project_deployment_journal.hpp"
#include "app/projects/projects_test_support.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/net/local_certificate_authority.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;
using Kind = DeploymentFailureKind;

const std::string kControllerSha(40, 'a');
const std::string kControllerWorkflowSha(40, 'b');
constexpr const char* kStartRequestId = "req_start_000000000000000000000000";
const std::string kControllerDigest = "sha256:" + std::string(64, 'c');

std::string controllerBase64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

const std::string kControllerContract =
    "name: deploy\n"
    "run-name: \"tarvik-deploy:${{ inputs.request_id }}\"\n"
    "env:\n  TARVIK_DEPLOYMENT_CONTRACT: tarvik-deployment-v1\n"
    "on:\n  workflow_dispatch:\n    inputs:\n"
    "      request_id: {required: true}\n"
    "      environment: {required: true, type: choice, options: [staging, production]}\n"
    "      source_sha: {required: true}\n"
    "      expected_workflow_sha: {required: true}\n"
    "      operation: {required: true}\n"
    "      artifact_digest: {required: true}\n"
    "      expected_active_revision: {required: true}\n"
    "      expected_active_digest: {required: true}\n"
    "      note: {type: string}\n"
    "      automatic_rollback: {required: true, type: boolean}\n"
    "jobs: {}\n";

/// Serves whatever release the test has put in place, observed now.
class ControllerProbe : public DeploymentReleaseProbe {
 public:
  explicit ControllerProbe(std::optional<DeploymentReleaseObservation>& served) : served_(served) {}
  awaitable<std::optional<DeploymentReleaseObservation>> read(DeploymentConnection) override {
    auto release = served_;
    if (release) release->observedAt = DateTime::nowUtc();
    co_return release;
  }
  void close() override {}

 private:
  std::optional<DeploymentReleaseObservation>& served_;
};

class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest()
      : gh(::testing::UnitTest::GetInstance()->current_test_info()->name()),
        launcher(gh.launcher(loop.executor())),
        clock(loop.context()) {
    platform::sha256("");
    shop = (gh.root / "shop").string();
    fs::create_directories(shop);
    entries.resize(2);
    entries[0].path = shop;
    entries[0].name = "Shop";
    entries[1].path = (gh.root / "gone").string();
    entries[1].name = "Gone";
    entries[1].missing = true;
    DeploymentControllerInputs inputs;
    inputs.projects = [this] { return entries; };
    inputs.launcher = launcher.get();
    inputs.remoteAllowed = [this] { return remoteAllowed; };
    inputs.trusted = [this](std::string) { return trust(); };
    inputs.actorName = [] { return std::string("김하나"); };
    inputs.confirmAccess = [](std::string) -> awaitable<void> { co_return; };
    inputs.probes = [this](DeploymentEnvironment, std::string, GitHubDeploymentApi::Access)
        -> std::unique_ptr<DeploymentReleaseProbe> { return std::make_unique<ControllerProbe>(served); };
    inputs.now = [this] { return now; };
    inputs.newRequestId = [] { return std::string(kStartRequestId); };
    madeWith = inputs;
    controller = std::make_unique<DeploymentController>(loop.executor(), clock, std::move(inputs));
    subscription = controller->addListener([this] { ++notifications; });
  }
  /// A fresh controller with other release probes.
  void useProbes(DeploymentProbeFactory probes) {
    controller->dispose();
    loop.run();
    auto inputs = madeWith;
    inputs.probes = std::move(probes);
    controller = std::make_unique<DeploymentController>(loop.executor(), clock, std::move(inputs));
  }
  ~ControllerTest() override {
    if (controller) controller->dispose();
    loop.run();
  }

  awaitable<void> trust() {
    if (trustDelay) co_await clock.sleepUntil(clock.now() + *trustDelay);
  }

  static std::string at(std::vector<std::string> path, GitHubDeploymentApi::Query query = {}) {
    std::vector<std::string> full{"repos", "acme", "shop"};
    full.insert(full.end(), path.begin(), path.end());
    return GitHubDeploymentApi::address(full, query);
  }
  static DeploymentConfiguration configuration(const std::string& repository = "acme/shop") {
    return DeploymentConfiguration({{DeploymentEnvironment::production, "https://shop.example.com"}},
                                   DeploymentConnection(repository, "deploy.yml", "main"));
  }
  void connectFile() { loop.runUntilComplete(DeploymentConfigurationStore(shop).repair(configuration(), std::nullopt)); }
  DeploymentIntent intent(const std::string& repository = "acme/shop") {
    DeploymentIntentFields fields{
        .requestId = "req_controller_000000000",
        .connection = DeploymentConnection(repository, "deploy.yml", "main"),
        .environment = DeploymentEnvironment::production,
        .sourceSha = kControllerSha,
        .workflowSha = kControllerWorkflowSha,
        .createdAt = parseIsoDateTime("2025-04-01T09:00:00Z"),
        .operation = DeploymentOperation::deploy,
        .sourceArtifactDigest = {},
        .expectedActiveSha = {},
        .expectedActiveDigest = {},
        .note = {},
    };
    fields.firstDeployment = true;
    fields.automaticRollback = false;
    return DeploymentIntent(fields);
  }
  void leavePending(const std::string& repository = "acme/shop") {
    ProjectDeploymentJournal journal(shop);
    loop.runUntilComplete(journal.begin(intent(repository)));
  }
  void serveCatalog() {
    gh.answer("GET", at({"tags"}, {{"per_page", "100"}}),
              Json::array({{{"name", "v1.0"}, {"commit", {{"sha", kControllerSha}}}}}).dump());
    gh.answer("GET", at({"commits", "main"}), Json{{"sha", kControllerWorkflowSha}}.dump());
    gh.answer("GET", at({"actions", "workflows", "deploy.yml"}),
              R"({"id": 11, "path": ".github/workflows/deploy.yml", "state": "active"})");
    Json records = Json::array();
    for (const auto& [id, run, request, created, rollbackVerified] :
         std::vector<std::tuple<int, int, std::string, std::string, bool>>{
             {2, 20, "req_second_0000000000000", "2025-04-02T00:00:00Z", true},
             {1, 10, "req_first_00000000000000", "2025-04-01T00:00:00Z", false}}) {
      records.push_back(Json{{"id", id},
                             {"sha", kControllerSha},
                             {"environment", "production"},
                             {"task", "tarvik-deployment-v1"},
                             {"created_at", created},
                             {"creator", {{"login", "bot"}}},
                             {"payload",
                              {{"contract", "tarvik-deployment-v1"},
                               {"request_id", request},
                               {"workflow_run_id", run},
                               {"run_attempt", 1},
                               {"workflow_sha", kControllerWorkflowSha},
                               {"source_sha", kControllerSha},
                               {"operation", "deploy"},
                               {"rollback_verified", rollbackVerified},
                               {"artifact_digest", kControllerDigest},
                               {"actor_name", "Kim"}}}});
      gh.answer("GET", at({"actions", "runs", std::to_string(run)}),
                Json{{"id", run},
                     {"workflow_id", 11},
                     {"path", ".github/workflows/deploy.yml@main"},
                     {"run_attempt", 1},
                     {"event", "workflow_dispatch"},
                     {"display_title", "tarvik-deploy:" + request},
                     {"head_sha", kControllerWorkflowSha},
                     {"repository", {{"full_name", "acme/shop"}}},
                     {"created_at", created}}
                    .dump());
      gh.answer("GET", at({"deployments", std::to_string(id), "statuses"}, {{"per_page", "1"}}),
                Json::array({{{"state", rollbackVerified ? "failure" : "success"}}}).dump());
    }
    gh.answer("GET", at({"deployments"}, {{"task", "tarvik-deployment-v1"}, {"per_page", "20"}, {"page", "1"}}),
              records.dump());
  }
  void serveDispatch() {
    gh.answer("GET", at({"actions", "workflows", "deploy.yml"}),
              R"({"id": 11, "path": ".github/workflows/deploy.yml", "state": "active"})");
    gh.answer("GET", at({"commits", "main"}), Json{{"sha", kControllerWorkflowSha}}.dump());
    gh.answer("GET", at({"commits", kControllerSha}), Json{{"sha", kControllerSha}}.dump());
    gh.answer("GET", at({"contents", ".github", "workflows", "deploy.yml"}, {{"ref", kControllerWorkflowSha}}),
              Json{{"type", "file"}, {"encoding", "base64"}, {"path", ".github/workflows/deploy.yml"},
                   {"size", kControllerContract.size()}, {"content", controllerBase64(kControllerContract)}}
                  .dump());
  }
  /// The dispatch of run 77 for the start request id, its steps and its receipt: all done.
  void serveFinishedRun() {
    gh.answer("POST", at({"actions", "workflows", "deploy.yml", "dispatches"}),
              R"({"workflow_run_id": 77, "run_url": "https://api.github.com/repos/acme/shop/actions/runs/77",)"
              R"( "html_url": "https://github.com/acme/shop/actions/runs/77"})");
    gh.answer("GET", at({"actions", "runs", "77"}),
              Json{{"id", 77},
                   {"workflow_id", 11},
                   {"display_title", std::string("tarvik-deploy:") + kStartRequestId},
                   {"event", "workflow_dispatch"},
                   {"head_sha", kControllerWorkflowSha},
                   {"path", ".github/workflows/deploy.yml@refs/heads/main"},
                   {"repository", {{"full_name", "acme/shop"}}},
                   {"created_at", "2025-04-03T00:00:10Z"},
                   {"run_attempt", 1},
                   {"status", "completed"},
                   {"conclusion", "success"},
                   {"actor", {{"login", "kim"}}},
                   {"html_url", "https://github.com/acme/shop/actions/runs/77"}}
                  .dump());
    Json steps = Json::array();
    for (const char* name : {"tarvik:build", "tarvik:check", "tarvik:upload", "tarvik:switch", "tarvik:health"}) {
      steps.push_back({{"name", name}, {"status", "completed"}, {"conclusion", "success"},
                       {"started_at", "2025-04-03T00:00:20Z"}, {"completed_at", "2025-04-03T00:00:30Z"}});
    }
    gh.answer("GET", at({"actions", "runs", "77", "attempts", "1", "jobs"}, {{"per_page", "100"}, {"page", "1"}}),
              Json{{"jobs",
                    {{{"run_id", 77},
                      {"run_attempt", 1},
                      {"head_sha", kControllerWorkflowSha},
                      {"run_url", "https://api.github.com/repos/acme/shop/actions/runs/77"},
                      {"steps", steps}}}}}
                  .dump());
    gh.answer("GET",
              at({"deployments"}, {{"environment", "production"},
                                   {"sha", kControllerSha},
                                   {"task", "tarvik-deployment-v1"},
                                   {"per_page", "100"},
                                   {"page", "1"}}),
              Json::array({{{"sha", kControllerSha},
                            {"environment", "production"},
                            {"task", "tarvik-deployment-v1"},
                            {"payload",
                             {{"contract", "tarvik-deployment-v1"},
                              {"request_id", kStartRequestId},
                              {"workflow_run_id", 77},
                              {"run_attempt", 1},
                              {"workflow_sha", kControllerWorkflowSha},
                              {"source_sha", kControllerSha},
                              {"operation", "deploy"},
                              {"health_passed", true},
                              {"rollback_verified", false},
                              {"artifact_digest", kControllerDigest},
                              {"active_revision", kControllerSha},
                              {"active_digest", kControllerDigest},
                              {"observed_at", "2025-04-03T00:00:40Z"}}}}})
                  .dump());

  }
  template <class Predicate>
  bool pollUntil(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) loop.poll();
    return done();
  }
  static std::optional<Kind> failureOf(const platform::SharedResult<void>& result) {
    EXPECT_TRUE(result.isReady());
    try {
      if (result.hasError()) {
        platform::EventLoop scratch;
        scratch.runUntilComplete(result.get());
      }
    } catch (const DeploymentFailure& failure) {
      return failure.kind();
    }
    return std::nullopt;
  }
  template <class T>
  std::optional<Kind> failureOf(awaitable<T> task) {
    try {
      loop.runUntilComplete(std::move(task));
    } catch (const DeploymentFailure& failure) {
      return failure.kind();
    }
    return std::nullopt;
  }

  platform::EventLoop loop;
  projects_testing::FakeGitHub gh;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  platform::FakeClock clock;
  std::string shop;
  std::vector<ProjectEntry> entries;
  bool remoteAllowed = true;
  std::optional<std::chrono::seconds> trustDelay;
  std::optional<DeploymentReleaseObservation> served;
  DateTime now = parseIsoDateTime("2025-04-03T00:00:00Z");
  DeploymentControllerInputs madeWith;
  std::unique_ptr<DeploymentController> controller;
  platform::Subscription subscription;
  int notifications = 0;
};

TEST(DeploymentFailureMessage, Table) {
  const std::string unreachable = "배포 상태를 확인하지 못했어요. 연결과 접근 권한을 확인하고 다시 시도해 주세요.";
  const std::vector<std::pair<Kind, std::string>> table{
      {Kind::denied, "온라인 권한과 프로젝트 신뢰를 확인해 주세요."},
      {Kind::authentication, "GitHub 로그인을 확인해 주세요."},
      {Kind::uncertain, "요청 결과를 확인 중이에요. 중복 배포하지 않고 같은 실행을 다시 찾습니다."},
      {Kind::journal, "이 프로젝트의 배포 기록을 먼저 확인해 주세요. 미해결 요청이나 저장 오류가 있을 수 있어요."},
      {Kind::releaseUnknown, "현재 서비스의 버전을 확인하지 못했어요. 상태 주소를 확인한 뒤 다시 시도해 주세요."},
      {Kind::invalid, "설정이나 배포 대상이 바뀌었어요. 새로고침한 뒤 다시 확인해 주세요."},
      {Kind::closed, unreachable},
      {Kind::notFound, unreachable},
      {Kind::unavailable, unreachable},
  };
  for (const auto& [kind, text] : table) {
    EXPECT_EQ(deploymentFailureMessage(std::make_exception_ptr(DeploymentFailure(kind))), text) << nameOf(kind);
  }
  EXPECT_EQ(deploymentFailureMessage(std::make_exception_ptr(std::runtime_error("x"))), unreachable);
  EXPECT_EQ(deploymentFailureMessage(std::make_exception_ptr(42)), unreachable);
}

TEST_F(ControllerTest, RefreshOfAnUnconnectedAppWithAnOpenRequest) {
  leavePending();
  EXPECT_EQ(controller->exportHistory(), "[]");
  // Nothing here waits on a child, so the first refresh ends before the second begins and
  // the second runs again rather than reporting the first one's result.
  std::vector<platform::SharedResult<void>> both;
  for (int i = 0; i < 2; ++i) both.push_back(platform::SharedResult<void>::start(loop.executor(), controller->refresh()));
  while (!both[0].isReady() || !both[1].isReady()) loop.poll();
  EXPECT_EQ(notifications, 4);
  EXPECT_FALSE(controller->busy());

  const auto snapshots = controller->snapshots();
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].project.name, "Shop");
  EXPECT_FALSE(snapshots[0].configuration);
  EXPECT_EQ(snapshots[0].pending.size(), 1u);
  EXPECT_EQ(snapshots[0].message, "미해결 배포 기록이 있어요. 원래 연결 설정을 복구하거나 실행 상태를 확인해 주세요.");
  EXPECT_EQ(controller->exportHistory(), "[]");
  EXPECT_EQ(gh.calls(), "");
  EXPECT_FALSE(controller->pollArmed());
}

TEST_F(ControllerTest, ExportListsEveryRecordOfEveryCatalog) {
  connectFile();
  serveCatalog();
  loop.runUntilComplete(controller->refresh());
  const auto snapshot = controller->forProject(shop);
  ASSERT_TRUE(snapshot && snapshot->catalog) << snapshot->message.value_or("");
  EXPECT_EQ(snapshot->message, std::nullopt);
  const auto expected = Json::array({
      {{"project", "Shop"}, {"repository", "acme/shop"}, {"version", "v1.0"}, {"sha", kControllerSha},
       {"environment", "production"}, {"reportedStatus", "failure"}, {"reportedRollback", true},
       {"actor", "Kim"}, {"createdAt", "2025-04-02T00:00:00.000Z"}, {"runId", 20}},
      {{"project", "Shop"}, {"repository", "acme/shop"}, {"version", "v1.0"}, {"sha", kControllerSha},
       {"environment", "production"}, {"reportedStatus", "success"}, {"reportedRollback", false},
       {"actor", "Kim"}, {"createdAt", "2025-04-01T00:00:00.000Z"}, {"runId", 10}},
  });
  EXPECT_EQ(controller->exportHistory(), expected.dump(2));
}

TEST_F(ControllerTest, RefusalsBeforeAnythingReachesGitHub) {
  connectFile();
  leavePending();
  // One open request blocks every new deployment of the app.
  EXPECT_EQ(failureOf(controller->prepare(DeploymentEnvironment::production, "", shop, {"v1.0", kControllerSha})),
            Kind::journal);
  EXPECT_FALSE(controller->busy());
  // A connection to another repository waits until the open request is settled; the same
  // repository in other letter case is the same connection.
  EXPECT_EQ(gh.calls(), "");
  const auto before = DeploymentConfigurationStore(shop).revision();
  EXPECT_EQ(failureOf(controller->connect(shop, configuration("acme/other"))), Kind::journal);
  EXPECT_EQ(DeploymentConfigurationStore(shop).revision(), before);
  EXPECT_EQ(failureOf(controller->connect(shop, DeploymentConfiguration(
                                                    {{DeploymentEnvironment::staging, "https://staging.example.com"}},
                                                    DeploymentConnection("ACME/Shop", "deploy.yml", "main")))),
            std::nullopt);
  EXPECT_NE(DeploymentConfigurationStore(shop).revision(), before);
  const auto callsAfterConnect = gh.calls();

  remoteAllowed = false;
  EXPECT_EQ(failureOf(controller->prepare(DeploymentEnvironment::production, "", shop, {"v1.0", kControllerSha})),
            Kind::denied);
  remoteAllowed = true;
  EXPECT_EQ(failureOf(controller->prepare(DeploymentEnvironment::production, "", (gh.root / "gone").string(),
                                          {"v1.0", kControllerSha})),
            Kind::denied);

  // Only the prepared deployment the controller holds can start.
  auto foreign = std::make_shared<const PreparedDeployment>(PreparedDeployment{
      entries[0], configuration(), {"v1.0", kControllerSha}, intent(), std::nullopt, {}, now});
  EXPECT_EQ(failureOf(controller->start(foreign)), Kind::invalid);
  // Nothing selected: cancelling does nothing.
  EXPECT_EQ(failureOf(controller->cancelSelected()), std::nullopt);
  EXPECT_EQ(gh.calls(), callsAfterConnect);
  EXPECT_EQ(gh.calls().find("POST"), std::string::npos);

  // After dispose every operation refuses and leaves the controller idle.
  controller->dispose();
  EXPECT_EQ(failureOf(controller->prepare(DeploymentEnvironment::production, "", shop, {"v1.0", kControllerSha})),
            Kind::denied);
  EXPECT_FALSE(controller->busy());
}

TEST_F(ControllerTest, ResumeNeedsTheExactOpenRequestAndStopObservingDropsTheResult) {
  leavePending();
  loop.runUntilComplete(controller->refresh());
  ASSERT_EQ(controller->snapshots().at(0).pending.size(), 1u);
  auto other = PendingDeployment{intent(), 5};
  EXPECT_EQ(failureOf(controller->resume(shop, other)), Kind::journal);

  // Recovering the run hangs; stopping in between leaves the selection as it was set and
  // arms no poll.
  gh.mark("GET", at({"actions", "workflows", "deploy.yml"}), "hang");
  auto resumed = platform::SharedResult<void>::start(loop.executor(), controller->resume(shop, PendingDeployment{intent(), std::nullopt}));
  while (!resumed.isReady() && gh.calls().empty()) loop.poll();
  while (!resumed.isReady() && gh.read("hanging").empty()) loop.poll();
  EXPECT_NE(gh.read("hanging"), "") << gh.calls();
  controller->stopObserving();
  while (!resumed.isReady()) loop.poll();
  loop.run();
  EXPECT_FALSE(gh.anyHanging());
  ASSERT_TRUE(controller->selected());
  EXPECT_EQ(controller->selected()->runId, std::nullopt);
  EXPECT_EQ(controller->selected()->version.label, "aaaaaaa");
  EXPECT_FALSE(controller->pollArmed());
}

TEST_F(ControllerTest, AnUncertainDispatchIsFoundByItsRequestIdAndNeverSentTwice) {
  connectFile();
  serveDispatch();
  gh.mark("POST", at({"actions", "workflows", "deploy.yml", "dispatches"}), "die");
  const auto prepared = loop.runUntilComplete(controller->prepare(
      DeploymentEnvironment::production, "첫 배포", shop, {"v1.0", kControllerSha}, false, true));
  ASSERT_TRUE(prepared);
  EXPECT_EQ(controller->prepared(), prepared);
  EXPECT_EQ(prepared->intent.requestId(), kStartRequestId);
  EXPECT_EQ(prepared->intent.workflowSha(), kControllerWorkflowSha);
  EXPECT_TRUE(prepared->changes.empty());

  // 300 seconds and one microsecond later it can no longer start; exactly 300 it can.
  now.instant += std::chrono::seconds(300) + std::chrono::microseconds(1);
  EXPECT_EQ(failureOf(controller->start(prepared)), Kind::invalid);
  now.instant -= std::chrono::microseconds(1);
  const std::string uncertain = "요청 결과를 확인 중이에요. 중복 배포하지 않고 같은 실행을 다시 찾습니다.";
  EXPECT_EQ(failureOf(controller->start(prepared)), Kind::uncertain);
  EXPECT_FALSE(controller->prepared());
  EXPECT_EQ(controller->message(), uncertain);
  ASSERT_TRUE(controller->selected());
  EXPECT_EQ(controller->selected()->runId, std::nullopt);
  EXPECT_EQ(controller->selected()->message, uncertain);
  EXPECT_EQ(controller->selected()->actor, "김하나");
  EXPECT_TRUE(controller->pollArmed());
  // Used once: starting it again is refused.
  EXPECT_EQ(failureOf(controller->start(prepared)), Kind::invalid);

  // The next poll finds the run by its title instead of dispatching again.
  const auto created = formatIsoDateTime(DateTime{prepared->intent.createdAt().instant - std::chrono::minutes(5), true});
  gh.answer("GET",
            at({"actions", "workflows", "deploy.yml", "runs"},
               {{"event", "workflow_dispatch"}, {"created", ">=" + created}, {"per_page", "100"}, {"page", "1"}}),
            Json{{"workflow_runs",
                  {{{"id", 77},
                    {"workflow_id", 11},
                    {"display_title", std::string("tarvik-deploy:") + kStartRequestId},
                    {"event", "workflow_dispatch"},
                    {"head_sha", kControllerWorkflowSha},
                    {"path", ".github/workflows/deploy.yml@refs/heads/main"},
                    {"repository", {{"full_name", "acme/shop"}}},
                    {"created_at", formatIsoDateTime(prepared->intent.createdAt())},
                    {"run_attempt", 1},
                    {"status", "queued"},
                    {"conclusion", nullptr},
                    {"actor", {{"login", "kim"}}},
                    {"html_url", "https://github.com/acme/shop/actions/runs/77"}}}}}
                .dump());
  clock.advance(std::chrono::seconds(10));
  ASSERT_TRUE(pollUntil([&] { return controller->selected() && controller->selected()->runId && !controller->busy(); }))
      << gh.calls();
  EXPECT_EQ(controller->selected()->runId, 77);
  ProjectDeploymentJournal journal(shop);
  EXPECT_EQ(loop.runUntilComplete(journal.pending()).at(0).runId, 77);
  const auto calls = gh.calls();
  const auto post = calls.find("POST ");
  ASSERT_NE(post, std::string::npos);
  EXPECT_EQ(calls.find("POST ", post + 1), std::string::npos) << calls;
}

TEST_F(ControllerTest, ADeploymentWaitsForItsReleaseThenSettlesAndStopsPolling) {
  connectFile();
  serveDispatch();
  serveFinishedRun();
  const auto prepared = loop.runUntilComplete(
      controller->prepare(DeploymentEnvironment::production, "", shop, {"v1.0", kControllerSha}, false, true));
  loop.runUntilComplete(controller->start(prepared));
  ASSERT_TRUE(controller->selected() && controller->selected()->observation) << controller->selected()->message.value_or("");
  EXPECT_EQ(controller->selected()->runId, 77);
  EXPECT_EQ(controller->selected()->message, std::nullopt);
  EXPECT_EQ(controller->selected()->observation->outcome(), DeploymentOutcome::awaitingEvidence);
  EXPECT_TRUE(controller->pollArmed());
  ProjectDeploymentJournal journal(shop);
  EXPECT_EQ(loop.runUntilComplete(journal.pending()).size(), 1u);

  served = DeploymentReleaseObservation{"acme/shop", DeploymentEnvironment::production, kStartRequestId,
                                        kControllerSha, kControllerDigest, true, {}, "https://shop.example.com"};
  loop.runUntilComplete(controller->refresh());
  ASSERT_TRUE(controller->selected()->observation);
  EXPECT_EQ(controller->selected()->observation->outcome(), DeploymentOutcome::succeeded)
      << controller->selected()->message.value_or("");
  EXPECT_TRUE(loop.runUntilComplete(journal.pending()).empty());
  EXPECT_TRUE(controller->forProject(shop)->pending.empty());
  EXPECT_EQ(controller->forProject(shop)->releases.size(), 1u);
  EXPECT_FALSE(controller->pollArmed());
}

// The controller may go while its work waits. What wakes afterwards touches nothing of it,
// its `gh` children end, and whoever awaited that work hears `closed`.

TEST_F(ControllerTest, GoesWhileTheOverviewRefreshWaitsOnAHangingGh) {
  connectFile();
  serveCatalog();
  gh.mark("GET", at({"tags"}, {{"per_page", "100"}}), "hang");
  controller->showOverview();
  // A refresh asked for while one runs joins it.
  auto joined = platform::SharedResult<void>::start(loop.executor(), controller->refresh());
  while (gh.read("hanging").empty()) loop.poll();
  for (int i = 0; i < 20; ++i) loop.poll();
  EXPECT_EQ(gh.calls(), "GET " + at({"tags"}, {{"per_page", "100"}}) + "\n");
  controller.reset();
  loop.run();
  EXPECT_FALSE(gh.anyHanging());
  EXPECT_EQ(failureOf(joined), Kind::closed);
}

TEST_F(ControllerTest, GoesWhileAnOperationWaitsOnAHangingGh) {
  leavePending();
  gh.mark("GET", at({"actions", "workflows", "deploy.yml"}), "hang");
  auto resumed = platform::SharedResult<void>::start(
      loop.executor(), controller->resume(shop, PendingDeployment{intent(), std::nullopt}));
  while (gh.read("hanging").empty()) loop.poll();
  controller.reset();
  loop.run();
  EXPECT_FALSE(gh.anyHanging());
  EXPECT_EQ(failureOf(resumed), Kind::closed);
}

TEST_F(ControllerTest, GoesWhileThePollsRefreshWaitsOnATimer) {
  leavePending();
  gh.answer("GET", at({"actions", "workflows", "deploy.yml"}),
            R"({"id": 11, "path": ".github/workflows/deploy.yml", "state": "active"})");
  gh.answer("GET",
            at({"actions", "workflows", "deploy.yml", "runs"},
               {{"event", "workflow_dispatch"}, {"created", ">=2025-04-01T08:55:00.000Z"}, {"per_page", "100"},
                {"page", "1"}}),
            R"({"workflow_runs": []})");
  loop.runUntilComplete(controller->resume(shop, PendingDeployment{intent(), std::nullopt}));
  ASSERT_TRUE(controller->pollArmed()) << gh.calls();

  // The poll's refresh reaches the trust check, which waits on a timer.
  trustDelay = std::chrono::seconds(1);
  clock.advance(std::chrono::seconds(10));
  ASSERT_TRUE(pollUntil([&] { return clock.pendingTimers() == 1; }));
  EXPECT_TRUE(controller->busy());
  controller.reset();
  clock.advance(std::chrono::seconds(1));
  loop.run();
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

// The whole road with the real health probe: the app, served over https on loopback with
// a certificate for its public name, reports the release only after a while.
TEST_F(ControllerTest, TheHealthProbeOfTheDeployedAppSettlesTheDeployment) {
  platform::SystemClock probeClock(loop.context());
  platform::LocalCertificateAuthority authority("Tarvik Controller Test Authority");
  platform::LoopbackHttpServer app(loop.executor(), platform::LoopbackHttpServerOptions{
                                                        .tls = authority.issueServerIdentity({"shop.example.com"}, {})});
  app.bind(0);
  std::optional<Json> descriptor;
  int descriptorReads = 0;
  DeploymentHealthProbe::Options options;
  options.lookup = [](std::string) -> awaitable<std::vector<std::string>> {
    co_return std::vector<std::string>{"93.184.216.34"};
  };
  options.route = [&](platform::HttpConnectTarget) { return platform::HttpConnectTarget{"127.0.0.1", app.port()}; };
  options.http = {.useSystemTrust = false, .extraCertificateAuthorities = authority.certificatePem()};
  useProbes(DeploymentHealthProbe::factory(loop.executor(), probeClock, options));
  app.start([&](platform::HttpServerRequest request) -> awaitable<platform::HttpServerResponse> {
    platform::HttpServerResponse response;
    if (request.path() != "/.well-known/tarvik-release.json" || !descriptor) {
      response.status = 404;
      co_return response;
    }
    ++descriptorReads;
    response.headers.push_back({"content-type", platform::SecretString("application/json")});
    response.body = platform::SecretString(descriptor->dump());
    co_return response;
  });

  connectFile();
  serveDispatch();
  serveFinishedRun();
  const auto prepared = loop.runUntilComplete(
      controller->prepare(DeploymentEnvironment::production, "", shop, {"v1.0", kControllerSha}, false, true));
  loop.runUntilComplete(controller->start(prepared));
  ASSERT_TRUE(controller->selected() && controller->selected()->observation);
  EXPECT_EQ(controller->selected()->observation->outcome(), DeploymentOutcome::awaitingEvidence);

  descriptor = Json{{"contract", "tarvik-deployment-v1"}, {"repository", "acme/shop"},
                    {"environment", "production"},        {"healthy", true},
                    {"source_sha", kControllerSha},       {"artifact_digest", kControllerDigest},
                    {"request_id", kStartRequestId}};
  loop.runUntilComplete(controller->refresh());
  ASSERT_TRUE(controller->selected()->observation);
  EXPECT_EQ(controller->selected()->observation->outcome(), DeploymentOutcome::succeeded)
      << controller->selected()->message.value_or("");
  EXPECT_GT(descriptorReads, 0);
  ProjectDeploymentJournal journal(shop);
  EXPECT_TRUE(loop.runUntilComplete(journal.pending()).empty());
  controller->dispose();
  app.close();
  loop.runUntilComplete(app.drained());
}

}  // namespace
}  // namespace tarvik
