#include "app/agent_team/agent_team_task_actions.hpp"

#include "app/agent_team/testing/agent_team_page_fixture.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace agent_team_task_actions_test {

using Entry = CoreMenuItem<engine::WidgetRef>;
using S = TeamTaskStatus;

std::string golden(const std::string& name) { return std::string(TARVIK_TEST_DATA_DIR) + "/" + name; }

TeamTaskSnapshot sampleTask(S status, bool worktree = true) {
  TeamTaskSnapshot task{.id = "task-1",
                        .spec = {.title = "로그인 화면 다듬기", .prompt = "p", .provider = CodingAgent::claude},
                        .status = status};
  if (worktree) {
    task.worktreePath = "/home/dev/.local/share/tarvik/agent-teams/worktrees/r1/task-1";
    task.branch = "tarvik/team/r1/task-1";
  }
  return task;
}

std::vector<std::string> changedEntries(int count) {
  std::vector<std::string> entries;
  for (int i = 1; i <= count; ++i) entries.push_back("?? lib/screens/file_" + std::to_string(i) + ".dart");
  return entries;
}

class TaskActionsTest : public testing::AgentTeamViewTest {
 protected:
  /// Shows an empty page, then `props`' dialog over it.
  void showDialog(AgentTeamTaskDialog::Props props) {
    tester->pumpWidget(app(engine::Builder({.builder = [this](engine::BuildContext& c) -> engine::WidgetRef {
      host = &c;
      return engine::SizedBox::expand();
    }})));
    tester->pumpAndSettle();
    tester->binding().spawn(showAgentTeamTaskDialog(*host, std::move(props)));
    tester->pumpAndSettle();
  }
  std::vector<Entry> entriesFor(const TeamTaskSnapshot& task) {
    std::vector<Entry> out;
    controller();
    // The app keeps its first home: start from an empty tree each time.
    tester->pumpWidget(engine::SizedBox::shrink());
    tester->pumpWidget(app(engine::Builder({.builder = [&](engine::BuildContext& c) -> engine::WidgetRef {
      out = agentTeamTaskActions(c, controller(), "r1", task);
      return engine::SizedBox::shrink();
    }})));
    tester->pumpAndSettle();
    return out;
  }
  std::string textOf(const std::string& key) { return tester->widget<engine::Text>(byKey(key)).props.text; }
  bool dialogShown() { return tester->exists(byKey("team.task.dialog")); }

  engine::BuildContext* host = nullptr;
};

std::string describe(const Entry& e) {
  if (e.kind == CoreMenuItemKind::divider) return "—";
  std::string out = e.label;
  if (e.disabled) out += " (off)";
  if (e.description) out += " [" + *e.description + "]";
  if (e.children) {
    out += " {";
    for (const auto& child : *e.children) out += describe(child) + ";";
    out += "}";
  }
  return out;
}

