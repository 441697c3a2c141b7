#include "app/projects/views/deployment_progress.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/layout/step_item.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/projects/views/deployment_confirmation.hpp"
#include "app/projects/views/deployment_connection_dialog.hpp"
#include "app/projects/views/deployment_draft.hpp"
#include "app/projects/views/deployment_page.hpp"
#include "app/projects/views/project_deployment_panel.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

namespace tarvik::deployment_progress_test {
namespace {

using engine::find::byKey;
using namespace std::chrono_literals;

const std::string kSha = std::string(40, 'a');
const std::string kOldSha = std::string(40, 'b');
const std::string kDigest = "sha256:" + std::string(64, 'c');
const std::string kOldDigest = "sha256:" + std::string(64, 'd');

DateTime at(std::chrono::microseconds offset = {}) {
  return DateTime{Microseconds{std::chrono::seconds(1773057600)} + offset, true};
}

engine::Key key(const std::string& k) { return engine::ValueKey(k); }

TEST(DeploymentDuration, MinutesAndPaddedSeconds) {
  const std::vector<std::pair<std::chrono::microseconds, std::string>> cases{
      {7s, "0:07"}, {59s, "0:59"}, {65s, "1:05"}, {185s, "3:05"}, {4500s, "75:00"}, {-3s, "0:00"}, {1999ms, "0:01"}};
  for (const auto& [span, text] : cases) EXPECT_EQ(deploymentDuration(span), text) << span.count();
}

DeploymentIntent intentOf(DeploymentEnvironment environment, bool withPrevious) {
  DeploymentIntentFields f{.requestId = "req_0123456789abcdefghijkl",
                           .connection = DeploymentConnection("acme/shop", "deploy.yml", "main"),
                           .environment = environment,
                           .sourceSha = kSha,
                           .workflowSha = kSha,
                           .createdAt = at(-65s),
                           .operation = DeploymentOperation::deploy,
                           .sourceArtifactDigest = std::nullopt,
                           .expectedActiveSha = std::nullopt,
                           .expectedActiveDigest = std::nullopt,
                           .note = "결제 화면 수정",
                           .automaticRollback = true,
                           .firstDeployment = false};
  if (withPrevious) {
    f.expectedActiveSha = kOldSha;
    f.expectedActiveDigest = kOldDigest;
  }
  return DeploymentIntent(f);
}

DeploymentPhaseObservation phaseOf(DeploymentPhase phase, std::string status, std::optional<std::string> conclusion,
                                   std::chrono::seconds took = 7s) {
  DeploymentPhaseObservation p;
  p.phase = phase;
  p.status = std::move(status);
  p.conclusion = std::move(conclusion);
  p.startedAt = at(-60s);
  if (p.status == "completed") p.completedAt = at(-60s + took);
  return p;
}

/// A completed run: "success" proves a deployment, "rolled back" a verified rollback,
/// "failure" a plain failure.
DeploymentObservation observed(const DeploymentIntent& intent, const std::string& how) {
  DeploymentRun run;
  run.id = 42;
  run.status = "completed";
  run.actorLogin = "octo";
  run.htmlUrl = "https://github.com/acme/shop/actions/runs/42";
  DeploymentObservation o{.intent = intent, .run = run, .phases = {}, .receipt = {}, .release = {}, .observedAt = at()};
  for (auto phase : {DeploymentPhase::build, DeploymentPhase::check, DeploymentPhase::upload}) {
    o.phases[phase] = phaseOf(phase, "completed", "success");
  }
  const bool success = how == "success";
  o.run.conclusion = success ? "success" : "failure";
  o.phases[DeploymentPhase::switchTraffic] = phaseOf(DeploymentPhase::switchTraffic, "completed", "success", 60s);
  o.phases[DeploymentPhase::health] =
      phaseOf(DeploymentPhase::health, "completed", success ? "success" : "failure");
  if (how == "rolled back") o.phases[DeploymentPhase::rollback] = phaseOf(DeploymentPhase::rollback, "completed", "success");
  if (how != "failure") {
    o.receipt = DeploymentReceipt{.artifactDigest = kDigest,
                                  .activeRevision = success ? kSha : kOldSha,
                                  .activeDigest = success ? kDigest : kOldDigest,
                                  .healthPassed = success,
                                  .rollbackVerified = !success};
    o.release = DeploymentReleaseObservation{.repository = "acme/shop",
                                             .environment = intent.environment(),
                                             .requestId = intent.requestId(),
                                             .sourceSha = success ? kSha : kOldSha,
                                             .artifactDigest = success ? kDigest : kOldDigest,
                                             .healthy = true,
                                             .observedAt = at(-2s),
                                             .applicationUrl = "https://shop.example.com/app"};
  }
  return o;
}

ProjectEntry entryOf(std::string path) {
  ProjectEntry e;
  e.path = std::move(path);
  e.name = "Shop";
  return e;
}

class FakeSource final : public engine::ChangeNotifier, public DeploymentProgressSource {
 public:
  engine::Listenable* listenable() override { return this; }
  std::shared_ptr<const SelectedDeployment> selected() const override { return selected_; }
  std::optional<ProjectDeploymentSnapshot> forProject(const std::string&) const override { return snapshot; }
  std::vector<ProjectDeploymentSnapshot> snapshots() const override {
    return snapshot ? std::vector<ProjectDeploymentSnapshot>{*snapshot} : std::vector<ProjectDeploymentSnapshot>{};
  }
  bool busy() const override { return busy_; }
  awaitable<void> refresh() override {
    ++refreshes;
    co_return;
  }
  awaitable<void> cancelSelected() override {
    ++cancels;
    co_return;
  }
  void showOverview() override { ++overviews; }
  awaitable<std::shared_ptr<const PreparedDeployment>> prepare(DeploymentEnvironment environment, std::string note,
                                                               std::string path, DeploymentVersion version,
                                                               bool automaticRollback, bool firstDeployment,
                                                               DeploymentOperation operation,
                                                               std::optional<std::string> digest) override {
    prepares.push_back({version, operation, digest, automaticRollback});
    DeploymentIntentFields f = selected_->intent.fields();
    f.environment = environment;
    f.note = note;
    f.operation = operation;
    f.sourceArtifactDigest = digest;
    f.automaticRollback = automaticRollback;
    f.firstDeployment = firstDeployment;
    f.requestId = "req_again_" + std::to_string(++requests) + "_0123456789abcdef";
    prepared_ = std::make_shared<const PreparedDeployment>(PreparedDeployment{
        .project = entryOf(path),
        .configuration = DeploymentConfiguration::bare(DeploymentConnection("acme/shop", "deploy.yml", "main")),
        .version = version,
        .intent = DeploymentIntent(f),
        .release = std::nullopt,
        .changes = {},
        .preparedAt = at()});
    co_return prepared_;
  }
  std::shared_ptr<const PreparedDeployment> prepared() const override { return prepared_; }
  awaitable<void> connect(std::string path, DeploymentConfiguration configuration) override {
    connections.emplace_back(path, configuration.toJson().dump());
    if (connectFails) throw DeploymentFailure(DeploymentFailureKind::denied);
    co_return;
  }
  std::vector<std::pair<std::string, std::string>> connections;
  bool connectFails = false;
  const std::optional<std::string>& message() const override { return pageMessage; }
  awaitable<void> resume(std::string path, PendingDeployment request) override {
    resumed.emplace_back(path, request.runId);
    co_return;
  }
  awaitable<void> openHistory(std::string path, DeploymentHistoryRecord record) override {
    openedHistory.emplace_back(path, record.deploymentId);
    if (openFails) throw DeploymentFailure(DeploymentFailureKind::notFound);
    co_return;
  }
  std::string exportHistory() const override { return "[]"; }
  std::optional<std::string> pageMessage;
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> resumed;
  std::vector<std::pair<std::string, std::int64_t>> openedHistory;
  bool openFails = false;
  void discardPrepared() override {
    ++discards;
    prepared_.reset();
  }
  awaitable<void> start(std::shared_ptr<const PreparedDeployment> prepared) override {
    ++starts;
    started.push_back(prepared);
    if (startFails) throw DeploymentFailure(DeploymentFailureKind::invalid);
    if (selectOnStart) {
      selected_ = std::make_shared<const SelectedDeployment>(SelectedDeployment{.projectPath = prepared->project.path,
                                                                                .intent = prepared->intent,
                                                                                .version = prepared->version,
                                                                                .actor = std::nullopt,
                                                                                .runId = std::nullopt,
                                                                                .observation = std::nullopt,
                                                                                .message = std::nullopt});
      notifyListeners();
    }
    co_return;
  }
  void poke() { notifyListeners(); }
  void set(SelectedDeployment s, bool busy = false) {
    selected_ = std::make_shared<const SelectedDeployment>(std::move(s));
    busy_ = busy;
    notifyListeners();
  }

