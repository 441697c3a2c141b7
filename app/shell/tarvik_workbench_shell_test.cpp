// The top bar, the chat area and its conversations, settings and updates, and the exit request.

#include "app/shell/tarvik_workbench.hpp"

#include "app/shell/testing/workbench_fixture.hpp"

namespace tarvik {
namespace tarvik_workbench_test {

using namespace std::chrono_literals;
using engine::find::byKey;

TEST_F(TarvikWorkbenchTest, TheTopBarSwitchesViewsLeadsToTheBranchAndDeploymentsAndTheSidebarReportsCollapsing) {
  engine::ReducedMotion::Scope motion(true);
  auto entry = [](std::string path, std::string name) {
    ProjectEntry e;
    e.path = std::move(path);
    e.name = std::move(name);
    return e;
  };
  projects = {entry(root.string(), "동네 빵집"), entry("/work/gym", "헬스장")};
  openFolder();
  ASSERT_TRUE(t->exists(byKey(k("tarvik.top_bar"))));
  // The open folder is named by its project, in the code sidebar's identity.
  EXPECT_TRUE(t->exists(byKey(k("tarvik.sidebar.project"))));
  EXPECT_FALSE(t->exists(byKey(k("tarvik.top_bar.project"))));
  EXPECT_EQ(state().workspaceDisplayName(), "동네 빵집");
  ASSERT_TRUE(t->exists(byKey(k("tarvik.top_bar.branch"))));
  EXPECT_TRUE(t->exists(engine::find::text(*state().gitBranch())));

  // Collapsing moves the identity into the bar and tells the owner each time.
  state().toggleSidebar();
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(byKey(k("tarvik.top_bar.project"))));
  state().toggleSidebar();
  t->pumpAndSettle();
  EXPECT_FALSE(t->exists(byKey(k("tarvik.top_bar.project"))));
  EXPECT_EQ(collapsedReports, (std::vector<bool>{true, false}));

  // The project menu switches through the owner.
  t->tap(byKey(k("tarvik.sidebar.project")));
  t->pumpAndSettle();
  t->tap(engine::find::text("헬스장"));
  t->pumpAndSettle();
  EXPECT_EQ(picked, (std::vector<std::string>{"/work/gym"}));

  t->tap(byKey(k("tarvik.top_bar.branch")));
  t->pumpAndSettle();
  EXPECT_EQ(state().layout().navigationTab(), NavigationTab::sourceControl);

  t->tap(byKey(k("tarvik.top_bar.deploy")));
  // Both sidebar faces carry the header; the code face's (with the identity) is shown,
  // and "앱 목록" is its first row.
  const auto header = t->getRect(engine::find::byPredicate([](const engine::Widget& w) {
    const auto* h = dynamic_cast<const TarvikAppSidebarHeader*>(&w);
    return h && h->props.identity != nullptr;
  }));
  t->tapAt({header.left + 40, header.top + 16});
  EXPECT_EQ(destinations, (std::vector<RenewalDestination>{RenewalDestination::deploy, RenewalDestination::apps}));

