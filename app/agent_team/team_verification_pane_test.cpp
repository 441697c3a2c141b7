#include "app/agent_team/team_verification_pane.hpp"

#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/agent_team/team_verification_controller.hpp"
#include "app/agent_team/team_verification_file.hpp"
#include "app/agent_team/team_verification_team.hpp"
#include "app/agent_team/testing/fake_agent_sandbox.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/main_window/renewal_navigation.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tarvik {
namespace team_verification_pane_test {

namespace fs = std::filesystem;
using R = TeamCheckResult;
using S = TeamCheckState;

engine::Finder byKey(const std::string& key) { return engine::find::byKey(engine::ValueKey(key)); }

TEST(TeamVerificationPane, ResultLinesJoinStateSkippedAndReason) {
  const std::pair<R, std::string> cases[] = {
      {{.check = TeamCheck::analyze, .state = S::passed}, "정적 분석 · 통과"},
      {{.check = TeamCheck::unit, .state = S::passed, .passedTests = 42, .skippedTests = 1},
       "단위 테스트 · 42개 통과 · 1개 건너뜀"},
      {{.check = TeamCheck::unit, .state = S::passed, .passedTests = 3, .skippedTests = 0}, "단위 테스트 · 3개 통과"},
      {{.check = TeamCheck::analyze, .state = S::failed, .reason = TeamCheckReason::processFailed, .exitCode = 1},
       "정적 분석 · 실패 · 종료 코드 1"},
      {{.check = TeamCheck::unit, .state = S::failed}, "단위 테스트 · 실패"},
      {{.check = TeamCheck::integration, .state = S::noTarget, .reason = TeamCheckReason::noDesktopTarget},
       "통합 테스트 · 대상 없음 · 통합 테스트를 실행할 데스크톱 대상 없음"},
      {{.check = TeamCheck::golden, .state = S::timedOut, .durationMs = 30000}, "골든 테스트 · 시간 초과 · 30.0초"},
      {{.check = TeamCheck::golden, .state = S::timedOut}, "골든 테스트 · 시간 초과 · 0.0초"},
      {{.check = TeamCheck::unit, .state = S::unavailable, .reason = TeamCheckReason::outputLimit},
       "단위 테스트 · 실행을 확인하지 못함 · 출력 크기 한도 초과"},
      {{.check = TeamCheck::analyze, .state = S::notRun}, "정적 분석 · 미실행"},
      {{.check = TeamCheck::analyze, .state = S::running}, "정적 분석 · 진행 중"},
      {{.check = TeamCheck::analyze, .state = S::cancelled}, "정적 분석 · 중지됨"},
      {{.check = TeamCheck::analyze, .state = S::interrupted}, "정적 분석 · 앱 종료로 중단됨"},
  };
  for (const auto& [result, text] : cases) EXPECT_EQ(TeamVerificationPane::resultText(result), text);
}

/// A team whose runs the test sets; every change notifies.
class PaneTeam final : public TeamVerificationTeam, public engine::ChangeNotifier {
 public:
  std::vector<TeamRunSnapshot> runs() const override { return runs_; }
  TrustLookup trustLookup() const override {
    return [this](const RepositoryKey&) -> awaitable<WorkspaceTrust> {
      co_return trusted ? WorkspaceTrust::trusted : WorkspaceTrust::untrusted;
    };
  }
  void setRuns(std::vector<TeamRunSnapshot> runs) {
    runs_ = std::move(runs);
    notifyListeners();
  }
  bool trusted = true;

