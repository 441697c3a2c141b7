#include "app/agent_team/agent_team_page.hpp"

#include "app/agent_team/agent_team_run_file.hpp"
#include "app/agent_team/testing/agent_team_page_fixture.hpp"
#include "app/knowledge/knowledge_trace.hpp"
#include "app/settings/agent_settings_store.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/prefs/preferences_store.hpp"

#include "app/agent_team/agent_team_task_actions.hpp"
#include "platform/process/child_process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace tarvik {
namespace agent_team_page_test {

using S = TeamTaskStatus;

std::string golden(const std::string& name) { return std::string(TARVIK_TEST_DATA_DIR) + "/" + name; }

std::shared_ptr<const KnowledgeTrace> traceWith(int items) {
  auto trace = std::make_shared<KnowledgeTrace>();
  trace->question = "로그인 화면";
  for (int i = 1; i <= items; ++i) {
    const std::string id = "n" + std::to_string(i);
    trace->seeds.push_back(id);
    trace->nodes.push_back(KnowledgeTraceNode{.id = id, .label = "문서 " + std::to_string(i)});
    trace->evidence.push_back(KnowledgeEvidence{.rank = i, .nodeId = id, .label = "문서 " + std::to_string(i),
                                                .sourceFile = "docs/" + id + ".md"});
  }
  return trace;
}

TeamTaskSnapshot storedTask(int n, S status, CodingAgent agent, std::string title) {
  const std::string id = "task-" + std::to_string(n);
  return TeamTaskSnapshot{.id = id,
                          .spec = {.title = std::move(title), .prompt = "p", .provider = agent, .interactive = n % 2 == 1},
                          .status = status,
                          .worktreePath = "/home/dev/.local/share/tarvik/agent-teams/worktrees/r1/" + id,
                          .branch = "tarvik/team/r1/" + id};
}

class AgentTeamPageTest : public testing::AgentTeamViewTest {
 protected:
  void TearDown() override {
    if (tester) tester->pumpWidget(engine::SizedBox::shrink());
    prefs.reset();
    AgentViewTestBase::TearDown();
  }
  using AgentViewTestBase = testing::AgentTeamViewTest;

  /// Starts the tester and a preferences file for the agents' settings.
  void begin(engine::Size size, std::filesystem::path repoPath = {}) {
    start(size, std::move(repoPath));
    prefs = run(platform::PreferencesStore::open(base / "prefs.json"));
  }
  AgentSettingsStore store() { return AgentSettingsStore(*prefs); }
  void storeRuns(const std::vector<TeamRunSnapshot>& runs) {
    std::filesystem::create_directories(team());
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const auto& r : runs) all.push_back(r.toJson());
    std::ofstream(team() / "agent-teams.json") << all.dump();
  }
  void showPage(std::optional<std::string> projectPath) {
    controller();
    tester->pumpWidget(app(AgentTeamPage({.controller = &controller(),
                                          .projectPath = std::move(projectPath),
                                          .onOpenWorktree = [this](const std::string& p) { events.push_back("open " + p); },
                                          .onChooseProject = [this] { events.push_back("choose"); },
                                          .onAgentSettings = [this] { events.push_back("settings"); },
                                          .onShowEvidence =
                                              [this](std::shared_ptr<const KnowledgeTrace> t) {
                                                events.push_back("evidence " + std::to_string(t->evidence.size()));
                                              },
                                          .settingsStore = store(),
                                          .checkAgent = [this](AgentLaunchProfile profile) -> awaitable<void> {
                                            checked.push_back(profile.agent);
                                            if (checkFailure) throw platform::StateError(*checkFailure);
                                            // Started as the probe starts it, on a PATH without it.
                                            if (programMissing) platform::ExecImage(profile.command(), {"--version"}, {{"PATH", "/nonexistent"}});
                                            co_return;
                                          },
                                          .confirmTrust = [this](std::string path, std::set<CodingAgent> agents)
                                              -> awaitable<std::optional<WorkspaceTrust>> {
                                            trustAsked.emplace_back(path, agents);
                                            co_return trustAnswer;
                                          }}),
                           true, true));
    // The profiles have loaded once the first draft shows its agent's profile line.
    waitUntil([&] { return tester->exists(byKey("team.profile.0")) || tester->exists(byKey("team.error")); });
  }
  bool enabled(const std::string& key) { return tester->widget<views::TarvikButton>(byKey(key)).props.onPressed != nullptr; }
  std::string textOf(const std::string& key) { return tester->widget<engine::Text>(byKey(key)).props.text; }
  void tapButton(const std::string& key) {
    tester->tap(byKey(key));
    tester->pumpAndSettle();
  }
  void fillDraft(int id, const std::string& title, const std::string& prompt) {
    tester->enterText(byKey("team.title." + std::to_string(id)), title);
    tester->enterText(byKey("team.prompt." + std::to_string(id)), prompt);
    tester->pumpAndSettle();
  }