  // Without an active tab the code view has no split; the chat view splits the preview.
  EXPECT_FALSE(t->exists(byKey(k("tarvik.top_bar.split"))));
  t->tap(engine::find::byPredicate([label = std::string(workspaceViewLabel(TarvikWorkspaceView::chat))](
                                       const engine::Widget& w) {
    const auto* s = dynamic_cast<const engine::Semantics*>(&w);
    return s && s->props.properties.label == label;
  }));
  t->pumpAndSettle();
  EXPECT_EQ(state().layout().mode(), TarvikShellMode::chat);
  EXPECT_FALSE(t->exists(byKey(k("tarvik.top_bar.right_panel"))));
  ASSERT_TRUE(t->exists(byKey(k("tarvik.top_bar.split"))));
  t->tap(byKey(k("tarvik.top_bar.split")));
  t->pumpAndSettle();
  EXPECT_NE(state().runPreview().effectivePreviewPlacement(), PreviewPlacement::hidden);
}

TEST_F(TarvikWorkbenchTest, TheChatSidebarListsTheFoldersTitledConversationsAndStartsAndOpensThem) {
  engine::ReducedMotion::Scope motion(true);
  auto rows = std::make_unique<WorkbenchMemoryRows>();
  rows->rows = {workbenchSessionRow("s1", root.string(), "로그인 화면 고치기", "2026-03-01T10:20:30.123"),
                workbenchSessionRow("s2", root.string(), std::nullopt, "2026-03-02T10:20:30.123"),
                workbenchSessionRow("s3", "/work/other", "다른 폴더의 대화", "2026-03-02T10:20:30.123")};
  rows->active[root.string()] = "s1";
  auto* stored = rows.get();
  builderSessions = std::make_unique<BuilderSessionStore>(std::move(rows));
  initialMode = TarvikShellMode::chat;
  openFolder();

  ASSERT_TRUE(t->exists(byKey(k("tarvik.sidebar.session.s1"))));
  EXPECT_TRUE(t->exists(engine::find::text("반영됨")));
  EXPECT_FALSE(t->exists(byKey(k("tarvik.sidebar.session.s2"))));
  EXPECT_FALSE(t->exists(engine::find::text("다른 폴더의 대화")));

  t->tap(byKey(k("tarvik.sidebar.new_task")));
  t->pumpAndSettle();
  const auto sessions = builderSessions->sessionsFor(root.string());
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(stored->active[root.string()], sessions.back()->id());

  t->tap(byKey(k("tarvik.sidebar.session.s1")));
  t->pumpAndSettle();
  EXPECT_EQ(stored->active[root.string()], "s1");
  t->pumpWidget(engine::SizedBox({}));
  builderSessions.reset();
}

TEST_F(TarvikWorkbenchTest, GoldenChatViewWithTheFoldersConversations) {
  engine::ReducedMotion::Scope motion(true);
  initialMode = TarvikShellMode::chat;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    auto rows = std::make_unique<WorkbenchMemoryRows>();
    rows->rows = {workbenchSessionRow("s1", root.string(), "예약 화면에 달력 넣기", "2026-03-01T10:20:30.123"),
                  workbenchSessionRow("s2", root.string(), "Login page fix", "2026-03-02T09:00:00.000")};
    rows->active[root.string()] = "s2";
    builderSessions = std::make_unique<BuilderSessionStore>(std::move(rows));
    openFolder(dark);
    ASSERT_TRUE(t->exists(byKey(k("tarvik.sidebar.session.s2"))));
    ASSERT_TRUE(languageServerShownAbsent());
    t->pumpAndSettle();
    const auto result = t->matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/tarvik_workbench_chat_" +
                                         (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
    t->pumpWidget(engine::SizedBox({}));
    t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
    builderSessions.reset();
  }
}

TEST_F(TarvikWorkbenchTest, TheExitRequestAsksAboutUnsavedEditsFirst) {
  engine::ReducedMotion::Scope motion(true);
  useExitRequest();
  auto& exit = *exitRequest;
  openFolder();
  openDocument("README.md");
  openDocument("lib/main.dart");
  edit("README.md", "# demo\nsaved on the way out\n");
  edit("lib/main.dart", "void main() {}\n");
  // The second one's save will be refused: its file changed behind the editor.
  put("lib/main.dart", "// elsewhere\n");

  // The window's close: asked once, however often it is pressed.
  exit.request();
  exit.request();
  t->pumpAndSettle();
  ASSERT_TRUE(t->exists(byKey(k("tarvik.disposition.dialog"))));
  EXPECT_EQ(t->findAll(byKey(k("tarvik.disposition.dialog"))).size(), 1u);
  EXPECT_TRUE(t->exists(engine::find::text("닫기 전에 처분이 필요합니다")));
  EXPECT_TRUE(t->exists(engine::find::text("README.md")));
  EXPECT_TRUE(t->exists(engine::find::text("lib/main.dart")));

  // Save all with one failing save: the dialog stays with the failure and its retry.
  t->tap(byKey(k("tarvik.disposition.save_all_and_continue_button")));
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(k("tarvik.disposition.failure_list"))); }));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::text("일부 파일을 저장하지 못했습니다")));
  EXPECT_TRUE(t->exists(byKey(k("tarvik.disposition.retry_button"))));
  EXPECT_TRUE(t->exists(byKey(k("tarvik.disposition.discard_failed_and_continue_button"))));
  EXPECT_EQ(get("README.md"), "# demo\nsaved on the way out\n");
  EXPECT_EQ(exits, 0);

  // Cancel keeps everything: the program, the document and its edit.
  t->tap(byKey(k("tarvik.disposition.cancel_button")));
  ASSERT_TRUE(settleUntil([&] { return !exit.pending() && !t->exists(byKey(k("tarvik.disposition.dialog"))); }));
  t->pumpAndSettle();
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(textOf("lib/main.dart"), "void main() {}\n");
  using Step = WorkspaceCloseStep;
  EXPECT_EQ(state().services().scope()->closeSteps(), std::vector<Step>{Step::disposition});
  EXPECT_NE(state().services().watcher(), nullptr);

  // The quit command comes the same way; dropping the failed edit ends the program.
  state().commands().find("app.quit")->invokeAllowed();
  t->pumpAndSettle();
  ASSERT_TRUE(t->exists(byKey(k("tarvik.disposition.dialog"))));
  t->tap(byKey(k("tarvik.disposition.discard_all_and_continue_button")));
  ASSERT_TRUE(settleUntil([&] { return exits == 1; }));
  EXPECT_EQ(state().services().scope()->closeSteps(),
            (std::vector<Step>{Step::disposition, Step::cancelSearches, Step::stopLanguageServer,
                               Step::terminateSessions, Step::stopWatching, Step::releaseBuffers}));
  EXPECT_EQ(get("lib/main.dart"), "// elsewhere\n");
}