  struct Prepared {
    DeploymentVersion version;
    DeploymentOperation operation;
    std::optional<std::string> digest;
    bool automaticRollback = true;
  };
  std::vector<std::shared_ptr<const PreparedDeployment>> started;
  bool startFails = false;
  bool selectOnStart = false;
  int discards = 0;
  int requests = 0;
  std::optional<ProjectDeploymentSnapshot> snapshot;
  std::vector<Prepared> prepares;
  int refreshes = 0;
  int cancels = 0;
  int overviews = 0;
  int starts = 0;

 private:
  std::shared_ptr<const SelectedDeployment> selected_;
  std::shared_ptr<const PreparedDeployment> prepared_;
  bool busy_ = false;
};

SelectedDeployment selectionOf(DeploymentIntent intent, std::optional<DeploymentObservation> observation,
                               std::optional<std::int64_t> runId = 42, std::optional<std::string> actor = "kim") {
  return SelectedDeployment{.projectPath = "/p/shop",
                            .intent = std::move(intent),
                            .version = DeploymentVersion{.label = "v1.5.0", .sha = kSha},
                            .actor = std::move(actor),
                            .runId = runId,
                            .observation = std::move(observation),
                            .message = std::nullopt};
}

ProjectDeploymentSnapshot shopWithHistory() {
  ProjectDeploymentSnapshot s;
  s.project.name = "Shop";
  s.project.path = "/p/shop";
  DeploymentHistoryRecord old;
  old.deploymentId = 9;
  old.sha = kOldSha;
  old.state = "success";
  old.actor = "lee";
  old.createdAt = at(-50h);
  old.payload = {{"artifact_digest", kOldDigest}};
  s.catalog = DeploymentCatalogSnapshot{.versions = {DeploymentVersion{.label = "v1.4.0", .sha = kOldSha}},
                                        .history = {old}};
  return s;
}

struct ProgressHarness {
  explicit ProgressHarness(engine::Size size) : t(size), size(size) {
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
  }
  void show() {
    t.pumpWidget(views::look_test::lookRoot(
        DeploymentProgress({.source = &source,
                            .projects = [] { return std::vector<ProjectEntry>{entryOf("/p/shop")}; },
                            .openUrl = [this](std::string url) -> awaitable<bool> {
                              opened.push_back(url);
                              co_return openWorks;
                            },
                            .confirmProduction = [this](std::shared_ptr<const PreparedDeployment>) -> awaitable<void> {
                              ++confirmations;
                              co_return;
                            },
                            .now = [] { return at(); }}),
        1.0, size));
    t.pump();
  }
  void settle() {
    for (int i = 0; i < 4; ++i) t.pump(16ms);
  }
  bool enabled(const std::string& k) { return static_cast<bool>(t.widget<views::TarvikButton>(byKey(key(k))).props.onPressed); }
  const kit::StepItem& step(const char* phase) {
    return t.widget<kit::StepItem>(byKey(key(std::string("deployment.progress.step.") + phase)));
  }
  bool shows(const std::string& text) { return t.exists(engine::find::text(text)); }

  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester t;
  engine::Size size;
  FakeSource source;
  std::vector<std::string> opened;
  bool openWorks = true;
  int confirmations = 0;
};

TEST(DeploymentProgressView, WaitingForTheRunNumber) {
  ProgressHarness h({720, 900});
  h.show();
  EXPECT_FALSE(h.t.exists(byKey(key("deployment.progress"))));
  h.source.set(selectionOf(intentOf(DeploymentEnvironment::staging, false), std::nullopt, std::nullopt));
  h.t.pump();
  EXPECT_TRUE(h.shows("스테이징에 배포하는 중"));
  EXPECT_TRUE(h.shows("진행 중"));
  EXPECT_TRUE(h.shows("요청의 실행 번호를 다시 찾는 중입니다."));
  EXPECT_TRUE(h.shows("확인된 이전 버전 없음"));
  EXPECT_FALSE(h.shows("확인"));  // staging: no confirming actor row
  for (const char* phase : {"build", "check", "upload", "switchTraffic"}) {
    EXPECT_EQ(h.step(phase).props.status, CoreStepStatus::todo);
    EXPECT_EQ(h.step(phase).props.note, std::optional<std::string>("대기"));
  }
  EXPECT_FALSE(h.enabled("deployment.cancel"));
  // Narrow: the panels follow one another.
  EXPECT_LT(h.t.getRect(byKey(key("deployment.progress.phases"))).bottom,
            h.t.getRect(byKey(key("deployment.progress.metadata"))).top);
  views::look_test::expectLookGolden(h.t, "deployment_progress_waiting_narrow", 1.0);
  h.t.tap(byKey(key("deployment.back")));
  EXPECT_EQ(h.source.overviews, 1);
}

TEST(DeploymentProgressView, ARolledBackRunCanBeDeployedAgainAndAPlainFailureCannot) {
  ProgressHarness h({1100, 820});
  h.source.snapshot = shopWithHistory();
  h.show();
  const auto intent = intentOf(DeploymentEnvironment::staging, true);
  h.source.set(selectionOf(intent, observed(intent, "rolled back")));
  h.t.pump();
  EXPECT_TRUE(h.shows("배포 실패"));
  EXPECT_TRUE(h.shows("자동 롤백됨"));
  EXPECT_TRUE(h.shows("v1.4.0로 복원했고, 이전 아티팩트의 정상 응답을 확인했어요."));
  // The failed health check shows on the traffic step.
  EXPECT_EQ(h.step("switchTraffic").props.status, CoreStepStatus::failed);
  EXPECT_EQ(h.step("switchTraffic").props.note, std::optional<std::string>("상태 검사"));
  EXPECT_EQ(h.step("build").props.note, std::optional<std::string>("0:07"));
  EXPECT_TRUE(h.shows("v1.5.0 · 1:05"));  // the run took 65 s
  // Wide: the metadata stands beside the phases.
  EXPECT_DOUBLE_EQ(h.t.getRect(byKey(key("deployment.progress.phases"))).top,
                   h.t.getRect(byKey(key("deployment.progress.metadata"))).top);
  views::look_test::expectLookGolden(h.t, "deployment_progress_rolled_back_wide", 1.0);
  ASSERT_TRUE(h.enabled("deployment.retry"));
  h.t.tap(byKey(key("deployment.retry")));
  h.settle();
  ASSERT_EQ(h.source.prepares.size(), 1u);
  EXPECT_EQ(h.source.prepares[0].operation, DeploymentOperation::deploy);
  EXPECT_EQ(h.source.starts, 1);  // staging starts at once

  h.source.set(selectionOf(intent, observed(intent, "failure")));
  h.t.pump();
  EXPECT_TRUE(h.shows("배포 실행이 완료되지 못했어요."));
  EXPECT_FALSE(h.enabled("deployment.retry"));
}

TEST(DeploymentProgressView, ASucceededProductionRunRollsBackThroughTheConfirmation) {
  ProgressHarness h({1100, 820});
  h.source.snapshot = shopWithHistory();
  h.show();
  const auto intent = intentOf(DeploymentEnvironment::production, true);
  h.source.set(selectionOf(intent, observed(intent, "success")));
  h.t.pump();
  EXPECT_TRUE(h.shows("배포 완료"));
  EXPECT_TRUE(h.shows("kim"));  // the confirming actor of a production deployment
  EXPECT_TRUE(h.shows("shop.example.com의 현재 소스·아티팩트와 정상 응답을 확인했어요. v1.4.0로 되돌릴 수 있어요."));
  views::look_test::expectLookGolden(h.t, "deployment_progress_succeeded_wide", 1.0);
  ASSERT_TRUE(h.enabled("deployment.rollback"));
  h.t.tap(byKey(key("deployment.rollback")));
  h.settle();
  ASSERT_EQ(h.source.prepares.size(), 1u);
  EXPECT_EQ(h.source.prepares[0].operation, DeploymentOperation::rollback);
  EXPECT_EQ(h.source.prepares[0].version, (DeploymentVersion{.label = "v1.4.0", .sha = kOldSha}));
  EXPECT_EQ(h.source.prepares[0].digest, std::optional<std::string>(kOldDigest));
  EXPECT_EQ(h.confirmations, 1);
  EXPECT_EQ(h.source.starts, 0);

  // An address the desktop cannot open shows the general failure text.
  h.openWorks = false;
  h.t.tap(byKey(key("deployment.open")));
  h.settle();
  EXPECT_EQ(h.opened, std::vector<std::string>{"https://shop.example.com/app"});
  EXPECT_TRUE(h.shows("배포 상태를 확인하지 못했어요. 연결과 접근 권한을 확인하고 다시 시도해 주세요."));

  // A first deployment has nothing to roll back to.
  h.source.snapshot.reset();
  const auto first = intentOf(DeploymentEnvironment::production, false);
  h.source.set(selectionOf(first, observed(first, "success")));
  h.t.pump();
  EXPECT_TRUE(h.shows("확인된 이전 버전 없음"));
  EXPECT_FALSE(h.enabled("deployment.rollback"));
}

/// The run half way: built, checking, nothing further reported yet.
DeploymentObservation runningOf(const DeploymentIntent& intent) {
  auto o = observed(intent, "failure");
  o.run.status = "in_progress";
  o.run.conclusion.reset();
  o.phases.erase(DeploymentPhase::upload);
  o.phases.erase(DeploymentPhase::switchTraffic);
  o.phases.erase(DeploymentPhase::health);
  o.phases[DeploymentPhase::check] = phaseOf(DeploymentPhase::check, "in_progress", std::nullopt);
  return o;
}

/// Cancelled while uploading.
DeploymentObservation cancelledOf(const DeploymentIntent& intent) {
  auto o = observed(intent, "failure");
  o.run.conclusion = "cancelled";
  o.phases.erase(DeploymentPhase::switchTraffic);
  o.phases.erase(DeploymentPhase::health);
  o.phases[DeploymentPhase::upload] = phaseOf(DeploymentPhase::upload, "completed", "cancelled", 12s);
  return o;
}

/// A successful run whose release descriptor was read too long ago to prove it.
DeploymentObservation awaitingOf(const DeploymentIntent& intent) {
  auto o = observed(intent, "success");
  o.release->observedAt = at(-40s);
  return o;
}

// Every state of the view on both sides of 900 wide; the waiting (narrow), rolled-back and
// succeeded (wide) looks are in the behaviour tests above.
TEST(DeploymentProgressView, EachStateStacksBelow900AndStandsBesideFrom900) {
  struct Case {
    std::string name;
    DeploymentEnvironment environment;
    std::function<std::optional<DeploymentObservation>(const DeploymentIntent&)> observe;
    std::string headline;
    std::vector<engine::Size> sizes;
  };
  const engine::Size narrow{720, 900};
  const engine::Size wide{1100, 820};
  const std::vector<Case> cases{
      {"waiting", DeploymentEnvironment::staging, [](const DeploymentIntent&) { return std::nullopt; },
       "스테이징에 배포하는 중", {wide}},
      {"running", DeploymentEnvironment::staging, runningOf, "스테이징에 배포하는 중", {narrow, wide}},
      {"succeeded", DeploymentEnvironment::production, [](const DeploymentIntent& i) { return observed(i, "success"); },
       "배포 완료", {narrow}},
      {"rolled_back", DeploymentEnvironment::staging,
       [](const DeploymentIntent& i) { return observed(i, "rolled back"); }, "배포 실패", {narrow}},
      {"failed", DeploymentEnvironment::staging, [](const DeploymentIntent& i) { return observed(i, "failure"); },
       "배포 실패", {narrow, wide}},
      {"cancelled", DeploymentEnvironment::staging, cancelledOf, "배포 실행이 취소됐어요", {narrow, wide}},
      {"awaiting", DeploymentEnvironment::production, awaitingOf, "서비스 반영을 확인하는 중", {narrow, wide}},
  };
  for (const auto& c : cases) {
    for (const auto size : c.sizes) {
      const bool isWide = size.width >= 900;
      SCOPED_TRACE(c.name + (isWide ? " wide" : " narrow"));
      ProgressHarness h(size);
      h.source.snapshot = shopWithHistory();
      h.show();
      const auto intent = intentOf(c.environment, true);
      h.source.set(selectionOf(intent, c.observe(intent), c.name == "waiting" ? std::nullopt : std::optional<std::int64_t>(42)));
      h.t.pump();
      EXPECT_TRUE(h.shows(c.headline));
      const auto phases = h.t.getRect(byKey(key("deployment.progress.phases")));
      const auto metadata = h.t.getRect(byKey(key("deployment.progress.metadata")));
      if (isWide) {
        EXPECT_DOUBLE_EQ(phases.top, metadata.top);
        EXPECT_LT(phases.right, metadata.left);
        // The row fills the window: the footer sits at its bottom margin.
        EXPECT_NEAR(h.t.getRect(byKey(key("deployment.back"))).bottom, size.height - 28, 1);
      } else {
        EXPECT_LT(phases.bottom, metadata.top);
      }
      views::look_test::expectLookGolden(h.t, "deployment_progress_" + c.name + (isWide ? "_wide" : "_narrow"), 1.0);
    }
  }
}

TEST(DeploymentProgressView, SideBySideARunTallerThanTheWindowScrollsWithItsWholeTrace) {
  ProgressHarness h({1100, 480});
  h.source.snapshot = shopWithHistory();
  h.show();
  const auto intent = intentOf(DeploymentEnvironment::staging, true);
  h.source.set(selectionOf(intent, observed(intent, "rolled back")));
  h.t.pump();
  const auto trace = h.t.getRect(byKey(key("deployment.progress.trace")));
  EXPECT_GE(trace.bottom, h.t.getRect(engine::find::text("[rollback] completed · success · 0:07")).bottom);
  EXPECT_GT(h.t.getRect(byKey(key("deployment.back"))).top, trace.bottom);
  EXPECT_GT(trace.bottom, 480);  // below the fold, reached by scrolling
}

}  // namespace
}  // namespace tarvik::deployment_progress_test