TEST_F(TaskActionsTest, EntriesFollowTheTaskStatus) {
  start({800, 600});
  const struct {
    TeamTaskSnapshot task;
    std::vector<std::string> want;
  } cases[] = {
      {sampleTask(S::running),
       {"작업 이력·체크포인트", "—", "작업 이름 변경…", "상태 변경 (off) {검토 완료로 표시;검토 대기로 이동;}",
        "실행 중지", "—", "워크트리 정리… (off) [실행을 먼저 중지해 주세요.]"}},
      {sampleTask(S::review),
       {"작업 이력·체크포인트", "—", "작업 이름 변경…", "상태 변경 {검토 완료로 표시;검토 대기로 이동 (off);}", "—",
        "워크트리 정리…"}},
      {sampleTask(S::completed),
       {"작업 이력·체크포인트", "—", "작업 이름 변경…", "상태 변경 {검토 완료로 표시 (off);검토 대기로 이동;}", "—",
        "워크트리 정리…"}},
      {sampleTask(S::failed, false),
       {"작업 이력·체크포인트", "—", "작업 이름 변경…", "상태 변경 (off) {검토 완료로 표시;검토 대기로 이동;}", "—",
        "작업 기록 삭제…"}},
      {sampleTask(S::queued, false),
       {"작업 이력·체크포인트", "—", "작업 이름 변경…", "상태 변경 (off) {검토 완료로 표시;검토 대기로 이동;}",
        "실행 중지", "—", "작업 기록 삭제… (off) [실행을 먼저 중지해 주세요.]"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& e : entriesFor(c.task)) got.push_back(describe(e));
    EXPECT_EQ(got, c.want) << platform::enumValueName(c.task.status);
  }
  // Once the history view is installed, its entry opens it for this run and task.
  std::vector<std::string> opened;
  const AgentTeamHistoryOpener installed = agentTeamHistoryOpener();
  agentTeamHistoryOpener() = [&](engine::BuildContext&, AgentTeamController&, std::optional<std::string> run,
                                 std::optional<std::string> task) { opened.push_back(*run + "/" + *task); };
  const auto entries = entriesFor(sampleTask(S::review));
  EXPECT_FALSE(entries[0].disabled);
  (*entries[0].onSelected)();
  EXPECT_EQ(opened, std::vector<std::string>{"r1/task-1"});
  agentTeamHistoryOpener() = installed;
}

TEST_F(TaskActionsTest, AFailedMenuActionIsToldInADialog) {
  start({720, 480});
  // The controller holds no run "r1": stopping its task fails.
  const auto entries = entriesFor(sampleTask(S::running));
  const auto stop = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.label == "실행 중지"; });
  ASSERT_NE(stop, entries.end());
  (*stop->onSelected)();
  ASSERT_TRUE(waitUntil([&] { return tester->exists(byKey("team.action.failed")); }));
  EXPECT_TRUE(tester->exists(engine::find::text("작업을 변경하지 못했습니다")));
  tester->tap(byKey("team.action.failed.close"));
  tester->pumpAndSettle();
  EXPECT_FALSE(tester->exists(byKey("team.action.failed")));
}

TEST_F(TaskActionsTest, RenameRefusesABlankNameAndSavesTheTrimmedOne) {
  start({720, 480});
  std::vector<std::string> renamed;
  showDialog({.task = sampleTask(S::review),
              .onConfirm = [&](std::string title) -> awaitable<void> {
                renamed.push_back(title);
                co_return;
              },
              .rename = true});
  EXPECT_TRUE(tester->matchesGolden(golden("agent_team_rename_dialog.png")).matches);
  tester->enterText(byKey("team.task.name"), "   ");
  tester->tap(byKey("team.task.confirm"));
  tester->pumpAndSettle();
  EXPECT_EQ(textOf("team.task.error"), "작업 이름을 입력해 주세요.");
  EXPECT_TRUE(renamed.empty());
  tester->enterText(byKey("team.task.name"), "  결제 화면  ");
  tester->tap(byKey("team.task.confirm"));
  waitUntil([&] { return !renamed.empty(); });
  EXPECT_EQ(renamed, std::vector<std::string>{"결제 화면"});
  EXPECT_FALSE(dialogShown());
}

TEST_F(TaskActionsTest, ARemovalWithoutAWorktreeNamesNoPath) {
  start({720, 480});
  showDialog({.task = sampleTask(S::failed, false), .onConfirm = [](std::string) -> awaitable<void> { co_return; }});
  EXPECT_TRUE(tester->exists(engine::find::text("작업 목록에서 이 항목을 삭제합니다.")));
  EXPECT_FALSE(tester->exists(byKey("team.task.path")));
}