  std::unique_ptr<platform::PreferencesStore> prefs;
  std::vector<std::string> events;
  std::vector<CodingAgent> checked;
  std::optional<std::string> checkFailure;
  bool programMissing = false;
  std::vector<std::pair<std::string, std::set<CodingAgent>>> trustAsked;
  std::optional<WorkspaceTrust> trustAnswer = WorkspaceTrust::trusted;
};

TEST_F(AgentTeamPageTest, TheComposerKeepsOneToEightDraftsAndRenumbersThemAfterARemoval) {
  begin({900, 3000});
  showPage(repo.string());
  EXPECT_FALSE(enabled("team.delete.0"));
  for (int i = 0; i < 7; ++i) tapButton("team.add");
  EXPECT_TRUE(tester->exists(engine::find::text("8/8 작업")));
  EXPECT_FALSE(enabled("team.add"));
  EXPECT_TRUE(enabled("team.delete.7"));
  tapButton("team.delete.7");
  tapButton("team.delete.6");
  tapButton("team.delete.5");
  tapButton("team.delete.4");
  tapButton("team.delete.3");
  // Three drafts with ids 0, 1, 2: removing the second renumbers the third but keeps its id.
  tapButton("team.delete.1");
  EXPECT_EQ(textOf("team.draft.header.2"), "작업 2");
  EXPECT_TRUE(tester->exists(byKey("team.title.2")));
  EXPECT_FALSE(tester->exists(byKey("team.title.1")));
  tapButton("team.add");
  EXPECT_EQ(textOf("team.draft.header.8"), "작업 3");
}

TEST_F(AgentTeamPageTest, StartingChecksTheDraftsEachAgentOnceAndTheTrust) {
  begin({900, 3000});
  fake("codex", "if [ \"$1\" = --help ]; then exit 0; fi\nsleep 600");
  showPage(repo.string());
  tapButton("team.add");
  tapButton("team.add");
  fillDraft(0, "가", "할 일");
  fillDraft(1, "   ", "할 일");
  fillDraft(2, "다", "할 일");
  tapButton("team.start");
  EXPECT_EQ(textOf("team.error"), "모든 작업의 이름과 지시 내용을 입력해 주세요.");
  EXPECT_TRUE(checked.empty());
  EXPECT_TRUE(enabled("team.add"));

  fillDraft(1, "나", "할 일");
  trustAnswer = std::nullopt;
  tapButton("team.start");
  ASSERT_TRUE(waitUntil([&] { return trustAsked.size() == 1 && enabled("team.add"); }));
  EXPECT_EQ(checked, std::vector<CodingAgent>{CodingAgent::codex});
  EXPECT_EQ(trustAsked[0].first, repo.string());
  EXPECT_EQ(trustAsked[0].second, std::set<CodingAgent>{CodingAgent::codex});
  EXPECT_FALSE(tester->exists(byKey("team.error")));
  EXPECT_FALSE(tester->exists(byKey("team.notice")));
  EXPECT_TRUE(controller().runs().empty());

  trustAnswer = WorkspaceTrust::untrusted;
  tapButton("team.start");
  ASSERT_TRUE(waitUntil([&] { return tester->exists(byKey("team.notice")); }));
  EXPECT_EQ(textOf("team.notice"),
            "이 저장소를 신뢰하지 않아 제한 모드(읽기 전용)로 실행해요. 설정 › 저장소 신뢰에서 신뢰할 수 있어요.");
  ASSERT_EQ(controller().runs().size(), 1u);
  const auto started = controller().runs()[0];
  EXPECT_EQ(started.maxConcurrent, 2);
  ASSERT_EQ(started.tasks.size(), 3u);
  EXPECT_EQ(started.tasks[1].spec.title, "나");
  EXPECT_TRUE(started.tasks[1].spec.interactive);
  EXPECT_FALSE(enabled("team.start"));  // the controller is busy now
  cancelEventually(started.id);
}