 private:
  std::vector<TeamRunSnapshot> runs_;
};

/// A Flutter project with two finished task worktrees, a fake `flutter` first on the
/// sandbox's search path, and a verification controller over them on the tester's loop.
class TeamVerificationPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // OpenSSL's one-time set-up leaves per-thread state that the leak checker reports when
    // it first happens on a worker thread; let it happen here.
    platform::sha256("");
    motion = std::make_unique<engine::ReducedMotion::Scope>(true);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    base = fs::temp_directory_path() / ("tarvik-pane-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(base);
    root = base / "shop";
    fs::create_directories(root / "lib");
    fs::create_directories(root / "test");
    fs::create_directories(base / "bin");
    std::ofstream(root / "pubspec.yaml") << "name: shop\ndependencies:\n  flutter:\n    sdk: flutter\n";
    std::ofstream(root / "lib" / "main.dart") << "";
    std::ofstream(root / "test" / "app_test.dart") << "";
    std::ofstream(base / "bin" / "flutter")
        << "#!/bin/bash\n"
        << "if [ \"$1\" = test ]; then\n"
        << "  if [ -e '" << (base / "hang").string() << "' ] && [ \"$(basename \"$PWD\")\" = task-1 ]; then\n"
        << "    touch '" << (base / "hanging").string() << "'\n"
        << "    while true; do sleep 0.05; done\n"
        << "  fi\n"
        << "  echo '{\"type\":\"testDone\",\"testID\":1,\"result\":\"success\"}'; echo '{\"type\":\"done\",\"success\":true}'\n"
        << "fi\n";
    fs::permissions(base / "bin" / "flutter", fs::perms::owner_all);
    std::string command = "cd '" + root.string() +
                          "' && git init -q -b main && git config user.name t && git config user.email t@t && "
                          "git config commit.gpgsign false && git add -A && git commit -q -m init";
    for (const char* task : {"task-1", "task-2"}) {
      command += " && git worktree add -q -b tarvik/team/run-1/" + std::string(task) + " '" + worktree(task).string() +
                 "' 2>/dev/null";
    }
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0);
    team.setRuns({TeamRunSnapshot{
        .id = "run-1",
        .repositoryPath = root.string(),
        .baseSha = "0",
        .tasks = {task("task-1", "결제 화면 정리", CodingAgent::claude), task("task-2", "로그인 수정", CodingAgent::codex)}}});
  }
  void TearDown() override {
    fs::remove_all(base);
  }

  fs::path worktree(const std::string& task) const { return base / "agent-teams" / "worktrees" / "run-1" / task; }
  TeamTaskSnapshot task(std::string id, std::string title, CodingAgent agent) const {
    return TeamTaskSnapshot{.id = id,
                            .spec = {.title = std::move(title), .prompt = "p", .provider = agent},
                            .status = TeamTaskStatus::review,
                            .worktreePath = worktree(id).string()};
  }

  /// A controller on `t`'s loop; `history` is written as its file first.
  std::unique_ptr<TeamVerificationController> makeController(engine::WidgetTester& t,
                                                               std::optional<std::string> history = {}) {
    fs::create_directories(base / "agent-teams");
    if (history) std::ofstream(base / "agent-teams" / team_verification_file::kFileName) << *history;
    sandbox = testing::makeFakeAgentSandbox(t.loop().executor(), base / "bin", base);
    auto controller = std::make_unique<TeamVerificationController>(
        t.loop().executor(), team,
        TeamVerificationController::Options{
            .launcherFor = [this](const TeamTaskSnapshot& task) { return sandbox->launcherFor(task.spec.networkPolicy()); },
            .directory = base / "agent-teams",
            .worktreesDirectory = base / "agent-teams" / "worktrees",
            .clock = &t.clock()});
    t.loop().runUntilComplete(controller->restore());
    return controller;
  }
  void closeAll(engine::WidgetTester& t, std::unique_ptr<TeamVerificationController>& controller) {
    if (controller) t.loop().runUntilComplete(controller->close());
    controller.reset();
    if (sandbox) t.loop().runUntilComplete(sandbox->close());
    sandbox.reset();
  }

  /// A history whose latest attempt of task-1 holds four kinds of result.
  std::string craftedHistory() const {
    const auto start = std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::sys_days{std::chrono::year{2026} / 12 / 19} + std::chrono::hours(5));
    TeamVerification first("run-1", "task-1", 1, fs::weakly_canonical(worktree("task-1")).string(), start,
                           {R{.check = TeamCheck::analyze, .state = S::failed, .exitCode = 1},
                            R{.check = TeamCheck::unit, .state = S::notRun},
                            R{.check = TeamCheck::golden, .state = S::notRun},
                            R{.check = TeamCheck::integration, .state = S::notRun}},
                           start + std::chrono::seconds(3));
    TeamVerification second(
        "run-1", "task-1", 2, fs::weakly_canonical(worktree("task-1")).string(), start + std::chrono::minutes(5),
        {R{.check = TeamCheck::analyze, .state = S::passed},
         R{.check = TeamCheck::unit, .state = S::passed, .passedTests = 42, .skippedTests = 1},
         R{.check = TeamCheck::golden, .state = S::timedOut, .durationMs = 30000},
         R{.check = TeamCheck::integration, .state = S::noTarget, .reason = TeamCheckReason::noDesktopTarget}},
        start + std::chrono::minutes(6));
    return team_verification_file::encode(
        {.history = {first, second}, .selection = {{fs::canonical(root).string(), "run-1/task-1"}}});
  }

  static engine::WidgetRef app(engine::WidgetRef pane, const kit::ThemeData& theme, double textScale = 1.0) {
    return kit::KuvoApp(
        {.home = engine::ColoredBox({.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                     .child = engine::Builder({.builder = [pane, textScale](engine::BuildContext& context) -> engine::WidgetRef {
           auto media = engine::MediaQuery::of(context);
           media.textScaleFactor = textScale;
           return engine::MediaQuery({.data = media, .child = pane});
         }})}),
         .theme = theme,
         .darkTheme = theme,
         .themeMode = CoreThemeMode::dark});
  }
  engine::WidgetRef pane(TeamVerificationController* controller, std::optional<std::string> folder) {
    return TeamVerificationPane({.folder = std::move(folder), .openChecks = [controller]() -> awaitable<TeamVerificationController*> {
                                   co_return controller;
                                 }});
  }
  bool textShown(engine::WidgetTester& t, const std::string& text) { return t.exists(engine::find::text(text)); }
  /// Runs the real loop until `done`, moving the tester's clock along so that the
  /// controller's own waits pass.
  static void waitFor(engine::WidgetTester& t, const std::function<bool()>& done) {
    ASSERT_TRUE(t.runAsync([&] {
      t.clock().advance(std::chrono::milliseconds(5));
      return done();
    }));
  }

  std::unique_ptr<engine::ReducedMotion::Scope> motion;
  fs::path base, root;
  PaneTeam team;
  std::unique_ptr<AgentTeamSandbox> sandbox;
};