TEST_F(TarvikWorkbenchTest, WithNothingUnsavedTheExitRequestEndsWithoutAsking) {
  useExitRequest();
  auto& exit = *exitRequest;
  openFolder();
  exit.request();
  ASSERT_TRUE(t->runAsync([&] { return exits == 1; }));
  t->pumpAndSettle();
  EXPECT_FALSE(t->exists(byKey(k("tarvik.disposition.dialog"))));
  // Once the workbench is gone, nothing is left to ask.
  t->pumpWidget(engine::SizedBox({}));
  exit.request();
  EXPECT_EQ(exits, 2);
}

TEST_F(TarvikWorkbenchTest, CheckingForUpdatesOpensTheDialogWithLiveCounts) {
  engine::ReducedMotion::Scope motion(true);
  int shown = 0;
  UpdateDialogCounts counts;
  updates.showDialog = [&](engine::BuildContext&, UpdateDialogCounts c) {
    ++shown;
    counts = std::move(c);
  };
  openFolder();
  openFromExplorer("README.md", "README.md");
  edit("README.md", "# demo\nunsaved\n");
  t->pump(300ms);
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::text("변경됨")));

  const auto* check = state().commands().find("app.checkForUpdates");
  ASSERT_NE(check, nullptr);
  ASSERT_TRUE(check->isEnabled());
  check->invokeAllowed();
  ASSERT_EQ(shown, 1);
  EXPECT_EQ(counts.unsavedDocuments(), 1);
  EXPECT_EQ(counts.runningSessions(), 0);

  // The counts follow the folder while the dialog is open.
  state().commands().find("terminal.new")->invokeAllowed();
  ASSERT_TRUE(settleUntil([&] { return counts.runningSessions() == 1; }));
  state().commands().find("editor.save")->invokeAllowed();
  ASSERT_TRUE(settleUntil([&] { return counts.unsavedDocuments() == 0; }));

  // The settings' about section checks through the same command.
  state().layout().setSettingsOpen(true);
  t->pumpAndSettle();
  t->tap(byKey(k("tarvik.settings.nav.about")));
  t->pumpAndSettle();
  t->tap(byKey(k("tarvik.settings.about.updates")));
  t->pumpAndSettle();
  EXPECT_EQ(shown, 2);
}