namespace tarvik::deployment_progress_test {
namespace {

/// The production confirmation over a window page.
struct ConfirmationHarness {
  ConfirmationHarness() {
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    const kit::ThemeData& theme = views::TarvikTheme::dark();
    t.pumpWidget(kit::KuvoApp({.home = engine::ColoredBox({.key = key("page"),
                                                           .color = kit::CoreColorToToolkit::toValue(
                                                               theme.colorScheme().surface()),
                                                           .child = engine::SizedBox({})}),
                               .theme = theme,
                               .darkTheme = theme,
                               .themeMode = CoreThemeMode::dark}));
    t.pump();
    source.snapshot = shopWithHistory();
    const auto intent = intentOf(DeploymentEnvironment::production, true);
    source.set(selectionOf(intent, std::nullopt));
  }
  /// Prepares as the new-deployment dialog would and opens the confirmation.
  void open(bool withRelease, std::vector<std::string> changes = {}) {
    std::shared_ptr<const PreparedDeployment> prepared;
    boost::asio::co_spawn(
        t.loop().context(),
        source.prepare(DeploymentEnvironment::production, "메모", "/p/shop", {.label = "v1.5.0", .sha = kSha},
                       withRelease, !withRelease, DeploymentOperation::deploy, std::nullopt),
        [&](std::exception_ptr, std::shared_ptr<const PreparedDeployment> p) { prepared = p; });
    t.runAsync([&] { return prepared != nullptr; });
    auto copy = std::make_shared<PreparedDeployment>(*prepared);
    copy->configuration = DeploymentConfiguration({{DeploymentEnvironment::production, "https://shop.example.com"}},
                                                  DeploymentConnection("acme/shop", "deploy.yml", "main"));
    copy->changes = std::move(changes);
    if (withRelease) {
      copy->release = DeploymentReleaseObservation{.repository = "acme/shop",
                                                   .environment = DeploymentEnvironment::production,
                                                   .requestId = "req_earlier_0123456789abcdef",
                                                   .sourceSha = kOldSha,
                                                   .artifactDigest = kOldDigest,
                                                   .healthy = true,
                                                   .observedAt = at(),
                                                   .applicationUrl = "https://shop.example.com"};
    }
    first = copy;
    source.prepares.clear();
    boost::asio::co_spawn(t.loop().context(), showDeploymentConfirmation(t.element(byKey(key("page"))), source, first,
                                                                          [this] { ++shownRuns; }),
                          [this](std::exception_ptr) { closed = true; });
    t.pumpAndSettle();
  }
  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester t{{760, 620}};
  FakeSource source;
  std::shared_ptr<const PreparedDeployment> first;
  int shownRuns = 0;
  bool closed = false;
};

TEST(DeploymentConfirmationDialog, UntickingTheRollbackPreparesANewRequestBeforeItStarts) {
  ConfirmationHarness h;
  h.open(true, {"lib/pay.dart", "pubspec.yaml"});
  EXPECT_TRUE(h.t.exists(engine::find::text("운영에 v1.5.0을 배포할까요?")));
  EXPECT_TRUE(h.t.exists(engine::find::text("손님이 쓰는 shop.example.com에 바로 반영돼요.")));
  EXPECT_TRUE(h.t.exists(engine::find::text("· lib/pay.dart")));
  views::look_test::expectLookGolden(h.t, "deployment_confirmation_wide", 1.0);
  h.t.tap(byKey(key("deployment.production.rollback")));
  h.t.pump();
  h.t.tap(byKey(key("deployment.production.start")));
  h.t.runAsync([&] { return h.closed; });
  ASSERT_EQ(h.source.prepares.size(), 1u);
  EXPECT_FALSE(h.source.prepares[0].automaticRollback);
  ASSERT_EQ(h.source.started.size(), 1u);
  EXPECT_NE(h.source.started[0]->intent.requestId(), h.first->intent.requestId());
  EXPECT_EQ(h.shownRuns, 1);
}

TEST(DeploymentConfirmationDialog, AFirstDeploymentCannotRollBackAndAFailureStaysInTheDialog) {
  ConfirmationHarness h;
  h.open(false);
  EXPECT_TRUE(h.t.exists(engine::find::text("선택한 커밋 aaaaaaa을 배포합니다.")));
  EXPECT_FALSE(h.t.widget<kit::Checkbox>(byKey(key("deployment.production.rollback"))).props.enabled.value_or(true));
  h.source.startFails = true;
  h.t.tap(byKey(key("deployment.production.start")));
  h.t.runAsync([&] { return !h.source.started.empty(); });
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.closed);
  EXPECT_TRUE(h.t.exists(engine::find::text("설정이나 배포 대상이 바뀌었어요. 새로고침한 뒤 다시 확인해 주세요.")));
  EXPECT_TRUE(h.source.prepares.empty());  // the same request, not a new one
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::escape);
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.closed);
  EXPECT_EQ(h.source.prepared(), nullptr);
  EXPECT_EQ(h.shownRuns, 0);
}

}  // namespace
}  // namespace tarvik::deployment_progress_test