TEST_F(AgentTeamPageTest, HiddenAgentsLeaveTheComposerAndStopTheStart) {
  begin({900, 3000});
  run(store().save({.agent = CodingAgent::codex, .enabled = false}, false));
  showPage(repo.string());
  // The first draft takes the first shown agent; codex has no button.
  EXPECT_FALSE(tester->exists(byKey("team.provider.0.codex")));
  EXPECT_TRUE(tester->exists(engine::find::text("✓ Claude Code")));
  tapButton("team.add");
  EXPECT_TRUE(tester->exists(byKey("team.provider.1.claude")));
  EXPECT_EQ(textOf("team.profile.1"), "CLI 기본 모델 · 코드 수정");

  // Hiding the provider of existing drafts keeps it, drops its button and fails the start.
  run(store().save({.agent = CodingAgent::claude, .model = "sonnet", .enabled = false}, false));
  waitUntil([&] { return !tester->exists(byKey("team.provider.0.claude")); });
  EXPECT_FALSE(tester->exists(byKey("team.provider.0.claude")));
  fillDraft(0, "가", "할 일");
  fillDraft(1, "나", "할 일");
  tapButton("team.start");
  ASSERT_TRUE(waitUntil([&] { return tester->exists(byKey("team.error")); }));
  EXPECT_EQ(textOf("team.error"),
            "팀 실행을 시작하지 못했습니다. Claude Code가 설정에서 숨겨져 있어요. 다른 에이전트를 선택해 주세요.");
  EXPECT_TRUE(checked.empty());

  run(store().save({.agent = CodingAgent::opencode, .enabled = false}, false));
  ASSERT_TRUE(waitUntil([&] { return tester->exists(byKey("team.noAgents")); }));
  EXPECT_FALSE(enabled("team.start"));
}

TEST_F(AgentTeamPageTest, AMissingAgentProgramIsNamedWithWhereToSetIt) {
  begin({900, 3000});
  showPage(repo.string());
  programMissing = true;
  fillDraft(0, "가", "할 일");
  tapButton("team.start");
  ASSERT_TRUE(waitUntil([&] { return tester->exists(byKey("team.error")); }));
  EXPECT_EQ(textOf("team.error"),
            "팀 실행을 시작하지 못했습니다. Codex 실행 파일(codex)을 찾지 못했어요. 설치한 뒤 다시 시도하거나, "
            "설정 › 에이전트 › Codex에서 실행 파일 경로를 지정해 주세요.");
  EXPECT_TRUE(controller().runs().empty());
  // The same failure from a later step, where the agent is not known, still names the program.
  EXPECT_EQ(agentTeamFailureText(platform::ProgramNotFound("claude")),
            "실행 파일(claude)을 찾지 못했어요. 설치한 뒤 다시 시도하거나, 설정 › 에이전트에서 실행 파일 경로를 지정해 주세요.");
}

TEST_F(AgentTeamPageTest, AFailedProfileLoadBlocksTheStartUntilTheSettingsAreSaved) {
  begin({900, 2400});
  run(prefs->setString(AgentSettingsStore::profileKey(CodingAgent::codex), "[1]"));
  showPage(repo.string());
  ASSERT_TRUE(tester->exists(byKey("team.error")));
  EXPECT_TRUE(textOf("team.error").starts_with("에이전트 설정을 불러오지 못했어요. ")) << textOf("team.error");
  EXPECT_FALSE(enabled("team.start"));
  // Saving a profile in the settings reloads them.
  run(store().save({.agent = CodingAgent::codex, .model = "o4", .enabled = true}, false));
  ASSERT_TRUE(waitUntil([&] { return !tester->exists(byKey("team.error")); }));
  EXPECT_TRUE(enabled("team.start"));
  EXPECT_EQ(textOf("team.profile.0"), "o4 · 코드 수정");
}