TEST_F(TarvikWorkbenchTest, GoldenBuilderChatOfTheActiveSessionInTheChatArea) {
  engine::ReducedMotion::Scope motion(true);
  initialMode = TarvikShellMode::chat;
  builderChatShown = true;
  auto rows = std::make_unique<WorkbenchMemoryRows>();
  rows->rows = {workbenchSessionRow("s1", root.string(), "예약 화면에 달력 넣기", "2026-03-01T10:20:30.123"),
                workbenchSessionRow("s2", root.string(), "로그인 버튼 색을 바꿔 줘", "2026-03-02T09:00:00.000")};
  rows->active[root.string()] = "s2";
  builderSessions = std::make_unique<BuilderSessionStore>(std::move(rows));
  openFolder(true);
  ASSERT_TRUE(languageServerShownAbsent());
  ASSERT_TRUE(t->exists(byKey(k("workspace-chat-s2"))));
  EXPECT_TRUE(t->exists(engine::find::text("로그인 버튼 색을 바꿔 줘")));
  t->pumpAndSettle();
  const auto result = t->matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/tarvik_workbench_builder_chat_dark.png");
  EXPECT_TRUE(result.matches) << result.message;

  // Picking the other session in the sidebar shows its own chat, under its own key.
  t->tap(byKey(k("tarvik.sidebar.session.s1")));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(byKey(k("workspace-chat-s1"))));
  EXPECT_FALSE(t->exists(byKey(k("workspace-chat-s2"))));
  t->pumpWidget(engine::SizedBox({}));
  t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
  builderSessions.reset();
}

TEST_F(TarvikWorkbenchTest, GoldenSettingsOpenOverTheWorkspace) {
  engine::ReducedMotion::Scope motion(true);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    openFolder(dark);
    openFromExplorer("README.md", "README.md");
    state().layout().setSettingsOpen(true);
    t->pumpAndSettle();
    // Without the updater the about section shows the versions alone.
    t->tap(byKey(k("tarvik.settings.nav.about")));
    t->pumpAndSettle();
    ASSERT_TRUE(t->exists(byKey(k("tarvik.settings.about.updates"))));
    const auto result = t->matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/tarvik_workbench_settings_" +
                                         (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;

    // Its back button returns to the workspace, which stayed as it was.
    t->tap(byKey(k("tarvik.settings.back")));
    t->pumpAndSettle();
    EXPECT_FALSE(state().layout().settingsOpen());
    EXPECT_TRUE(t->exists(byKey(k("tarvik.editor.tab.file:README.md"))));
    t->pumpWidget(engine::SizedBox({}));
    t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
  }
}

TEST_F(TarvikWorkbenchTest, AChatStartBuildsTheCodeFaceWhenItIsFirstShownAndFocusesItsTree) {
  engine::ReducedMotion::Scope motion(true);
  initialMode = TarvikShellMode::chat;
  openFolder();
  EXPECT_FALSE(t->exists(byKey(k("tarvik.code_sidebar"))));
  EXPECT_FALSE(t->exists(byKey(k("tarvik.editor.groups"))));

  // The explorer's focus command switches to code mode and focuses the tree in the same
  // frame that first builds it.
  state().focusExplorer();
  t->pumpAndSettle();
  EXPECT_EQ(state().layout().mode(), TarvikShellMode::code);
  EXPECT_TRUE(t->exists(byKey(k("tarvik.editor.groups"))));
  EXPECT_TRUE(t->exists(engine::find::text("README.md")));
  const auto* focused = t->binding().focusManager().primaryFocus();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->debugLabel(), "TarvikFileTree");

  // Back in chat mode the code face stays built, as it does after a start in code mode.
  state().layout().setMode(TarvikShellMode::chat);
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(byKey(k("tarvik.code_sidebar"))));
}

TEST_F(TarvikWorkbenchTest, TheViewGoingAwayMidOpeningLeavesNoProcess) {
  t->pumpWidget(app());
  // The first children (the shell probe, git for the ignore rules) are on their way.
  ASSERT_TRUE(t->runAsync([&] { return !recording->requests.empty(); }));
  t->pumpWidget(engine::SizedBox({}));
  EXPECT_TRUE(t->runAsync([] { return workbenchChildProcesses().empty(); }, 10s)) << workbenchChildProcesses().size();
  t->runAsync([] { return false; }, 300ms);
  EXPECT_TRUE(workbenchChildProcesses().empty());
}

}  // namespace tarvik_workbench_test
}  // namespace tarvik