namespace tarvik::deployment_progress_test {
namespace {

TEST(DeploymentConnectionForm, TrimmedFieldsAndTheAddressesGiven) {
  const std::string invalid = "설정이나 배포 대상이 바뀌었어요. 새로고침한 뒤 다시 확인해 주세요.";
  const std::string general = "배포 상태를 확인하지 못했어요. 연결과 접근 권한을 확인하고 다시 시도해 주세요.";
  auto outcome = [](std::string repository, std::array<std::string, 3> addresses) -> std::string {
    try {
      const auto c = deploymentConfigurationFromForm(repository, " tarvik-deploy.yml ", "main", addresses);
      return c.toJson().dump();
    } catch (...) {
      return deploymentFailureMessage(std::current_exception());
    }
  };
  const auto onlyProduction = outcome("acme/shop ", {"", " ", "  https://shop.example.com  "});
  EXPECT_NE(onlyProduction.find("\"https://shop.example.com\""), std::string::npos) << onlyProduction;
  EXPECT_EQ(outcome("acme/shop", {"", "", ""}), invalid);
  EXPECT_EQ(outcome("acme/shop", {"http://dev.example.com", "", ""}), invalid);
  EXPECT_EQ(outcome("not a repository", {"", "", "https://shop.example.com"}), invalid);
  EXPECT_EQ(outcome("acme/shop", {"", "", "https://shop example.com"}), general);
}

TEST(DeploymentConnectionDialogView, FilledFromTheAppAndSavedThroughTheController) {
  ConfirmationHarness h;
  auto shop = shopWithHistory();
  shop.configuration = DeploymentConfiguration({{DeploymentEnvironment::staging, "https://staging.shop.example.com"}},
                                               DeploymentConnection("acme/shop", "release.yml", "main"));
  h.source.snapshot = shop;
  auto missing = entryOf("/p/gone");
  missing.missing = true;
  bool closed = false;
  boost::asio::co_spawn(h.t.loop().context(),
                        showDeploymentConnection(h.t.element(byKey(key("page"))), h.source,
                                                 {missing, entryOf("/p/shop")}),
                        [&](std::exception_ptr) { closed = true; });
  h.t.pumpAndSettle();
  auto& state = h.t.state<DeploymentConnectionDialogState>(engine::find::byType<DeploymentConnectionDialog>());
  EXPECT_EQ(state.chosen(), std::optional<std::string>("/p/shop"));  // the missing folder is passed over
  EXPECT_EQ(state.workflowFile(), "release.yml");
  EXPECT_EQ(state.addresses()[1], "https://staging.shop.example.com");
  views::look_test::expectLookGolden(h.t, "deployment_connection_dialog_wide", 1.0);

  h.source.connectFails = true;
  state.setAddress(DeploymentEnvironment::production, " https://shop.example.com ");
  h.t.tap(byKey(key("deployment.connection.save")));
  h.t.runAsync([&] { return !h.source.connections.empty(); });
  h.t.pumpAndSettle();
  EXPECT_FALSE(closed);
  EXPECT_TRUE(h.t.exists(byKey(key("deployment.connection"))));
  EXPECT_FALSE(state.saving());
  ASSERT_TRUE(state.error().has_value());

  h.source.connectFails = false;
  h.t.tap(byKey(key("deployment.connection.save")));
  h.t.runAsync([&] { return closed; });
  ASSERT_EQ(h.source.connections.size(), 2u);
  EXPECT_EQ(h.source.connections[1].first, "/p/shop");
  EXPECT_NE(h.source.connections[1].second.find("https://shop.example.com"), std::string::npos);
}

}  // namespace
}  // namespace tarvik::deployment_progress_test