TEST_F(AgentTeamPageTest, TaskCardsShowTheOutputTailTheEvidenceAndCopyThePath) {
  begin({900, 2600});
  TeamRunSnapshot stored{.id = "1700000000000000-1", .repositoryPath = "/home/dev/apps/shop", .maxConcurrent = 3};
  auto longOutput = storedTask(1, S::review, CodingAgent::claude, "긴 출력");
  longOutput.output = "X" + std::string(6000, 'a');
  longOutput.evidence = traceWith(0);
  auto empty = storedTask(2, S::completed, CodingAgent::codex, "빈 출력");
  empty.evidence = traceWith(2);
  auto plain = storedTask(3, S::failed, CodingAgent::opencode, "근거 없이");
  stored.tasks = {longOutput, empty, plain};
  storeRuns({stored});
  showPage(repo.string());
  const std::string suffix = stored.id + "/";
  const std::string shown = textOf("team.task.output." + suffix + "task-1");
  EXPECT_EQ(shown.size(), 6000u);
  EXPECT_EQ(shown.find('X'), std::string::npos);
  EXPECT_FALSE(tester->exists(byKey("team.task.output." + suffix + "task-2")));
  EXPECT_TRUE(tester->exists(byKey("team.evidence.none." + stored.id + ".task-1")));
  EXPECT_FALSE(tester->exists(byKey("team.evidence." + stored.id + ".task-1")));
  EXPECT_FALSE(tester->exists(byKey("team.evidence.none." + stored.id + ".task-3")));
  EXPECT_FALSE(tester->exists(byKey("team.evidence." + stored.id + ".task-3")));
  tapButton("team.evidence." + stored.id + ".task-2");
  EXPECT_EQ(events, std::vector<std::string>{"evidence 2"});
  EXPECT_EQ(textOf("team.run.header." + stored.id), "3개 작업 · 최대 3개 병렬");
  EXPECT_EQ(tester->widget<views::TarvikButton>(byKey("team.terminal.open." + suffix + "task-2")).props.label, "실행 기록 열기");

  tapButton("team.worktree.copy." + suffix + "task-2");
  ASSERT_TRUE(waitUntil([&] { return tester->exists(byKey("team.notice")); }));
  EXPECT_EQ(textOf("team.notice"), "작업공간 경로를 복사했습니다.");
  EXPECT_EQ(run(tester->dispatcher().clipboard().getText()), *empty.worktreePath);
}

TEST_F(AgentTeamPageTest, AChangedTaskRebuildsItsOwnCardAndKeptCardsCallTheLatestCallbacks) {
  begin({900, 2600});
  TeamRunSnapshot stored{.id = "1700000000000000-1", .repositoryPath = "/home/dev/apps/shop", .maxConcurrent = 2};
  stored.tasks = {storedTask(1, S::review, CodingAgent::codex, "결제"), storedTask(2, S::review, CodingAgent::claude, "로그인")};
  storeRuns({stored});
  controller();
  // The page under a parent that rebuilds it with callbacks naming the generation.
  engine::ValueNotifier<int> generation(1);
  tester->pumpWidget(app(engine::ListenableBuilder(
      {.listenable = &generation,
       .builder = [this, &generation](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
         const std::string name = std::to_string(generation.value());
         return AgentTeamPage({.controller = &controller(),
                               .projectPath = repo.string(),
                               .onOpenWorktree = [this, name](const std::string& p) { events.push_back(name + " " + p); },
                               .onAgentSettings = [] {},
                               .onShowEvidence = [](std::shared_ptr<const KnowledgeTrace>) {}});
       }})));
  tester->pumpAndSettle();
  const std::string suffix = stored.id + "/";
  auto cardOf = [&](const std::string& task) { return &tester->element(byKey("team.task." + suffix + task)).widget(); };
  const auto* first = cardOf("task-1");
  const auto* second = cardOf("task-2");

  run(controller().renameTask(stored.id, "task-2", "로그인 수정"));
  tester->pumpAndSettle();
  EXPECT_EQ(textOf("team.task.title." + suffix + "task-2"), "로그인 수정");
  EXPECT_NE(cardOf("task-2"), second);
  EXPECT_EQ(cardOf("task-1"), first);

  // Rebuilt with other callbacks, the page keeps the unchanged card, which calls the new one.
  generation.setValue(2);
  tester->pumpAndSettle();
  EXPECT_EQ(cardOf("task-1"), first);
  tapButton("team.worktree.open." + suffix + "task-1");
  EXPECT_EQ(events, std::vector<std::string>{"2 " + *stored.tasks[0].worktreePath});
  tester->pumpWidget(engine::SizedBox::shrink());
}

