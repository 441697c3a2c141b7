#include "app/agent_team/agent_team_terminal_page.hpp"

#include "app/agent_team/testing/agent_team_page_fixture.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/terminal/tarvik_xterm_view.hpp"
#include "engine/editing/editable_text.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace agent_team_terminal_page_test {

using S = TeamTaskStatus;

std::string golden(const std::string& name) { return std::string(TARVIK_TEST_DATA_DIR) + "/" + name; }

class TerminalPageTest : public testing::AgentTeamViewTest {
 protected:
  std::string textOf(const std::string& key) { return tester->widget<engine::Text>(byKey(key)).props.text; }
  std::string bodyText() { return tester->widget<engine::SelectableText>(byKey("team.terminal.output")).props.text; }
  /// Shows a page with a button-less host context and opens the task's terminal from it.
  void open(const std::string& runId, const std::string& taskId, bool taskHost) {
    tester->pumpWidget(app(engine::Builder({.builder = [this](engine::BuildContext& c) -> engine::WidgetRef {
                             host = &c;
                             return engine::SizedBox::expand();
                           }}),
                           taskHost, true));
    tester->pumpAndSettle();
    tester->binding().spawn(showAgentTeamTerminal(*host, controller(), runId, taskId));
    tester->pumpAndSettle();
  }
  engine::BuildContext* host = nullptr;
};

TEST_F(TerminalPageTest, InTheSideSlotTypedInputReachesTheAgentAndTheFooterFollowsItsExit) {
  start({900, 600});
  fake("codex", "if [ \"$1\" = --help ]; then exit 0; fi\nread -r line\necho \"got:$line\"\nsleep 0.3");
  const auto runId = run(controller().startRun(
      1, repo.string(), {{.title = "터미널 작업", .prompt = "p", .provider = CodingAgent::codex, .interactive = true}},
      false));
  ASSERT_TRUE(waitUntil([&] { return controller().terminalFor(runId, "task-1") != nullptr; }));
  open(runId, "task-1", true);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->value()->id, "agent-team/" + runId + "/task-1");
  EXPECT_EQ(slot->value()->navigationLabel, "에이전트 터미널");
  EXPECT_TRUE(tester->exists(byKey("team.terminal." + runId + "/task-1")));
  EXPECT_FALSE(tester->exists(byKey("team.terminal.tab.task-1")));
  EXPECT_EQ(textOf("team.terminal.footer"), AgentTeamTerminalView::kRunningHint);

  tester->tap(byKey("team.terminal." + runId + "/task-1"));
  tester->pumpAndSettle();
  tester->typeText("hello");
  tester->pumpAndSettle();
  tester->sendKeyEvent(engine::LogicalKeyboardKey::enter);
  ASSERT_TRUE(waitUntil([&] { return statusOf(runId, "task-1") == S::review; }));
  EXPECT_NE(taskOf(runId, "task-1")->output.find("got:hello"), std::string::npos) << taskOf(runId, "task-1")->output;
  ASSERT_TRUE(waitUntil([&] { return textOf("team.terminal.footer") == *taskOf(runId, "task-1")->worktreePath; }));
  // The session outlives the page: going back only closes the slot.
  tester->tap(byKey("team.terminal.close"));
  tester->pumpAndSettle();
  EXPECT_FALSE(slot->isOpen());
  EXPECT_NE(controller().terminalFor(runId, "task-1"), nullptr);
}