namespace tarvik::deployment_progress_test {
namespace {

/// A connected app with staging and production addresses, live on staging.
ProjectDeploymentSnapshot connectedShop(bool stagingLive) {
  auto shop = shopWithHistory();
  shop.configuration = DeploymentConfiguration({{DeploymentEnvironment::staging, "https://staging.shop.example.com"},
                                                {DeploymentEnvironment::production, "https://shop.example.com"}},
                                               DeploymentConnection("acme/shop", "deploy.yml", "main"));
  shop.catalog->versions.insert(shop.catalog->versions.begin(), DeploymentVersion{.label = "v1.5.0", .sha = kSha});
  shop.catalog->history.front().environment = DeploymentEnvironment::production;
  if (stagingLive) {
    shop.releases[DeploymentEnvironment::staging] = DeploymentReleaseObservation{
        .repository = "acme/shop",
        .environment = DeploymentEnvironment::staging,
        .requestId = "req_staging_0123456789abcdef",
        .sourceSha = kOldSha,
        .artifactDigest = kOldDigest,
        .healthy = true,
        .observedAt = at(),
        .applicationUrl = "https://staging.shop.example.com"};
  }
  return shop;
}

struct DraftHarness : ConfirmationHarness {
  void openDraft() {
    boost::asio::co_spawn(t.loop().context(),
                          showDeploymentDraft(t.element(byKey(key("page"))), source, {entryOf("/p/shop")},
                                              std::nullopt, [this] { ++shownRuns; }),
                          [this](std::exception_ptr) { draftClosed = true; });
    t.pumpAndSettle();
  }
  DeploymentDraftState& draft() { return t.state<DeploymentDraftState>(engine::find::byType<DeploymentDraft>()); }
  bool optionEnabled(const char* environment) {
    return t.widget<kit::Button>(byKey(key(std::string("deployment.draft.environment.") + environment))).enabled();
  }
  bool draftClosed = false;
};

TEST(DeploymentDraftDialog, WithoutLoadedVersionsOnlyTheWayToTheConnection) {
  DraftHarness h;
  h.source.snapshot.reset();
  h.openDraft();
  EXPECT_TRUE(h.t.exists(engine::find::text("연결된 앱의 버전 목록을 먼저 불러와 주세요.")));
  EXPECT_FALSE(h.t.exists(byKey(key("deployment.draft.start"))));
  h.t.tap(byKey(key("deployment.draft.connect")));
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.draftClosed);
  EXPECT_TRUE(h.t.exists(byKey(key("deployment.connection"))));
}

TEST(DeploymentDraftDialog, StagingStartsAtOnceAndProductionGoesOnToTheConfirmation) {
  DraftHarness h;
  h.source.snapshot = connectedShop(true);
  h.source.selectOnStart = true;
  h.openDraft();
  EXPECT_EQ(h.draft().chosenApp(), std::optional<std::string>("/p/shop"));
  EXPECT_EQ(h.draft().chosenVersion(), std::optional<std::string>("v1.5.0"));
  EXPECT_EQ(h.draft().environment(), DeploymentEnvironment::production);
  EXPECT_FALSE(h.optionEnabled("development"));  // no development address
  EXPECT_TRUE(h.optionEnabled("staging"));
  h.t.tap(byKey(key("deployment.draft.environment.staging")));
  h.t.pump();
  EXPECT_TRUE(h.t.exists(engine::find::text("v1.4.0 → v1.5.0에서 바뀌는 것")));
  // From 620 wide the two selects, the environment options and the buttons stand side by side.
  EXPECT_DOUBLE_EQ(h.t.getRect(byKey(key("deployment.draft.app"))).top,
                   h.t.getRect(byKey(key("deployment.draft.version"))).top);
  EXPECT_DOUBLE_EQ(h.t.getRect(byKey(key("deployment.draft.environment.staging"))).top,
                   h.t.getRect(byKey(key("deployment.draft.environment.production"))).top);
  EXPECT_DOUBLE_EQ(h.t.getRect(byKey(key("deployment.draft.cancel"))).top,
                   h.t.getRect(byKey(key("deployment.draft.start"))).top);
  views::look_test::expectLookGolden(h.t, "deployment_draft_wide", 1.0);
  h.t.tap(byKey(key("deployment.draft.start")));
  h.t.runAsync([&] { return h.draftClosed; });
  ASSERT_EQ(h.source.started.size(), 1u);
  EXPECT_EQ(h.source.started[0]->intent.environment(), DeploymentEnvironment::staging);
  EXPECT_EQ(h.shownRuns, 1);

  // Production: the prepared deployment goes to the confirmation; nothing starts yet.
  h.draftClosed = false;
  h.openDraft();
  h.t.tap(byKey(key("deployment.draft.start")));
  h.t.runAsync([&] { return h.draftClosed; });
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.t.exists(byKey(key("deployment.production.confirm"))));
  EXPECT_EQ(h.source.started.size(), 1u);
}

