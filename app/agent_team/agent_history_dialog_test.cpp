#include "app/agent_team/agent_history_dialog.hpp"

#include "app/agent_team/agent_history_store.hpp"
#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_executor.hpp"
#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/agent_team/testing/fake_agent_sandbox.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/knowledge/project_knowledge.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/crypto/sha256.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tarvik {
namespace agent_history_dialog_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

engine::Finder byKey(const std::string& key) { return engine::find::byKey(engine::ValueKey(key)); }

/// A real repository, fake agents first on the search path and an agent team over them,
/// all on the tester's loop.
class AgentHistoryDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // OpenSSL's one-time set-up leaves per-thread state that the leak checker reports when
    // it first happens on a worker thread; let it happen here.
    platform::sha256("");
    motion = std::make_unique<engine::ReducedMotion::Scope>(true);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    base = fs::temp_directory_path() / ("tarvik-history-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(base);
    root = base / "project";
    fs::create_directories(root);
    fs::create_directories(base / "bin");
    ASSERT_EQ(std::system(("cd '" + root.string() +
                           "' && git init -q -b main && git config user.name t && git config user.email t@t && "
                           "git config commit.gpgsign false && echo hi > README.md && git add -A && "
                           "git commit -q -m init >/dev/null 2>&1")
                              .c_str()),
              0);
    std::ofstream(base / "bin" / "claude") << "#!/bin/bash\ncat > /dev/null\necho done > result.txt\n"
                                           << "echo '{\"type\":\"result\",\"is_error\":false}'\n";
    fs::permissions(base / "bin" / "claude", fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(base); }

  void makeTeam(engine::WidgetTester& t) {
    clock = std::make_unique<platform::SystemClock>(t.loop().context());
    sandbox = testing::makeFakeAgentSandbox(t.loop().executor(), base / "bin", base, clock.get());
    auto git = std::make_shared<ToolchainProcessLauncher>(t.loop().executor(), ToolchainProcessLauncher::Options{});
    auto executor = std::make_shared<AgentTeamExecutor>(AgentTeamExecutor::Options{
        .launcher = sandbox->launcher(),
        .launcherFor = [this](const TeamTaskSnapshot& task) { return sandbox->launcherFor(task.spec.networkPolicy()); },
        .processLauncher = git,
        .clock = clock.get(),
        .trustOf = [](const RepositoryKey&) -> awaitable<WorkspaceTrust> { co_return WorkspaceTrust::trusted; },
        .worktreesDirectory = base / "agent-teams" / "worktrees"});
    controller = std::make_unique<AgentTeamController>(
        t.loop().executor(),
        AgentTeamController::Options{.blockedHostEvents = &sandbox->blockedHostEvents(),
                                     .executor = std::move(executor),
                                     .historyStore = std::make_shared<AgentHistoryStore>(history()),
                                     .knowledge = std::make_shared<EmptyProjectKnowledge>(),
                                     .directory = base / "agent-teams",
                                     .clock = clock.get()});
  }
  void closeTeam(engine::WidgetTester& t) {
    t.pumpWidget(engine::SizedBox({}));
    t.loop().runUntilComplete(controller->close());
    controller.reset();
    t.loop().runUntilComplete(sandbox->close());
    sandbox.reset();
  }
  fs::path history() const { return base / "agent-teams" / "history" / "scope"; }

  static engine::WidgetRef app(engine::WidgetRef home, const kit::ThemeData& theme) {
    return kit::KuvoApp(
        {.home = engine::ColoredBox({.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                     .child = std::move(home)}),
         .theme = theme,
         .darkTheme = theme,
         .themeMode = CoreThemeMode::dark});
  }
  engine::WidgetRef dialog(std::optional<std::string> runId = {}, std::optional<std::string> taskId = {}) {
    return AgentHistoryDialog({.controller = controller.get(), .runId = runId, .taskId = taskId, .onClose = [] {}});
  }
  /// Runs the real loop and frames until `done`, for at most 30 s.
  static bool until(engine::WidgetTester& t, const std::function<bool()>& done) {
    for (int i = 0; i < 1500; ++i) {
      t.runAsync(done, 20ms);
      t.pump(16ms);
      if (done()) return true;
    }
    return false;
  }
  std::string text(engine::WidgetTester& t, const std::string& key) {
    return t.widget<kit::SelectableText>(byKey(key)).props.text;
  }

  std::unique_ptr<engine::ReducedMotion::Scope> motion;
  fs::path base, root;
  std::unique_ptr<platform::SystemClock> clock;
  std::unique_ptr<AgentTeamSandbox> sandbox;
  std::unique_ptr<AgentTeamController> controller;
};