TEST_F(TerminalPageTest, KeysTypedWhileTheAgentsTerminalIsStillStartingReachTheAgent) {
  start({900, 600});
  fake("codex", "if [ \"$1\" = --help ]; then exit 0; fi\nread -r line\necho \"got:$line\"");
  const auto flag = base / "hold-worktree";
  holdWorktreeCreation(flag);
  const auto runId = run(controller().startRun(
      1, repo.string(), {{.title = "터미널 작업", .prompt = "p", .provider = CodingAgent::codex, .interactive = true}},
      false));
  // The page below held the keyboard when the task was opened.
  engine::TextEditingController draft;
  tester->pumpWidget(app(engine::Builder({.builder = [this, &draft](engine::BuildContext& c) -> engine::WidgetRef {
                           host = &c;
                           return engine::EditableText({.controller = &draft, .autofocus = true});
                         }}),
                         true, true));
  tester->pumpAndSettle();
  tester->binding().spawn(showAgentTeamTerminal(*host, controller(), runId, "task-1"));
  ASSERT_TRUE(tester->runAsync([&] { return slot != nullptr && slot->isOpen(); }));
  tester->pump();
  ASSERT_TRUE(tester->exists(byKey("team.terminal.waiting")));
  ASSERT_EQ(controller().terminalFor(runId, "task-1"), nullptr);
  // Typed at once, before the agent's terminal exists: each key and then its text.
  for (const char c : std::string("hello")) {
    tester->sendKeyEvent(engine::LogicalKeyboardKey::character(char32_t(c)));
    tester->typeText(std::string(1, c));
  }
  tester->sendKeyEvent(engine::LogicalKeyboardKey::enter);
  tester->pumpAndSettle();
  EXPECT_EQ(draft.text(), "");

  std::filesystem::remove(flag);
  ASSERT_TRUE(waitUntil([&] { return controller().terminalFor(runId, "task-1") != nullptr; }));
  EXPECT_FALSE(tester->exists(byKey("team.terminal.waiting")));
  // Keys typed once it runs follow what was typed before; the agent reads one line only.
  tester->typeText("later");
  tester->sendKeyEvent(engine::LogicalKeyboardKey::enter);
  ASSERT_TRUE(waitUntil([&] { return statusOf(runId, "task-1") == S::review; }));
  const std::string output = taskOf(runId, "task-1")->output;
  EXPECT_NE(output.find("got:hello"), std::string::npos) << output;
  EXPECT_EQ(output.find("got:later"), std::string::npos) << output;
}

TEST_F(TerminalPageTest, FullScreenHasATabPerTaskAndTheCancelFollowsTheChosenTab) {
  start({900, 600});
  fake("codex", "if [ \"$1\" = --help ]; then exit 0; fi\nsleep 600");
  const TeamTaskSpec spec{.title = "첫 작업", .prompt = "p", .provider = CodingAgent::codex, .interactive = true};
  auto second = spec;
  second.title = "둘째 작업";
  second.provider = CodingAgent::claude;
  second.interactive = false;
  const auto runId = run(controller().startRun(1, repo.string(), {spec, second}, false));
  ASSERT_TRUE(waitUntil([&] { return statusOf(runId, "task-1") == S::running; }));
  open(runId, "task-1", false);
  ASSERT_TRUE(tester->exists(byKey("team.terminal.tab.task-1")));
  ASSERT_TRUE(tester->exists(byKey("team.terminal.tab.task-2")));
  EXPECT_TRUE(tester->exists(byKey("team.terminal." + runId + "/task-1")));

  tester->tap(byKey("team.terminal.tab.task-2"));
  tester->pumpAndSettle();
  EXPECT_EQ(textOf("team.terminal.title"), "둘째 작업");
  EXPECT_EQ(textOf("team.terminal.status"), "대기 · 워크트리 준비 중");
  EXPECT_EQ(bodyText(), "터미널을 준비하고 있습니다…");
  tester->tap(byKey("team.terminal.cancel"));
  ASSERT_TRUE(waitUntil([&] { return statusOf(runId, "task-2") == S::cancelled; }));
  EXPECT_EQ(statusOf(runId, "task-1"), S::running);
  EXPECT_FALSE(tester->exists(byKey("team.terminal.cancel")));
  EXPECT_EQ(bodyText(), "저장된 터미널 출력이 없습니다.");
  EXPECT_EQ(textOf("team.terminal.footer"), repo.string());

  tester->tap(byKey("team.terminal.close"));
  tester->pumpAndSettle();
  EXPECT_FALSE(tester->exists(byKey("team.terminal.close")));
  cancelEventually(runId);
}