TEST_F(TaskActionsTest, ARemovalStoppedByChangesListsTwelveAndOffersToPreserveOrForce) {
  start({760, 1000});
  int attempts = 0;
  showDialog({.task = sampleTask(S::review),
              .onConfirm = [&](std::string) -> awaitable<void> {
                ++attempts;
                throw WorktreeHasChanges(changedEntries(15));
                co_return;
              },
              .onForce = []() -> awaitable<void> { co_return; },
              .onPreserve = []() -> awaitable<std::optional<std::string>> { co_return std::nullopt; }});
  EXPECT_TRUE(tester->matchesGolden(golden("agent_team_remove_dialog.png")).matches);
  tester->tap(byKey("team.task.confirm"));
  waitUntil([&] { return attempts == 1; });
  EXPECT_EQ(textOf("team.task.error"), "커밋하지 않은 변경 또는 추적되지 않은 파일(무시된 파일 포함)이 있습니다.");
  const std::string listed = tester->widget<kit::SelectableText>(byKey("team.task.changes")).props.text;
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 11);
  EXPECT_NE(listed.find("file_12.dart"), std::string::npos);
  EXPECT_EQ(listed.find("file_13.dart"), std::string::npos);
  EXPECT_EQ(textOf("team.task.more"), "외 3개 항목");
  EXPECT_FALSE(tester->exists(byKey("team.task.confirm")));
  EXPECT_TRUE(tester->exists(byKey("team.task.backup")));
  EXPECT_TRUE(tester->exists(byKey("team.task.force")));
  EXPECT_TRUE(tester->matchesGolden(golden("agent_team_remove_changes_dialog.png")).matches);
  // A preserve that finds nothing left to keep just closes.
  tester->tap(byKey("team.task.backup"));
  waitUntil([&] { return !dialogShown(); });
  EXPECT_FALSE(dialogShown());
}

TEST_F(TaskActionsTest, APreserveShowsTheRestoreCommandThatTheCopyButtonCopies) {
  start({720, 560});
  showDialog({.task = sampleTask(S::review),
              .onConfirm = [](std::string) -> awaitable<void> {
                throw WorktreeHasChanges(changedEntries(2));
                co_return;
              },
              .onPreserve = []() -> awaitable<std::optional<std::string>> { co_return "stash@{0}"; }});
  tester->tap(byKey("team.task.confirm"));
  waitUntil([&] { return tester->exists(byKey("team.task.backup")); });
  tester->tap(byKey("team.task.backup"));
  waitUntil([&] { return tester->exists(byKey("team.task.restore")); });
  EXPECT_EQ(tester->widget<kit::SelectableText>(byKey("team.task.restore")).props.text,
            "git stash apply --index stash@{0}");
  EXPECT_EQ(textOf("team.task.branch"), "브랜치: tarvik/team/r1/task-1");
  EXPECT_TRUE(tester->matchesGolden(golden("agent_team_preserved_dialog.png")).matches);
  tester->tap(byKey("team.task.copyRestore"));
  std::optional<std::string> copied;
  waitUntil([&] {
    copied = run(tester->dispatcher().clipboard().getText());
    return copied.has_value();
  });
  EXPECT_EQ(copied, "git stash apply --index stash@{0}");
  EXPECT_TRUE(dialogShown());
  tester->tap(byKey("team.task.close"));
  tester->pumpAndSettle();
  EXPECT_FALSE(dialogShown());
}

TEST_F(TaskActionsTest, TheForceDialogWantsTheTypedWordAndEmptiesItAfterAFailure) {
  start({760, 1100});
  int forced = 0;
  bool fail = true;
  tester->pumpWidget(app(engine::Builder({.builder = [this](engine::BuildContext& c) -> engine::WidgetRef {
    host = &c;
    return engine::SizedBox::expand();
  }})));
  std::optional<bool> result;
  tester->binding().spawn([](engine::BuildContext& c, ForceWorktreeDialog::Props props,
                             std::optional<bool>& result) -> awaitable<void> {
    result = co_await showForceWorktreeDialog(c, std::move(props));
  }(*host,
                                            {.title = "로그인 화면 다듬기",
                                             .worktreePath = sampleTask(S::review).worktreePath.value(),
                                             .changes = changedEntries(13),
                                             .onForce = [&]() -> awaitable<void> {
                                               ++forced;
                                               if (fail) throw platform::StateError("닫힌 에이전트 팀입니다.");
                                               co_return;
                                             }},
                                            result));
  tester->pumpAndSettle();
  EXPECT_TRUE(tester->matchesGolden(golden("agent_team_force_dialog.png")).matches);
  auto confirmEnabled = [&] { return tester->widget<kit::Button>(byKey("team.force.confirm")).props.onPressed != nullptr; };
  for (const auto& [typed, enabled] : {std::pair{"", false}, {"삭제하기", false}, {"삭 제", false}, {"  삭제 ", true}}) {
    tester->enterText(byKey("team.force.input"), typed);
    tester->pumpAndSettle();
    EXPECT_EQ(confirmEnabled(), enabled) << typed << "=[" << tester->widget<kit::TextField>(byKey("team.force.input")).props.controller->text() << "]";
  }
  tester->tap(byKey("team.force.confirm"));
  waitUntil([&] { return tester->exists(byKey("team.force.error")); });
  EXPECT_EQ(textOf("team.force.error"), "닫힌 에이전트 팀입니다.");
  EXPECT_EQ(tester->widget<kit::TextField>(byKey("team.force.input")).props.controller->text(), "");
  EXPECT_FALSE(confirmEnabled());
  fail = false;
  tester->enterText(byKey("team.force.input"), "삭제");
  tester->pumpAndSettle();
  tester->tap(byKey("team.force.confirm"));
  waitUntil([&] { return result.has_value(); });
  EXPECT_EQ(forced, 2);
  EXPECT_EQ(result, true);
}