TEST_F(TeamVerificationPaneTest, MessagesBeforeTheVerificationView) {
  for (const bool dark : {true, false}) {
    const kit::ThemeData light = kit::ThemeData::fromCore(CoreThemePresets::light());
    const kit::ThemeData& theme = dark ? views::TarvikTheme::dark() : light;
    engine::WidgetTester t({900, 560});
    auto controller = makeController(t, std::string("{not json"));
    auto failing = TeamVerificationPane({.folder = root.string(), .openChecks = []() -> awaitable<TeamVerificationController*> {
                                           throw platform::StateError("멀티에이전트 기능이 종료되었습니다.");
                                           co_return nullptr;
                                         }});
    auto pending = TeamVerificationPane({.folder = root.string(), .openChecks = [&t]() -> awaitable<TeamVerificationController*> {
                                           co_await t.clock().sleepFor(std::chrono::hours(1));
                                           co_return nullptr;
                                         }});
    auto cell = [](engine::WidgetRef child) { return engine::Expanded({.child = std::move(child)}); };
    t.pumpWidget(app(engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                     .children = {cell(std::move(failing)), cell(std::move(pending)),
                                                  cell(pane(controller.get(), std::nullopt)),
                                                  cell(pane(controller.get(), root.string()))}}),
                     theme));
    t.pumpAndSettle();
    EXPECT_TRUE(textShown(t, "검증 기록을 열지 못했어요"));
    EXPECT_TRUE(textShown(t, "검증 기록을 불러오는 중…"));
    EXPECT_TRUE(textShown(t, "열린 프로젝트 없음"));
    EXPECT_TRUE(textShown(t, "검증 기록을 읽지 못했어요. 기존 파일은 보존했어요."));
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/team_verification_pane_messages_" +
                                        (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
    // Reloading a file that reads now shows the view.
    std::ofstream(base / "agent-teams" / team_verification_file::kFileName, std::ios::trunc) << craftedHistory();
    t.tap(byKey("team.verification.reload"));
    t.runAsync([&] { return !controller->loadFailed(); });
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(byKey("team.verification.summary")));
    closeAll(t, controller);
  }
}

TEST_F(TeamVerificationPaneTest, TheLatestAttemptsResultsAndButtonsGrowAboveTextScaleOnePointFive) {
  for (const bool dark : {true, false}) {
    for (const double scale : {1.5, 1.6}) {
      SCOPED_TRACE(std::to_string(scale) + (dark ? " dark" : " light"));
      const kit::ThemeData light = kit::ThemeData::fromCore(CoreThemePresets::light());
      const kit::ThemeData& theme = dark ? views::TarvikTheme::dark() : light;
      engine::WidgetTester t({900, 520});
      auto controller = makeController(t, craftedHistory());
      t.pumpWidget(app(pane(controller.get(), root.string()), theme, scale));
      t.pumpAndSettle();
      EXPECT_EQ(t.widget<engine::Text>(byKey("team.verification.summary")).props.text, "자가 검증 2 / 4 통과");
      EXPECT_EQ(t.widget<engine::Text>(byKey("team.verification.result.unit")).props.text,
                "단위 테스트 · 42개 통과 · 1개 건너뜀");
      EXPECT_TRUE(textShown(t, "검증 시점의 결과 · 2번째 실행"));
      EXPECT_EQ(t.getSize(byKey("team.verification.run")).height, scale > 1.5 ? 56 : 32);
      EXPECT_EQ(t.getSize(byKey("team.verification.board")).height, scale > 1.5 ? 56 : 32);
      if (scale == 1.5) {
        const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/team_verification_pane_results_" +
                                            (dark ? "dark" : "light") + ".png");
        EXPECT_TRUE(result.matches) << result.message;
      }
      closeAll(t, controller);
    }
  }
}