TEST(DeploymentDraftDialog, AFirstDeploymentPreparesWithoutAutomaticRollback) {
  DraftHarness h;
  h.source.snapshot = connectedShop(false);
  h.source.selectOnStart = true;
  h.openDraft();
  h.t.tap(byKey(key("deployment.draft.environment.staging")));
  h.t.pump();
  ASSERT_TRUE(h.t.exists(byKey(key("deployment.draft.first"))));
  h.draft().setFirstDeployment(true);
  h.source.prepares.clear();
  h.t.tap(byKey(key("deployment.draft.start")));
  h.t.runAsync([&] { return h.draftClosed; });
  ASSERT_EQ(h.source.prepares.size(), 1u);
  EXPECT_FALSE(h.source.prepares[0].automaticRollback);
}

TEST(DeploymentDraftDialog, NarrowerThan620TheChoicesAndButtonsStack) {
  DraftHarness h;
  h.t.host().setSize({560, 760}, 1.0);
  h.t.pump();
  h.source.snapshot = connectedShop(true);
  h.openDraft();
  h.t.tap(byKey(key("deployment.draft.environment.staging")));
  h.t.pump();
  const auto below = [&](const char* upper, const char* lower) {
    return h.t.getRect(byKey(key(upper))).bottom <= h.t.getRect(byKey(key(lower))).top;
  };
  EXPECT_TRUE(below("deployment.draft.app", "deployment.draft.version"));
  EXPECT_TRUE(below("deployment.draft.environment.development", "deployment.draft.environment.staging"));
  EXPECT_TRUE(below("deployment.draft.environment.staging", "deployment.draft.environment.production"));
  EXPECT_TRUE(below("deployment.draft.cancel", "deployment.draft.start"));
  EXPECT_LE(h.t.getRect(byKey(key("deployment.draft"))).right, 560);
  views::look_test::expectLookGolden(h.t, "deployment_draft_narrow", 1.0);
}