/// Restored runs holding every finished status, a live run whose first task is still
/// making its worktree and whose second waits, two refused hosts and three drafts.
class AgentTeamPageGolden : public AgentTeamPageTest,
                            public ::testing::WithParamInterface<std::pair<double, const char*>> {};

TEST_P(AgentTeamPageGolden, EveryStatusColourWithDraftsAndRefusedHosts) {
  const auto [width, name] = GetParam();
  begin({width, width > 1000 ? 2150.0 : 3600.0}, std::string("/tmp/tarvik-team-golden-") + (width > 1000 ? "wide" : "narrow"));
  TeamRunSnapshot stored{.id = "1700000000000000-1", .repositoryPath = "/home/dev/apps/shop", .maxConcurrent = 2};
  auto review = storedTask(1, S::review, CodingAgent::claude, "로그인 화면 다듬기");
  review.output = "변경한 파일: lib/login.dart\n테스트 12개 통과";
  review.evidence = traceWith(2);
  auto completed = storedTask(2, S::completed, CodingAgent::codex, "결제 오류 고치기");
  completed.evidence = traceWith(0);
  auto failed = storedTask(3, S::failed, CodingAgent::opencode, "설정 화면 번역");
  failed.error = "에이전트가 코드 2로 끝났습니다.";
  auto cancelled = storedTask(4, S::cancelled, CodingAgent::claude, "아이콘 교체");
  cancelled.worktreePath.reset();
  cancelled.branch.reset();
  auto interrupted = storedTask(5, S::interrupted, CodingAgent::codex, "README 정리");
  interrupted.error = "앱이 종료되어 작업이 중단되었습니다.";
  stored.tasks = {review, completed, failed, cancelled, interrupted};
  storeRuns({stored});
  const auto flag = base / "hold";
  holdWorktreeCreation(flag);
  fake("codex", "if [ \"$1\" = --help ]; then exit 0; fi\nsleep 600");
  controller();
  const auto live = run(controller().startRun(
      1, repo.string(),
      {{.title = "장바구니 화면", .prompt = "p", .provider = CodingAgent::codex, .interactive = true},
       {.title = "주문 내역 API", .prompt = "p", .provider = CodingAgent::claude, .interactive = true}},
      false));
  ASSERT_TRUE(waitUntil([&] { return statusOf(live, "task-1") == S::preparing; }));
  ASSERT_NE(sandbox, nullptr);
  sandbox->blockedHostEvents().emit(
      BlockedHostEvent{.host = "registry.npmjs.org", .at = {}, .label = "codex", .port = 443});
  sandbox->blockedHostEvents().emit(
      BlockedHostEvent{.host = "10.0.0.8", .at = {}, .label = "claude", .reason = BlockedHostReason::ipLiteral, .port = 443});
  showPage(repo.string());
  tapButton("team.add");
  tapButton("team.add");
  fillDraft(0, "검색 화면", "상품 검색 결과에 필터를 추가해 주세요.");
  tapButton("team.provider.1.claude");
  tapButton("team.parallel.3");
  tester->runAsync([] { return false; }, std::chrono::milliseconds(300));
  tester->pumpAndSettle();
  const auto result = tester->matchesGolden(golden(name));
  EXPECT_TRUE(result.matches) << result.message;
  std::filesystem::remove(flag);
  cancelEventually(live);
}

INSTANTIATE_TEST_SUITE_P(Widths, AgentTeamPageGolden,
                         ::testing::Values(std::pair{760.0, "agent_team_page_narrow.png"},
                                           std::pair{1050.0, "agent_team_page_wide.png"}));

}  // namespace agent_team_page_test
}  // namespace tarvik