TEST_F(TeamVerificationPaneTest, VerifiesWithFakeFlutterAndShowsAnotherTaskBeingVerified) {
  engine::WidgetTester t({900, 560});
  auto controller = makeController(t);
  std::vector<RenewalDestination> requests;
  t.pumpWidget(app(engine::NotificationListener<RenewalNavigationRequest>(
                       {.onNotification =
                            [&](const RenewalNavigationRequest& request) {
                              requests.push_back(request.destination);
                              return true;
                            },
                        .child = pane(controller.get(), root.string())}),
                   views::TarvikTheme::dark()));
  t.pumpAndSettle();
  EXPECT_TRUE(textShown(t, "검증할 작업 선택"));
  EXPECT_TRUE(textShown(t, "멀티에이전트에서 실행한 작업을 골라 주세요. 결과는 작업 폴더에서 검증한 시점의 기록이에요."));
  EXPECT_EQ(t.widget<engine::Text>(byKey("team.verification.summary")).props.text, "검증 전");
  t.tap(byKey("team.verification.board"));
  EXPECT_EQ(requests, std::vector<RenewalDestination>({RenewalDestination::board}));

  // The selector lists the folder's tasks.
  t.tap(byKey("team.verification.select"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey("team.verification.task.run-1.task-1")));
  EXPECT_TRUE(t.exists(byKey("team.verification.task.run-1.task-2")));
  t.tap(byKey("team.verification.task.run-1.task-2"));
  waitFor(t, [&] { return controller->selected(root.string()).has_value(); });
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey("team.verification.task.run-1.task-2")));
  EXPECT_TRUE(textShown(t, "로그인 수정 · " + std::string(codingAgentLabel(CodingAgent::codex))));
  t.tap(byKey("team.verification.run"));
  waitFor(t, [&] { return !controller->verifying() && !controller->awaitingExit(); });
  t.pumpAndSettle();
  EXPECT_EQ(t.widget<engine::Text>(byKey("team.verification.result.analyze")).props.text, "정적 분석 · 통과");
  EXPECT_EQ(t.widget<engine::Text>(byKey("team.verification.result.unit")).props.text, "단위 테스트 · 1개 통과");

  // Task 1 hangs in its tests; while it runs, task 2 shows that another task is verified.
  std::ofstream(base / "hang") << "";
  t.loop().runUntilComplete(controller->select(root.string(), {team.runs()[0], team.runs()[0].tasks[0]}));
  t.pumpAndSettle();
  t.tap(byKey("team.verification.run"));
  waitFor(t, [&] { return controller->verifying(); });
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey("team.verification.cancel")));
  t.loop().runUntilComplete(controller->select(fs::canonical(root).string(), {team.runs()[0], team.runs()[0].tasks[1]}));
  t.pumpAndSettle();
  EXPECT_TRUE(textShown(t, "다른 작업을 검증하고 있어요."));
  EXPECT_FALSE(t.exists(byKey("team.verification.run")));
  t.loop().runUntilComplete(controller->select(fs::canonical(root).string(), {team.runs()[0], team.runs()[0].tasks[0]}));
  t.pumpAndSettle();
  // Cancel only once the tests hang: cancelled during the analysis, they were never run.
  waitFor(t, [&] { return fs::exists(base / "hanging"); });
  t.tap(byKey("team.verification.cancel"));
  waitFor(t, [&] { return !controller->verifying() && !controller->awaitingExit(); });
  t.pumpAndSettle();
  EXPECT_EQ(t.widget<engine::Text>(byKey("team.verification.result.unit")).props.text, "단위 테스트 · 중지됨");
  closeAll(t, controller);
}

}  // namespace team_verification_pane_test
}  // namespace tarvik