/// A real run whose first task leaves fifteen new files in its worktree and whose second
/// leaves none; the tasks are removed through their menu entries.
TEST_F(TaskActionsTest, RemovalOverRealGitPreservesChangesAndClosesOnlyTheShownTasksSlot) {
  start({900, 800});
  fake("claude",
       "cat > /dev/null\n"
       "case \"$PWD\" in *task-1) for i in $(seq 1 15); do echo x > \"new_$i.txt\"; done;; esac\n"
       "echo '{\"type\":\"result\",\"is_error\":false}'");
  TeamTaskSpec spec{.title = "a", .prompt = "p", .provider = CodingAgent::claude};
  const auto runId = run(controller().startRun(2, repo.string(), {spec, spec}, false));
  ASSERT_TRUE(waitUntil([&] { return !controller().busy() && !controller().hasOwnedIo(); }));
  ASSERT_EQ(statusOf(runId, "task-1"), S::review);

  std::vector<Entry> entries;
  controller();
  auto probe = [&](const std::string& taskId) {
    const TeamTaskSnapshot task = *taskOf(runId, taskId);
    tester->pumpWidget(engine::SizedBox::shrink());
    tester->pumpWidget(app(engine::Builder({.builder = [&, task](engine::BuildContext& c) -> engine::WidgetRef {
                             entries = agentTeamTaskActions(c, controller(), runId, task);
                             return engine::SizedBox::expand();
                           }}),
                           true));
    tester->pumpAndSettle();
  };
  auto chooseRemoval = [&] {
    (*entries.back().onSelected)();
    tester->pumpAndSettle();
  };

  probe("task-2");
  ASSERT_NE(slot, nullptr);
  slot->open("agent-team/" + runId + "/task-1", [](engine::BuildContext&) { return engine::SizedBox::shrink(); });
  chooseRemoval();
  tester->tap(byKey("team.task.confirm"));
  ASSERT_TRUE(waitUntil([&] { return !dialogShown(); }));
  EXPECT_EQ(taskOf(runId, "task-2"), nullptr);
  EXPECT_TRUE(slot->isOpen());

  probe("task-1");
  slot->open("agent-team/" + runId + "/task-1", [](engine::BuildContext&) { return engine::SizedBox::shrink(); });
  chooseRemoval();
  tester->tap(byKey("team.task.confirm"));
  ASSERT_TRUE(waitUntil([&] { return tester->exists(byKey("team.task.more")); }));
  EXPECT_EQ(textOf("team.task.more"), "외 3개 항목");
  EXPECT_TRUE(slot->isOpen());
  tester->tap(byKey("team.task.backup"));
  ASSERT_TRUE(waitUntil([&] { return tester->exists(byKey("team.task.restore")); }));
  const std::string command = tester->widget<kit::SelectableText>(byKey("team.task.restore")).props.text;
  EXPECT_TRUE(command.starts_with("git stash apply --index refs/tarvik/worktree-backups/" + runId + "/task-1/"))
      << command;
  EXPECT_FALSE(slot->isOpen());
  EXPECT_TRUE(controller().runs().empty());
}

}  // namespace agent_team_task_actions_test
}  // namespace tarvik