TEST_F(AgentHistoryDialogTest, ListsATasksEventsNewestFirstTakesACheckpointAndRestoresIt) {
  engine::WidgetTester t({900, 900});
  makeTeam(t);
  const auto runId = t.loop().runUntilComplete(
      controller->startRun(1, root.string(), {TeamTaskSpec{.title = "결제 화면", .prompt = "fix"}}, false));
  ASSERT_TRUE(t.runAsync([&] {
    return !isActive(controller->runs()[0].tasks[0].status) && !controller->hasOwnedIo();
  }));
  auto events = t.loop().runUntilComplete(controller->historyStore().read());
  ASSERT_EQ(events.size(), 2u);
  t.pumpWidget(app(dialog(runId, "task-1"), views::TarvikTheme::dark()));
  ASSERT_TRUE(until(t, [&] { return t.exists(byKey("team.history.event." + events[0].id)); }));
  t.pumpAndSettle();
  // Newest first: the finished event above the started one.
  EXPECT_LT(t.getRect(byKey("team.history.event." + events[1].id)).top,
            t.getRect(byKey("team.history.event." + events[0].id)).top);
  EXPECT_TRUE(t.exists(byKey("team.history.notice")));

  t.tap(byKey("team.history.checkpoint"));
  ASSERT_TRUE(until(t, [&] { return t.exists(byKey("team.history.message")); }));
  t.pumpAndSettle();
  EXPECT_EQ(text(t, "team.history.message"), "체크포인트를 로컬에 저장했습니다.");
  events = t.loop().runUntilComplete(controller->historyStore().read());
  ASSERT_EQ(events.size(), 3u);
  const auto& newest = events.back();
  EXPECT_EQ(newest.kind, "checkpoint");
  EXPECT_LT(t.getRect(byKey("team.history.event." + newest.id)).top,
            t.getRect(byKey("team.history.event." + events[1].id)).top);

  t.tap(byKey("team.history.event." + newest.id));
  t.pumpAndSettle();
  t.tap(byKey("team.history.restore"));
  ASSERT_TRUE(until(t, [&] { return t.exists(byKey("team.history.message")); }));
  t.pumpAndSettle();
  const auto message = text(t, "team.history.message");
  const std::string prefix = "새 폴더에 파일 내용을 복원했습니다.\n";
  ASSERT_TRUE(message.starts_with(prefix)) << message;
  const fs::path restored = message.substr(prefix.size());
  bool found = false;
  for (const auto& entry : fs::recursive_directory_iterator(restored)) found = found || entry.path().filename() == "README.md";
  EXPECT_TRUE(found) << restored;
  // A refresh keeps the highlighted event.
  t.tap(byKey("team.history.refresh"));
  ASSERT_TRUE(until(t, [&] { return t.exists(byKey("team.history.restore")) && !t.exists(engine::find::text("처리 중…")); }));
  closeTeam(t);
}

/// A stored history with fixed times: the events as the store writes them.
void writeEvents(const fs::path& store) {
  const auto folder = store / "events";
  fs::create_directories(folder);
  const auto at = [](int minute, int micro) {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::sys_days{std::chrono::year{2026} / 12 / 19} +
                                                                   std::chrono::hours(5) + std::chrono::minutes(minute)) +
           std::chrono::microseconds(micro);
  };
  std::vector<AgentHistoryEvent> events{
      {.id = "00000000-0000-4000-8000-000000000001", .runId = "r1", .taskId = "task-1", .kind = "started",
       .label = "작업 시작", .timestamp = at(0, 0),
       .details = {{"title", "결제 화면"}, {"prompt", "결제 버튼의 여백을 고쳐 주세요."}}},
      {.id = "00000000-0000-4000-8000-000000000002", .runId = "r1", .taskId = "task-1", .kind = "finished",
       .label = "작업 완료", .timestamp = at(4, 250),
       .parents = {"00000000-0000-4000-8000-000000000001"},
       .details = {{"title", "결제 화면"}, {"output", "변경 2개 파일"}, {"checkpointError", "체크포인트 용량 제한 초과"}}},
      {.id = "00000000-0000-4000-8000-000000000003", .runId = "r1", .taskId = "task-2", .kind = "started",
       .label = "작업 시작", .timestamp = at(6, 0), .details = {{"prompt", "로그인"}}},
  };
  for (const auto& event : events) {
    std::ofstream(folder / (event.id + ".json")) << canonicalHistoryJson(event.toJson());
  }
}

TEST_F(AgentHistoryDialogTest, TheWholeHistoryWithoutACheckpointButton) {
  for (const bool dark : {true, false}) {
    const kit::ThemeData light = kit::ThemeData::fromCore(CoreThemePresets::light());
    engine::WidgetTester t({900, 800});
    makeTeam(t);
    writeEvents(history());
    t.pumpWidget(app(dialog(), dark ? views::TarvikTheme::dark() : light));
    ASSERT_TRUE(until(t, [&] {
      return t.exists(byKey("team.history.event.00000000-0000-4000-8000-000000000003")) || t.exists(byKey("team.history.error"));
    }));
    ASSERT_FALSE(t.exists(byKey("team.history.error"))) << text(t, "team.history.error");
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(byKey("team.history.checkpoint")));
    EXPECT_TRUE(t.exists(engine::find::text("task-2 · 작업 시작\n2026-12-19 05:06:00.000 · 실행 기록")));
    t.tap(byKey("team.history.event.00000000-0000-4000-8000-000000000002"));
    t.pumpAndSettle();
    EXPECT_EQ(text(t, "team.history.detail"), "작업 완료\n변경 2개 파일");
    EXPECT_EQ(text(t, "team.history.checkpointError"), "파일 체크포인트 없음: 체크포인트 용량 제한 초과");
    EXPECT_FALSE(t.exists(byKey("team.history.restore")));
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/agent_history_dialog_" +
                                        (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
    closeTeam(t);
  }
}

}  // namespace agent_history_dialog_test
}  // namespace tarvik