// The confirmation (540) and the connection dialog (580) take the window's width below
// 620, inside its margins.
TEST(DeploymentConfirmationDialog, NarrowerThan620ItFitsTheWindow) {
  ConfirmationHarness h;
  h.t.host().setSize({420, 700}, 1.0);
  h.t.pump();
  h.open(true, {"lib/pay.dart", "lib/checkout/payment_summary_card.dart", "pubspec.yaml"});
  const auto dialog = h.t.getRect(byKey(key("deployment.production.confirm")));
  EXPECT_GE(dialog.left, 0);
  EXPECT_LE(dialog.right, 420);
  views::look_test::expectLookGolden(h.t, "deployment_confirmation_narrow", 1.0);
}

TEST(DeploymentConnectionDialogView, NarrowerThan620ItFitsTheWindow) {
  ConfirmationHarness h;
  h.t.host().setSize({420, 760}, 1.0);
  h.t.pump();
  auto shop = shopWithHistory();
  shop.configuration = DeploymentConfiguration({{DeploymentEnvironment::staging, "https://staging.shop.example.com"}},
                                               DeploymentConnection("acme/shop", "release.yml", "main"));
  h.source.snapshot = shop;
  boost::asio::co_spawn(h.t.loop().context(),
                        showDeploymentConnection(h.t.element(byKey(key("page"))), h.source, {entryOf("/p/shop")}),
                        [](std::exception_ptr) {});
  h.t.pumpAndSettle();
  const auto dialog = h.t.getRect(byKey(key("deployment.connection")));
  EXPECT_GE(dialog.left, 0);
  EXPECT_LE(dialog.right, 420);
  views::look_test::expectLookGolden(h.t, "deployment_connection_dialog_narrow", 1.0);
}

}  // namespace
}  // namespace tarvik::deployment_progress_test

namespace tarvik::deployment_progress_test {
namespace {

struct PageHarness {
  explicit PageHarness(std::vector<ProjectEntry> apps) : apps(std::move(apps)) {
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
  }
  void show() {
    const kit::ThemeData& theme = views::TarvikTheme::dark();
    t.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
              .child = DeploymentPage({.source = &source,
                                       .projects = [this] { return apps; },
                                       .remoteAllowed = [this] { return remote; },
                                       .onSelectApp = [this] { ++selectApp; },
                                       .now = [] { return at(); }})}),
         .theme = theme,
         .darkTheme = theme,
         .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
  }
  bool enabled(const std::string& k) {
    return static_cast<bool>(t.widget<views::TarvikButton>(byKey(key(k))).props.onPressed);
  }
  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester t{{1100, 900}};
  std::vector<ProjectEntry> apps;
  FakeSource source;
  bool remote = true;
  int selectApp = 0;
};

TEST(DeploymentPageView, WithoutAppsTheEmptyPanelAndARefreshOnArrival) {
  PageHarness h({});
  h.show();
  EXPECT_EQ(h.source.refreshes, 1);
  EXPECT_TRUE(h.t.exists(engine::find::text("앱의 배포 환경을 연결해 주세요")));
  EXPECT_FALSE(h.enabled("deployment.connect"));
  EXPECT_FALSE(h.enabled("deployment.export"));
  views::look_test::expectLookGolden(h.t, "deployment_page_empty", 1.0);
  h.t.tap(byKey(key("deployment.select_app")));
  EXPECT_EQ(h.selectApp, 1);
}