TEST_F(TerminalPageTest, AFailedCancelIsShownAndTheButtonComesBack) {
  start({900, 600});
  const auto flag = base / "hold";
  holdWorktreeCreation(flag);
  fake("claude", "cat > /dev/null\necho '{\"type\":\"result\",\"is_error\":false}'");
  const auto runId =
      run(controller().startRun(1, repo.string(), {{.title = "a", .prompt = "p", .provider = CodingAgent::claude}}, false));
  ASSERT_TRUE(waitUntil([&] { return statusOf(runId, "task-1") == S::preparing; }));
  open(runId, "task-1", true);
  tester->tap(byKey("team.terminal.cancel"));
  tester->pumpAndSettle();
  EXPECT_EQ(tester->widget<kit::Button>(byKey("team.terminal.cancel")).props.onPressed, nullptr);
  // The worktree is still being made: the cancel gives up after its limit.
  ASSERT_TRUE(waitUntil([&] { return tester->exists(byKey("team.terminal.error")); }));
  EXPECT_TRUE(textOf("team.terminal.error").starts_with("취소하지 못했습니다. 에이전트 작업이 끝나지 않았습니다"))
      << textOf("team.terminal.error");
  std::filesystem::remove(flag);
  ASSERT_TRUE(waitUntil([&] { return !controller().hasOwnedIo(); }));
  EXPECT_EQ(statusOf(runId, "task-1"), S::cancelled);
}

TEST(AgentTeamTerminalView, BothFormsWithStoredOutputAndErrors) {
  engine::ReducedMotion::Scope motion(true);
  views::registerTarvikIcons();
  TeamRunSnapshot run{.id = "r1", .repositoryPath = "/home/dev/apps/shop", .maxConcurrent = 2};
  run.tasks.push_back({.id = "task-1",
                       .spec = {.title = "로그인 화면 다듬기", .prompt = "p", .provider = CodingAgent::codex},
                       .status = S::failed,
                       .worktreePath = "/home/dev/.local/share/tarvik/agent-teams/worktrees/r1/task-1",
                       .branch = "tarvik/team/r1/task-1",
                       .output = "$ flutter test\n00:02 +12: All tests passed!\n에이전트가 작업을 마쳤습니다.",
                       .error = "에이전트가 코드 2로 끝났습니다."});
  run.tasks.push_back({.id = "task-2",
                       .spec = {.title = "결제 오류 고치기", .prompt = "p", .provider = CodingAgent::claude},
                       .status = S::queued});
  for (const bool embedded : {true, false}) {
    engine::WidgetTester t({embedded ? 560.0 : 900.0, 420});
    t.pumpWidget(kit::KuvoApp({.home = AgentTeamTerminalView({.run = run,
                                                              .selectedTaskId = "task-1",
                                                              .onClose = [] {},
                                                              .onSelect = [](std::string) {},
                                                              .onCancel = [] {},
                                                              .error = "취소하지 못했습니다. 시간 초과",
                                                              .embedded = embedded}),
                               .theme = RenewalTokens::theme(),
                               .darkTheme = RenewalTokens::theme(),
                               .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
    // The task's own error wins over the cancel's.
    EXPECT_EQ(t.widget<engine::Text>(engine::find::byKey(engine::ValueKey(std::string("team.terminal.error")))).props.text,
              "에이전트가 코드 2로 끝났습니다.");
    EXPECT_EQ(t.exists(engine::find::byKey(engine::ValueKey(std::string("team.terminal.tab.task-2")))), !embedded);
    const auto result = t.matchesGolden(golden(embedded ? "agent_team_terminal_slot.png" : "agent_team_terminal_full.png"));
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace agent_team_terminal_page_test
}  // namespace tarvik