TEST(DeploymentPageView, AlertsCardsHistoryAndThePendingRequest) {
  PageHarness h({entryOf("/p/shop")});
  auto shop = connectedShop(true);
  shop.pending.push_back(PendingDeployment{.intent = intentOf(DeploymentEnvironment::staging, false), .runId = std::nullopt});
  h.source.snapshot = shop;
  h.source.pageMessage = "배포 상태를 확인하지 못했어요. 연결과 접근 권한을 확인하고 다시 시도해 주세요.";
  h.show();
  EXPECT_TRUE(h.t.exists(engine::find::text("모든 앱 · 2개 환경")));
  EXPECT_TRUE(h.t.exists(engine::find::text("Shop · 확인할 배포 요청이 있어요")));
  EXPECT_TRUE(h.t.exists(engine::find::text("응답을 확인하지 못한 요청입니다. 다시 전송하지 않고 같은 실행을 찾습니다.")));
  EXPECT_TRUE(h.t.exists(byKey(key("deployment.environment.staging"))));
  views::look_test::expectLookGolden(h.t, "deployment_page_overview", 1.0);
  const std::string resume = "deployment.resume.req_0123456789abcdefghijkl";
  h.t.tap(byKey(key(resume)));
  h.t.pumpAndSettle();
  ASSERT_EQ(h.source.resumed.size(), 1u);
  EXPECT_EQ(h.source.resumed[0].first, "/p/shop");

  // A history record that cannot be opened becomes the page error.
  h.source.openFails = true;
  h.t.tap(byKey(key("deployment.history./p/shop.9")));
  h.t.pumpAndSettle();
  ASSERT_EQ(h.source.openedHistory.size(), 1u);
  EXPECT_TRUE(h.t.state<DeploymentPageState>(engine::find::byType<DeploymentPage>()).error().has_value());

  // Without server access nothing new starts; the overview stays readable.
  h.remote = false;
  h.source.poke();
  h.t.pump();
  EXPECT_FALSE(h.enabled("deployment.new"));

  // A selected deployment turns the page into its progress view.
  h.source.set(selectionOf(intentOf(DeploymentEnvironment::staging, false), std::nullopt));
  h.t.pump();
  EXPECT_TRUE(h.t.exists(byKey(key("deployment.progress"))));
  EXPECT_FALSE(h.t.exists(byKey(key("deployment.overview"))));
}

}  // namespace
}  // namespace tarvik::deployment_progress_test

namespace tarvik::deployment_progress_test {
namespace {

struct PanelHarness {
  PanelHarness() {
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
  }
  void show() {
    t.pumpWidget(views::look_test::lookPage(
        engine::SizedBox({.width = 868,
                          .child = ProjectDeploymentPanel({.source = &source,
                                                           .projectPath = "/p/shop",
                                                           .onShowRun = [this] { ++shownRuns; },
                                                           .now = [] { return at(); }})}),
        1.0, {900, 700}));
    t.pumpAndSettle();
  }
  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester t{{900, 700}};
  FakeSource source;
  int shownRuns = 0;
};

TEST(ProjectDeploymentPanelView, UnresolvedRunsBeforeTheConnectionThenCardsAndHistory) {
  PanelHarness h;
  auto shop = shopWithHistory();
  auto second = intentOf(DeploymentEnvironment::production, false).fields();
  second.requestId = "req_second_0123456789abcdef";
  shop.pending = {PendingDeployment{.intent = intentOf(DeploymentEnvironment::staging, false), .runId = 7},
                  PendingDeployment{.intent = DeploymentIntent(second), .runId = std::nullopt}};
  h.source.snapshot = shop;
  h.show();
  EXPECT_EQ(h.source.refreshes, 1);
  EXPECT_TRUE(h.t.exists(engine::find::text("이 앱의 배포 환경이 연결되지 않았어요.")));
  const std::string first = "deployment.project.resume.req_0123456789abcdefghijkl";
  ASSERT_TRUE(h.t.exists(byKey(key(first))));
  ASSERT_TRUE(h.t.exists(byKey(key("deployment.project.resume.req_second_0123456789abcdef"))));
  h.t.tap(byKey(key(first)));
  h.t.pumpAndSettle();
  ASSERT_EQ(h.source.resumed.size(), 1u);
  EXPECT_EQ(h.source.resumed[0].second, std::optional<std::int64_t>(7));
  EXPECT_EQ(h.shownRuns, 1);

  // Connected: the cards and the history take over on the next change.
  h.source.snapshot = connectedShop(true);
  h.source.poke();
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.t.exists(byKey(key("deployment.environment.staging"))));
  EXPECT_TRUE(h.t.exists(byKey(key("deployment.project.new"))));
  h.source.openFails = true;
  h.t.tap(byKey(key("deployment.history./p/shop.9")));
  h.t.pumpAndSettle();
  EXPECT_EQ(h.shownRuns, 1);
  EXPECT_TRUE(h.t.state<ProjectDeploymentPanelState>(engine::find::byType<ProjectDeploymentPanel>()).error().has_value());
  views::look_test::expectLookGolden(h.t, "project_deployment_panel", 1.0);
}

}  // namespace
}  // namespace tarvik::deployment_progress_test

namespace tarvik::deployment_progress_test {
namespace {

TEST(DeploymentPageView, OverTheRealControllerWithoutApps) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({1000, 700});
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  platform::FakeClock clock(t.loop().context());
  DeploymentControllerInputs inputs;
  inputs.projects = [] { return std::vector<ProjectEntry>{}; };
  inputs.remoteAllowed = [] { return true; };
  inputs.trusted = [](std::string) -> awaitable<void> { co_return; };
  inputs.actorName = [] { return std::string("kim"); };
  inputs.confirmAccess = [](std::string) -> awaitable<void> { co_return; };
  inputs.newRequestId = [] { return std::string("req_0123456789abcdefghijkl"); };
  DeploymentController controller(t.loop().executor(), clock, std::move(inputs));
  DeploymentControllerProgressSource source(controller);
  const kit::ThemeData& theme = views::TarvikTheme::dark();
  t.pumpWidget(kit::KuvoApp({.home = DeploymentPage({.source = &source}),
                             .theme = theme,
                             .darkTheme = theme,
                             .themeMode = CoreThemeMode::dark}));
  t.pumpAndSettle();
  t.runAsync([&] { return !controller.busy(); });
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("앱의 배포 환경을 연결해 주세요")));
  EXPECT_TRUE(t.exists(engine::find::text("모든 앱 · 0개 환경")));
  t.pumpWidget(engine::SizedBox({}));
  controller.dispose();
}

}  // namespace
}  // namespace tarvik::deployment_progress_test
