#include "app/shell/tarvik_workbench.hpp"

#include "app/shell/ade_app_session_views.hpp"
#include "app/shell/app_exit_request.hpp"

#include "app/shell/explorer_tree.hpp"
#include "app/shell/managed_workspace_sessions.hpp"
#include "app/shell/preview_feedback_bridge.hpp"
#include "app/shell/shell_sidebar.hpp"
#include "app/shell/shell_top_bar.hpp"
#include "app/shell/workbench_code_panel.hpp"
#include "app/shell/workbench_run_preview.hpp"
#include "app/shell/workbench_services.hpp"
#include "app/shell/workbench_view.hpp"

#include "app/builder/builder_session_store.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/contracts/contract_registry.hpp"
#include "app/contracts/language_service_ports.hpp"
#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/forge/tarvik_forge_surface.hpp"
#include "app/language/editor/problems_bloc.hpp"
#include "app/language/file_uri.hpp"
#include "app/editor/tarvik_language_id.hpp"
#include "app/agent/managed_agent_host.hpp"
#include "app/builder/workspace_chat.hpp"
#include "app/contracts/agent_runtime.hpp"
#include "app/preview_inspector/preview_inspect_controller.hpp"
#include "app/run/preview/editor_preview_tab.hpp"
#include "app/views/tarvik_command.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/source_control/git_test_repository.hpp"
#include "app/source_control/git_workspace_controller.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/terminal/tarvik_xterm_view.hpp"
#include "platform/webview/testing/fake_web_view_controller.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <sstream>

namespace tarvik {
namespace tarvik_workbench_test {

using namespace std::chrono_literals;
using engine::find::byKey;

engine::Key k(std::string name) { return engine::ValueKey(std::move(name)); }

/// The children of this process, read from every thread's list.
std::vector<std::string> workbenchChildProcesses() {
  std::vector<std::string> pids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    std::string pid;
    while (in >> pid) pids.push_back(pid);
  }
  return pids;
}

/// The workbench over a temporary git repository with the real services, whose child
/// processes go through a recording launcher on the tester's loop.
class TarvikWorkbenchTest : public source_control_test::GitRepositoryTest {
 protected:
  void SetUp() override {
    GitRepositoryTest::SetUp();
    initRepository();
    put("README.md", "# demo\n");
    put("lib/main.dart", "void main() {\n  print('hello');\n}\n");
    commitAll("init");
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    t = std::make_unique<engine::WidgetTester>(engine::Size{1100, 680});
    // As the git test launcher, with pseudo-terminals for the terminals.
    systemClock = std::make_unique<platform::SystemClock>(t->loop().context());
    ToolchainProcessLauncher::Options options;
    options.parentEnvironment = EnvironmentMap{{"PATH", (base / "bin").string() + ":/usr/bin:/bin"},
                                               {"HOME", home.string()},
                                               {"XDG_CONFIG_HOME", (home / ".config").string()}};
    options.ptySpawner = std::make_shared<DesktopPtySpawner>(t->loop().executor(), *systemClock);
    hostLauncher = std::make_unique<ToolchainProcessLauncher>(t->loop().executor(), options);
    recording = std::make_unique<source_control_test::RecordingLauncher>(*hostLauncher);
    preferences = platform::PreferencesStore::openBlocking(t->loop().executor(), base / "preferences.json");
    contracts.registerContract<ProcessLauncher>(std::shared_ptr<ProcessLauncher>(recording.get(), [](auto*) {}));
    contracts.registerContract<DiagnosticsSink>(std::make_shared<TarvikDiagnosticsSink>());
    contracts.registerContract<SemanticTokenSink>(std::make_shared<TarvikSemanticTokenSink>());
  }
  void TearDown() override {
    if (t) {
      t->pumpWidget(engine::SizedBox({}));
      // The stops that disposal started run out before the folder goes.
      t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
      t.reset();
    }
    GitRepositoryTest::TearDown();
  }

  engine::WidgetRef app(bool dark = true) {
    const kit::ThemeData theme = dark ? views::TarvikTheme::dark() : kit::ThemeData::fromCore(CoreThemePresets::light());
    TarvikWorkbench::Props props{.key = k("test.workbench"),
                                 .executor = t->loop().executor(),
                                 .clock = &t->clock(),
                                 .folder = root,
                                 .contracts = &contracts,
                                 .preferences = preferences.get(),
                                 .initialMode = initialMode,
                                 .exitRequest = exitRequest.get(),
                                 .isTrusted = [](std::filesystem::path) -> awaitable<bool> { co_return false; },
                                 .updates = updates,
                                 .webViewFactory = webViewFactory};
    props.projects = projects;
    props.pickProject = [this](std::string path) { picked.push_back(std::move(path)); };
    props.sidebarCollapsedChanged = [this](bool collapsed) { collapsedReports.push_back(collapsed); };
    props.builderSessions = builderSessions.get();
    if (managed) props.managedSessions = [this] { return managed; };
    if (builderChatShown && builderSessions) {
      props.builderChat = [this](const std::filesystem::path& folder, std::function<bool()> mayApply) {
        return adeBuilderChatView(*builderSessions, recording.get(), folder, std::move(mayApply));
      };
      props.activeBuilderSessionId = [this]() -> std::optional<std::string> {
        return builderSessions->activeFor(root.string()).id();
      };
    }
    engine::WidgetRef workbench = TarvikWorkbench(std::move(props));
    return kit::KuvoApp({.home = engine::NotificationListener<RenewalNavigationRequest>(
                             {.onNotification =
                                  [this](const RenewalNavigationRequest& request) {
                                    destinations.push_back(request.destination);
                                    return true;
                                  },
                              .child = std::move(workbench)}),
                         .theme = theme,
                         .darkTheme = theme,
                         .themeMode = dark ? CoreThemeMode::dark : CoreThemeMode::light});
  }
  TarvikWorkbenchState& state() { return t->state<TarvikWorkbenchState>(byKey(k("test.workbench"))); }

  /// Shows the workbench and waits until every service started and the tree and git
  /// status were read.
  void openFolder(bool dark = true) {
    t->pumpWidget(app(dark));
    ASSERT_TRUE(t->runAsync([&] {
      auto& s = state();
      return s.services().scope() && s.services().scope()->opened().size() == WorkspaceScope::kStartOrder.size() &&
             s.explorerTree().outline() && s.gitBranch().has_value();
    }));
    t->pumpAndSettle();
  }
  /// Taps the row named `label` and waits until `pathKey` is open in the editor.
  void openFromExplorer(const std::string& label, const std::string& pathKey) {
    t->tap(engine::find::text(label));
    ASSERT_TRUE(t->runAsync([&] { return state().services().registry()->isOpen(pathKey); })) << pathKey;
    t->pumpAndSettle();
  }

  /// Replaces the text of the open document `pathKey`, as typing would.
  void edit(const std::string& pathKey, const std::string& text) {
    auto document = state().services().registry()->find(pathKey);
    ASSERT_NE(document, nullptr) << pathKey;
    CodeLineEditingValue value;
    value.lines = CodeLineEditingController::splitLines(text);
    document->controller().setValue(value);
    t->pumpAndSettle();
  }

  /// Runs the loop and frames until `done` holds on screen, at most about 10 s.
  bool settleUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 100; ++i) {
      t->runAsync(done, 100ms);
      t->pumpAndSettle();
      if (done()) return true;
    }
    return false;
  }

  /// No Dart here: waits until the status bar shows the language server as absent (the
  /// problems list takes the status on its next refresh, on the fake clock).
  bool languageServerShownAbsent() {
    const auto absent = TarvikWorkbenchView::serverCellText(views::TarvikServerStatusKind::absent);
    for (int i = 0; i < 50 && !t->exists(engine::find::text(absent)); ++i) {
      t->pump(ProblemsBloc::kRefreshInterval);
      t->runAsync([&] { return t->exists(engine::find::text(absent)); }, 200ms);
    }
    return t->exists(engine::find::text(absent));
  }

  /// Rebuilds the explorer's tree with `folder` opened, as after a file action there.
  bool reveal(const std::string& folder) {
    bool done = false;
    platform::spawn(
        t->loop().executor(),
        [](ExplorerTree& tree, std::string path, bool& out) -> awaitable<void> {
          co_await tree.refreshTreeAfterFileAction(std::nullopt, std::move(path));
          out = true;
        }(state().explorerTree(), folder, done),
        "test");
    return settleUntil([&] { return done; });
  }

  /// Opens `pathKey` in the editor without the explorer.
  void openDocument(const std::string& pathKey) {
    state().services().session()->add(
        OpenDocumentRequested{pathKey, std::filesystem::path(pathKey).filename().string()});
    ASSERT_TRUE(t->runAsync([&] { return state().services().registry()->isOpen(pathKey); })) << pathKey;
    t->pumpAndSettle();
  }
  std::string textOf(const std::string& pathKey) {
    auto document = state().services().registry()->find(pathKey);
    return document ? document->controller().text() : std::string("(closed)");
  }

  std::unique_ptr<engine::WidgetTester> t;
  std::unique_ptr<platform::SystemClock> systemClock;
  std::unique_ptr<ToolchainProcessLauncher> hostLauncher;
  std::unique_ptr<source_control_test::RecordingLauncher> recording;
  std::unique_ptr<platform::PreferencesStore> preferences;
  ContractRegistry contracts;
  /// The platform's exit request, counting the exits it lets through; made by the test
  /// before the workbench is shown.
  void useExitRequest() {
    exitRequest = std::make_unique<AppExitRequest>(t->loop().executor(), [this] { ++exits; });
  }
  int exits = 0;
  std::unique_ptr<AppExitRequest> exitRequest;
  WorkbenchUpdates updates;
  platform::webview::WebViewFactory* webViewFactory = nullptr;
  TarvikShellMode initialMode = TarvikShellMode::code;
  std::vector<ProjectEntry> projects;
  std::unique_ptr<BuilderSessionStore> builderSessions;
  /// The application state's managed agent sessions, when the test makes them.
  ManagedWorkspaceSessions* managed = nullptr;
  /// Whether the chat area shows the builder chat of the store's active session.
  bool builderChatShown = false;
  std::vector<std::string> picked;
  std::vector<bool> collapsedReports;
  std::vector<RenewalDestination> destinations;
};

/// Builder-session rows kept in memory, as the session database would hand them out.
struct WorkbenchMemoryRows final : BuilderSessionRows {
  std::vector<nlohmann::ordered_json> rows;
  std::map<std::string, std::string> active;
  void writeSession(const nlohmann::ordered_json& row) override {
    for (auto& r : rows) {
      if (r["id"] == row["id"]) {
        r = row;
        return;
      }
    }
    rows.push_back(row);
  }
  void activate(const std::string& project, const std::string& id) override { active[project] = id; }
  std::vector<nlohmann::ordered_json> readSessions() override {
    auto out = rows;
    for (auto& r : out) r["active"] = active[r["project"].get<std::string>()] == r["id"].get<std::string>();
    return out;
  }
  void close() override {}
};

/// A stored session of `project`; with a `prompt` it has one applied turn, which titles it.
nlohmann::ordered_json workbenchSessionRow(std::string id, std::string project, std::optional<std::string> prompt,
                                           std::string createdAt) {
  nlohmann::ordered_json chat = nullptr;
  if (prompt) {
    chat = {{"draft", ""},
            {"phase", "applied"},
            {"error", nullptr},
            {"turns", {{{"prompt", *prompt}, {"reply", "고쳤어요"}, {"undone", false}, {"feedback", nullptr}, {"edit", nullptr}}}}};
  }
  return {{"version", 1},       {"id", std::move(id)},         {"project", std::move(project)},
          {"createdAt", createdAt}, {"builder", nullptr}, {"chat", std::move(chat)}};
}

TEST_F(TarvikWorkbenchTest, OpensAFileFromTheExplorerSavesItThroughTheCommandAndShowsTheChangeBadge) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  EXPECT_TRUE(t->exists(engine::find::text("lib")));
  EXPECT_TRUE(t->exists(engine::find::text("README.md")));
  EXPECT_EQ(state().explorerTree().outline()->rows().size(), 2u);

  openFromExplorer("README.md", "README.md");
  EXPECT_EQ(state().explorerTree().selectedPath(), "README.md");
  EXPECT_TRUE(t->exists(byKey(k("tarvik.editor.tab.file:README.md"))));
  EXPECT_TRUE(t->exists(byKey(k("tarvik.editor.body"))));
  EXPECT_FALSE(t->exists(byKey(k("tarvik.explorer.badge.README.md"))));

  edit("README.md", "# demo\nsaved from the workbench\n");
  // The top bar's badge tells of the unsaved edit once the dirty flag settles.
  t->pump(EditorDocument::kDirtySettle);
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::text("변경됨")));

  const auto* save = state().commands().find("editor.save");
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(save->isEnabled());
  save->invokeAllowed();
  ASSERT_TRUE(t->runAsync([&] { return state().services().lastSaveText() == std::optional<std::string>("저장됨"); }));
  EXPECT_EQ(get("README.md"), "# demo\nsaved from the workbench\n");

  // The git status is read again 400 ms after the save, and the row gets its badge.
  t->pump(400ms);
  ASSERT_TRUE(t->runAsync([&] {
    const auto& badges = state().changeBadges().first;
    const auto found = badges.find("README.md");
    return found != badges.end() && found->second == TarvikChangeStatus::modified;
  }));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(byKey(k("tarvik.explorer.badge.README.md"))));

  // The tab's close button closes the saved document.
  t->tap(byKey(k("tarvik.editor.tab_close_button.file:README.md")));
  ASSERT_TRUE(t->runAsync([&] { return !state().services().registry()->isOpen("README.md"); }));

  // Closing the folder runs every step, the content search's included; nothing is unsaved,
  // so nothing is asked.
  ASSERT_NE(state().codePanel().searchBloc(), nullptr);
  std::optional<bool> closed;
  int asked = 0;
  platform::spawn(
      t->loop().executor(),
      [](TarvikWorkbenchState& s, std::optional<bool>& out, int& asks) -> awaitable<void> {
        out = co_await s.closeWorkspace([]() -> awaitable<std::optional<bool>> { co_return true; },
                                        [&asks](WorkspaceClosePrompt) -> awaitable<WorkspaceCloseDecision> {
                                          ++asks;
                                          co_return WorkspaceCloseDecision::cancel;
                                        });
      }(state(), closed, asked),
      "test");
  ASSERT_TRUE(t->runAsync([&] { return closed.has_value(); }));
  EXPECT_TRUE(*closed);
  EXPECT_EQ(asked, 0);
  using Step = WorkspaceCloseStep;
  EXPECT_EQ(state().services().scope()->closeSteps(),
            (std::vector<Step>{Step::cancelSearches, Step::stopLanguageServer, Step::terminateSessions,
                               Step::stopWatching, Step::releaseBuffers}));
  EXPECT_EQ(state().codePanel().searchBloc(), nullptr);
}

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

TEST_F(TarvikWorkbenchTest, CtrlSInTheEditorSavesItsDocumentAndOtherModifiersDoNot) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  openFromExplorer("README.md", "README.md");
  t->tap(byKey(k("tarvik.editor.body")));
  t->pumpAndSettle();
  edit("README.md", "# demo\nsaved by the key\n");

  const auto s = engine::LogicalKeyboardKey::character(U's');
  for (const auto& modifiers : {engine::KeyModifiers{}, engine::KeyModifiers{.shift = true, .control = true},
                                engine::KeyModifiers{.control = true, .alt = true},
                                engine::KeyModifiers{.control = true, .meta = true}}) {
    EXPECT_FALSE(t->sendKeyEvent(s, modifiers)) << modifiers.shift << modifiers.alt << modifiers.meta;
    t->pumpAndSettle();
  }
  EXPECT_EQ(state().services().lastSaveText(), std::nullopt);
  EXPECT_EQ(get("README.md"), "# demo\n");

  EXPECT_TRUE(t->sendKeyEvent(s, {.control = true}));
  ASSERT_TRUE(t->runAsync([&] { return state().services().lastSaveText() == std::optional<std::string>("저장됨"); }));
  EXPECT_EQ(get("README.md"), "# demo\nsaved by the key\n");
  EXPECT_FALSE(state().services().session()->state().dirtyPathKeys.contains("README.md"));
}

TEST_F(TarvikWorkbenchTest, ClosingATabWithUnsavedEditsAsksAndFollowsTheAnswer) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  struct Case {
    const char* button;
    bool staysOpen;
    const char* onDisk;
  };
  const Case cases[] = {{"tarvik.disposition.cancel_button", true, "# demo\n"},
                        {"tarvik.disposition.discard_button", false, "# demo\n"},
                        {"tarvik.disposition.save_button", false, "# demo\nkept\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    if (!state().services().registry()->isOpen("README.md")) openDocument("README.md");
    // Closed at once after the edit, before the dirty check settled.
    edit("README.md", "# demo\nkept\n");
    t->tap(byKey(k("tarvik.editor.tab_close_button.file:README.md")));
    t->pumpAndSettle();
    ASSERT_TRUE(t->exists(byKey(k("tarvik.disposition.dialog"))));
    // A second press while it asks opens no second question.
    state().commands().find("editor.closeTab")->invokeAllowed();
    t->pumpAndSettle();
    EXPECT_EQ(t->findAll(byKey(k("tarvik.disposition.dialog"))).size(), 1u);

    t->tap(byKey(k(c.button)));
    ASSERT_TRUE(settleUntil([&] {
      return !t->exists(byKey(k("tarvik.disposition.dialog"))) &&
             state().services().registry()->isOpen("README.md") == c.staysOpen;
    }));
    t->pumpAndSettle();
    EXPECT_EQ(get("README.md"), c.onDisk);
    if (c.staysOpen) {
      EXPECT_EQ(textOf("README.md"), "# demo\nkept\n");
    }
    EXPECT_EQ(t->exists(byKey(k("tarvik.editor.tab.file:README.md"))), c.staysOpen);
  }
}

TEST_F(TarvikWorkbenchTest, TheSaveFailureBannerRetriesTheSave) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  openFromExplorer("README.md", "README.md");
  edit("README.md", "# demo\nretried\n");
  // Changed on disk behind the editor's back: the save is refused.
  put("README.md", "# elsewhere\n");
  state().commands().find("editor.save")->invokeAllowed();
  ASSERT_TRUE(t->runAsync([&] { return state().services().lastSaveText() == std::optional<std::string>("저장 실패"); }));
  t->pumpAndSettle();
  ASSERT_TRUE(t->exists(byKey(k("tarvik.editor.save_retry_button"))));

  // Put back: the retry goes through and the banner goes.
  put("README.md", "# demo\n");
  t->tap(byKey(k("tarvik.editor.save_retry_button")));
  ASSERT_TRUE(t->runAsync([&] { return state().services().lastSaveText() == std::optional<std::string>("저장됨"); }));
  t->pumpAndSettle();
  EXPECT_EQ(get("README.md"), "# demo\nretried\n");
  EXPECT_FALSE(t->exists(byKey(k("tarvik.editor.save_retry_button"))));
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

TEST_F(TarvikWorkbenchTest, TheExplorerHeaderCollapsesEveryFolderAndRefreshesFromDisk) {
  engine::ReducedMotion::Scope motion(true);
  put("lib/src/util.dart", "int one() => 1;\n");
  commitAll("nested");
  openFolder();
  ASSERT_TRUE(reveal("lib"));
  ASSERT_TRUE(reveal("lib/src"));
  ASSERT_TRUE(t->exists(engine::find::text("util.dart")));
  EXPECT_FALSE(t->exists(engine::find::text("guide.md")));
  EXPECT_FALSE(t->exists(byKey(k("tarvik.tree.git_unavailable_notice"))));

  // The header's actions show under the pointer.
  t->hover(t->getCenter(byKey(k("tarvik.explorer.header"))));
  t->pumpAndSettle();
  t->tap(byKey(k("tarvik.explorer.collapse_all")));
  t->pumpAndSettle();
  EXPECT_FALSE(t->exists(engine::find::text("util.dart")));
  EXPECT_FALSE(t->exists(engine::find::text("main.dart")));
  EXPECT_TRUE(state().explorerTree().outline()->expandedPaths().empty());
  EXPECT_EQ(state().explorerTree().outline()->rows().size(), 2u);

  // Refresh reads the folder again, keeping what is open.
  ASSERT_TRUE(reveal("lib"));
  ASSERT_TRUE(t->exists(engine::find::text("main.dart")));
  put("docs/guide.md", "# guide\n");
  t->hover(t->getCenter(byKey(k("tarvik.explorer.header"))));
  t->pumpAndSettle();
  t->tap(byKey(k("tarvik.explorer.refresh")));
  ASSERT_TRUE(settleUntil([&] { return t->exists(engine::find::text("docs")); }));
  // A rebuild, not a new load: the folder that was open is open again.
  EXPECT_EQ(state().explorerTree().outline()->expandedPaths(), (std::set<std::string>{"lib"}));
  EXPECT_TRUE(t->exists(engine::find::text("main.dart")));
}

TEST_F(TarvikWorkbenchTest, TheExplorerWarnsWhenGitCannotJudgeTheIgnoreRules) {
  engine::ReducedMotion::Scope motion(true);
  // A .git that git cannot use: the root .gitignore decides alone.
  std::filesystem::remove_all(root / ".git");
  put(".git", "gitdir: /nonexistent/repository\n");
  t->pumpWidget(app());
  ASSERT_TRUE(settleUntil([&] { return state().explorerTree().outline() != nullptr; }));
  EXPECT_TRUE(t->exists(byKey(k("tarvik.tree.git_unavailable_notice"))));
  EXPECT_TRUE(t->exists(engine::find::text("git 판정 불가 — 루트 .gitignore 규칙만 적용됩니다")));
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

TEST_F(TarvikWorkbenchTest, ThePreviewPanelShowsWithTheOwnersWebViewsAndIsAPlaceholderWithout) {
  engine::ReducedMotion::Scope motion(true);
  platform::webview::FakeWebViewFactory factory;
  for (const bool withFactory : {false, true}) {
    SCOPED_TRACE(withFactory ? "with a factory" : "without one");
    webViewFactory = withFactory ? &factory : nullptr;
    openFolder();
    state().runPreview().openPreview();
    t->pumpAndSettle();
    EXPECT_EQ(t->exists(byKey(k("tarvik.preview.host_panel"))), withFactory);
    EXPECT_EQ(t->exists(byKey(k("tarvik.placeholder.preview"))), !withFactory);
    t->pumpWidget(engine::SizedBox({}));
    t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
  }
}

TEST_F(TarvikWorkbenchTest, GoldenDockedPreviewPanel) {
  engine::ReducedMotion::Scope motion(true);
  platform::webview::FakeWebViewFactory factory;
  webViewFactory = &factory;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    openFolder(dark);
    openFromExplorer("README.md", "README.md");
    state().runPreview().openPreview();
    ASSERT_TRUE(languageServerShownAbsent());
    t->pumpAndSettle();
    const auto result = t->matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/tarvik_workbench_preview_" +
                                         (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
    t->pumpWidget(engine::SizedBox({}));
    t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
  }
}

TEST_F(TarvikWorkbenchTest, GoldenTwoEditorGroupsWithThePreviewAsAToolTab) {
  engine::ReducedMotion::Scope motion(true);
  platform::webview::FakeWebViewFactory factory;
  webViewFactory = &factory;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    openFolder(dark);
    openFromExplorer("README.md", "README.md");
    auto* session = state().services().session();
    state().commands().find("editor.splitRight")->invokeAllowed();
    ASSERT_TRUE(settleUntil([&] { return session->state().layout.groupsInOrder().size() == 2; }));
    // The preview's tab in the right group, then in the left one, which is active: the
    // panel shows there, the right group's tab offers to bring it over.
    state().runPreview().showPreviewTab();
    t->pumpAndSettle();
    const int left = session->state().layout.groupsInOrder().front().id;
    const int right = session->state().layout.groupsInOrder().back().id;
    // Dragged over with Alt held: a copy of the tab, active in the left group.
    session->add(MoveTabRequested{EditorToolTabId{}, left, right, std::nullopt, /*copy=*/true});
    session->add(ActivateGroupRequested{left});
    ASSERT_TRUE(languageServerShownAbsent());
    t->pumpAndSettle();
    EXPECT_EQ(state().runPreview().previewHostGroupId(), std::optional<int>(left));
    EXPECT_EQ(t->findAll(byKey(k("tarvik.preview.host_panel"))).size(), 1u);
    EXPECT_EQ(t->findAll(byKey(k("tarvik.preview.elsewhere"))).size(), 1u);
    const auto result = t->matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/tarvik_workbench_two_groups_" +
                                         (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;

    // "이 탭에서 보기" there makes the right group the preview's host.
    t->tap(byKey(k("tarvik.preview.show_here")));
    ASSERT_TRUE(settleUntil([&] { return state().runPreview().previewHostGroupId() != std::optional<int>(left); }));
    EXPECT_EQ(t->findAll(byKey(k("tarvik.preview.host_panel"))).size(), 1u);
    t->pumpWidget(engine::SizedBox({}));
    t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
  }
}

TEST_F(TarvikWorkbenchTest, GoldenGitWriteNoticeInANarrowWindow) {
  engine::ReducedMotion::Scope motion(true);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    t->host().setSize({460, 680}, 1.0);
    openFolder(dark);
    ASSERT_TRUE(settleUntil([&] { return state().gitController() != nullptr; }));
    // First, as it moves the clock a varying amount, which the notice would show.
    ASSERT_TRUE(languageServerShownAbsent());
    // No remote to push to: the write fails and says so over the workbench.
    platform::spawn(
        t->loop().executor(),
        [](GitWorkspaceController& git) -> awaitable<void> {
          co_await git.refresh();
          co_await git.push();
        }(*state().gitController()),
        "test");
    // Its buttons wait for the reads that follow the write.
    ASSERT_TRUE(settleUntil([&] {
      const auto* git = state().gitController();
      return t->exists(byKey(k("tarvik.git.notice"))) && !git->writing() && !git->refreshing();
    }));
    t->pumpAndSettle();
    const auto notice = t->getRect(byKey(k("tarvik.git.notice")));
    EXPECT_LE(notice.width(), 460 - 32 + 0.5);
    const auto result = t->matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/tarvik_workbench_git_notice_460_" +
                                         (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
    t->pumpWidget(engine::SizedBox({}));
    t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
  }
}

TEST_F(TarvikWorkbenchTest, AFailedCommitKeepsTheTypedMessageUntilACommitSucceeds) {
  engine::ReducedMotion::Scope motion(true);
  // The repository refuses every commit, as it does without a git identity.
  const auto hook = root / ".git" / "hooks" / "pre-commit";
  std::filesystem::create_directories(hook.parent_path());
  std::ofstream(hook) << "#!/bin/sh\necho 'no identity' >&2\nexit 1\n";
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
  put("README.md", "# demo, changed\n");
  openFolder();
  ASSERT_TRUE(settleUntil([&] { return state().gitController() != nullptr; }));
  state().layout().showCodePanel(NavigationTab::sourceControl);
  state().codePanel().selectCodePanelTab(NavigationTab::sourceControl);
  auto* git = state().gitController();
  ASSERT_TRUE(settleUntil([&] { return git->snapshot() && !git->writing() && !git->refreshing(); }));
  platform::spawn(t->loop().executor(), git->stage("README.md"), "test");
  ASSERT_TRUE(settleUntil([&] {
    return git->snapshot() && git->snapshot()->isStaged("README.md") && !git->writing() && !git->refreshing();
  }));
  t->enterText(byKey(k("tarvik.git.message")), "README 고침");
  t->pumpAndSettle();
  auto message = [&] {
    if (!t->exists(byKey(k("tarvik.git.message")))) return std::string("(no field)");
    return t->widget<kit::TextField>(byKey(k("tarvik.git.message"))).props.controller->text();
  };
  t->tap(byKey(k("tarvik.git.commit")));
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(k("tarvik.git.notice"))) && !git->writing() && !git->refreshing(); }));
  ASSERT_TRUE(std::holds_alternative<GitWriteProblem>(*git->notice()));
  EXPECT_EQ(message(), "README 고침");

  // Once the repository takes commits again, the kept message is the one committed.
  std::filesystem::remove(hook);
  t->tap(byKey(k("tarvik.git.commit")));
  ASSERT_TRUE(settleUntil([&] {
    return git->notice() && std::holds_alternative<GitCommitted>(*git->notice());
  }));
  EXPECT_EQ(trimmedGit("log -1 --format=%s"), "README 고침");
}

TEST_F(TarvikWorkbenchTest, TheEmptyEditorsOpenAFileActionFocusesTheExplorer) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  state().layout().showCodePanel(NavigationTab::sourceControl);
  state().codePanel().selectCodePanelTab(NavigationTab::sourceControl);
  t->pumpAndSettle();
  t->tap(byKey(k("tarvik.editor.empty_state_open_file_button")));
  t->pumpAndSettle();
  EXPECT_EQ(state().layout().navigationTab(), NavigationTab::explore);
  EXPECT_EQ(state().layout().explorerMode(), ExplorerFindMode::name);
  const auto* focused = t->binding().focusManager().primaryFocus();
  ASSERT_NE(focused, nullptr);
  // The tree names its own focus node.
  EXPECT_EQ(focused->debugLabel(), "TarvikFileTree");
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

TEST_F(TarvikWorkbenchTest, GoldenCodeViewWithAFileOpen) {
  engine::ReducedMotion::Scope motion(true);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    openFolder(dark);
    bool revealed = false;
    platform::spawn(
        t->loop().executor(),
        [](ExplorerTree& tree, bool& done) -> awaitable<void> {
          co_await tree.refreshTreeAfterFileAction(std::nullopt, std::string("lib"));
          done = true;
        }(state().explorerTree(), revealed),
        "test");
    ASSERT_TRUE(t->runAsync([&] { return revealed; }));
    ASSERT_TRUE(t->runAsync([&] { return t->exists(engine::find::text("main.dart")); }));
    openFromExplorer("main.dart", "lib/main.dart");
    ASSERT_TRUE(languageServerShownAbsent());
    t->pumpAndSettle();
    const auto result = t->matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/tarvik_workbench_code_" +
                                         (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
    t->pumpWidget(engine::SizedBox({}));
    t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
  }
}

/// Runs the loop and moves the fake clock until `done` holds on screen, at most about 10 s:
/// for work that waits on the system (file events) and then on a timer.
bool settleWithClock(engine::WidgetTester& t, const std::function<bool()>& done) {
  for (int i = 0; i < 100; ++i) {
    t.runAsync(done, 100ms);
    t.pump(300ms);
    t.pumpAndSettle();
    if (done()) return true;
  }
  return false;
}

TEST_F(TarvikWorkbenchTest, ADartFileIsColouredByItsGrammarAndAddressedAsTheLanguageServerKnowsIt) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  ASSERT_TRUE(reveal("lib"));
  openFromExplorer("main.dart", "lib/main.dart");
  const auto& dart = t->widget<TarvikEditorView>(engine::find::byType<TarvikEditorView>());
  EXPECT_EQ(dart.props.highlightModes, tarvikHighlightModesOf("dart"));
  EXPECT_FALSE(dart.props.highlightModes.empty());
  EXPECT_EQ(dart.props.documentUri, std::optional(fileUriOfPath((root / "lib" / "main.dart").string())));
  EXPECT_NE(dart.props.tokenSink, nullptr);

  // A file without a grammar of its own is plain text.
  put("notes.txt", "plain\n");
  openDocument("notes.txt");
  const auto& plain = t->widget<TarvikEditorView>(engine::find::byType<TarvikEditorView>());
  EXPECT_EQ(plain.props.highlightModes, tarvikHighlightModesOf("plaintext"));
}

TEST_F(TarvikWorkbenchTest, AProblemRowOpensItsFileAtItsPositionAndSelectsIt) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  auto& sink = dynamic_cast<TarvikDiagnosticsSink&>(contracts.get<DiagnosticsSink>());
  sink.publish(fileUriOfPath((root / "lib" / "main.dart").string()),
               {Diagnostic{.range = {.startLine = 1, .startCharacter = 2, .endLine = 1, .endCharacter = 7},
                           .message = "Undefined name 'print'."}});
  // The keyboard was in the explorer, then in a terminal, when the user turns to the
  // problems.
  openFromExplorer("README.md", "README.md");
  state().layout().resize({views::TarvikPaneId::editorStack, views::TarvikPaneId::terminal}, {0.5, 0.5});
  state().commands().find("terminal.new")->invokeAllowed();
  ASSERT_TRUE(settleUntil([&] { return t->exists(engine::find::byType<TarvikXtermView>()); }));
  t->tap(engine::find::byType<TarvikXtermView>());
  t->pumpAndSettle();
  state().commands().find("view.problems")->invokeAllowed();
  ASSERT_TRUE(settleWithClock(*t, [&] { return t->exists(byKey(k("tarvik.problems.row_open.0"))); }));
  // The source-control panel is shown when the row is tapped: the explorer comes back.
  state().layout().showCodePanel(NavigationTab::sourceControl);
  t->pumpAndSettle();
  ASSERT_TRUE(t->exists(byKey(k("tarvik.problems.row_open.0"))));
  t->tap(byKey(k("tarvik.problems.row_open.0")));
  ASSERT_TRUE(settleUntil([&] { return state().services().registry()->isOpen("lib/main.dart"); }));
  t->pumpAndSettle();

  EXPECT_EQ(state().layout().navigationTab(), NavigationTab::explore);
  const auto& session = state().services().session()->state();
  EXPECT_EQ(session.layout.activeTab(), std::optional<EditorTabId>(EditorFileTabId{"lib/main.dart"}));
  const auto document = state().services().registry()->find("lib/main.dart");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->controller().value().selection, CodeLineSelection::collapsed(1, 2));
  // The keyboard goes to the editor, at the problem.
  const auto* focused = t->binding().focusManager().primaryFocus();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->debugLabel(), "ForgeEditor");
  const auto& selected = state().services().problems()->state().selected;
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->path, "lib/main.dart");

  // A location outside the folder names none of its documents.
  bool outside = true;
  platform::spawn(
      t->loop().executor(),
      [](TarvikWorkbenchState& s, bool& out) -> awaitable<void> {
        out = co_await s.openAtLocation("/etc/hostname", 1, 1);
      }(state(), outside),
      "test");
  t->runAsync([&] { return !outside; }, 2s);
  EXPECT_FALSE(outside);
}

TEST_F(TarvikWorkbenchTest, ANewTerminalShowsAHiddenBottomPane) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  state().layout().setBottomTab(BottomPaneTab::problems);
  state().layout().hideBottomPane();
  t->pumpAndSettle();
  ASSERT_FALSE(t->exists(byKey(k("tarvik.bottom_pane.close"))));
  state().commands().find("terminal.new")->invokeAllowed();
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(byKey(k("tarvik.bottom_pane.close"))));
  EXPECT_EQ(state().layout().bottomTab(), BottomPaneTab::terminal);
  ASSERT_TRUE(settleUntil([&] { return state().services().terminals()->runningNames().size() == 1; }));
}

TEST_F(TarvikWorkbenchTest, AnImageOpenedFromTheExplorerShowsItsPreview) {
  engine::ReducedMotion::Scope motion(true);
  std::filesystem::copy_file(std::string(TARVIK_TEST_DATA_DIR) + "/about_update_notice_500_dark.png", root / "logo.png");
  openFolder();
  t->tap(engine::find::text("logo.png"));
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(k((root / "logo.png").string()))); })) << "no picture shown";
  EXPECT_TRUE(t->exists(byKey(k("tarvik.editor.tab.file:logo.png"))));
  EXPECT_TRUE(t->exists(byKey(k("tarvik.editor.image_fit_button"))));
  EXPECT_FALSE(t->exists(byKey(k("tarvik.editor.image_error_alert"))));
}

TEST_F(TarvikWorkbenchTest, TheFirstCommandTypedIntoANewTerminalReachesItsShell) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  state().commands().find("terminal.new")->invokeAllowed();
  // Typed at once, before the shell is up: nothing is lost and nothing goes elsewhere.
  t->pump();
  t->pump();
  t->typeText("echo made > typed.txt");
  t->sendKeyEvent(engine::LogicalKeyboardKey::enter);
  ASSERT_TRUE(settleUntil([&] { return std::filesystem::exists(root / "typed.txt"); })) << "the command was lost";
  EXPECT_EQ(get("typed.txt"), "made\n");
}

TEST_F(TarvikWorkbenchTest, TheExplorerFollowsFilesMadeAndRemovedOutsideTheProgram) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  ASSERT_TRUE(reveal("lib"));
  put("NOTES.md", "outside\n");
  put("lib/extra.dart", "void extra() {}\n");
  EXPECT_TRUE(settleWithClock(*t, [&] {
    return t->exists(engine::find::text("NOTES.md")) && t->exists(engine::find::text("extra.dart"));
  }));
  // The open folder stays open through the rebuild.
  EXPECT_TRUE(t->exists(engine::find::text("main.dart")));

  std::filesystem::remove(root / "NOTES.md");
  std::filesystem::rename(root / "lib" / "extra.dart", root / "lib" / "moved.dart");
  EXPECT_TRUE(settleWithClock(*t, [&] {
    return !t->exists(engine::find::text("NOTES.md")) && !t->exists(engine::find::text("extra.dart")) &&
           t->exists(engine::find::text("moved.dart"));
  }));
}

TEST_F(TarvikWorkbenchTest, PreviewRequestsReachTheBuilderChatAndTheClipboardAsScreenFeedback) {
  engine::ReducedMotion::Scope motion(true);
  builderSessions = std::make_unique<BuilderSessionStore>(std::make_unique<WorkbenchMemoryRows>());
  openFolder();
  PreviewSelection picked;
  picked.valueId = "v1";
  picked.widgetType = "Text";
  picked.text = "주문하기";
  picked.location = PreviewSourceLocation{"lib/main.dart", 2, 3};
  picked.path.resize(2);
  picked.path[0].widgetType = "MaterialApp";
  picked.path[1].widgetType = "Text";
  picked.bounds = PreviewBounds{120, 48};
  const std::vector<PreviewAnnotation> annotations{{.number = 1,
                                                    .intent = PreviewAnnotationIntent::question,
                                                    .note = "왜 두 줄이죠?",
                                                    .selection = picked}};
  const PreviewScreenInfo screen{.appName = "cafe", .device = "Pixel 7", .width = 412, .height = 915, .theme = "다크"};

  const auto panel = state().runPreview().previewPanelProps();
  ASSERT_TRUE(panel.onSendToChat);
  ASSERT_TRUE(panel.onCopyAnnotations);
  EXPECT_EQ(panel.onSendToChat(annotations, screen), std::nullopt);
  auto& chat = builderSessions->workspaceChatFor(builderSessions->activeFor(root.string()));
  ASSERT_TRUE(chat.pendingFeedback());
  EXPECT_EQ(chat.pendingFeedback()->selections(), PreviewFeedbackBridge::selections(annotations));
  EXPECT_EQ(chat.pendingFeedback()->context(), PreviewFeedbackBridge::context(screen));
  EXPECT_EQ(state().layout().mode(), TarvikShellMode::chat);

  panel.onCopyAnnotations(annotations, screen);
  t->pumpAndSettle();
  auto* clipboard = dynamic_cast<engine::MemoryClipboard*>(&t->binding().platformDispatcher().clipboard());
  ASSERT_NE(clipboard, nullptr);
  EXPECT_EQ(clipboard->text(), std::optional(PreviewFeedbackBridge::text(annotations, screen)));
}

/// A managed agent session whose turn lasts until it is cancelled.
class WorkbenchHeldSession final : public AgentSession {
 public:
  platform::SharedResult<void> turnGate;
  awaitable<void> send(UserTurn) override {
    auto gate = turnGate;
    co_await gate.get();
  }
  platform::Broadcast<AgentEvent>& events() override { return events_; }
  awaitable<void> cancel() override {
    if (!turnGate.isReady()) turnGate.set();
    co_return;
  }
  awaitable<void> dispose() override {
    if (!disposed_) {
      disposed_ = true;
      events_.emit(TransportClosed{});
      events_.close();
    }
    co_return;
  }

 private:
  platform::Broadcast<AgentEvent> events_;
  bool disposed_ = false;
};

class WorkbenchHeldRuntime final : public AgentRuntime {
 public:
  awaitable<std::vector<AgentProvider>> describeProviders() override {
    co_return std::vector<AgentProvider>{AgentProvider{"tarvik", "Tarvik AI"}};
  }
  awaitable<std::unique_ptr<AgentSession>> startSession(SessionRequest) override {
    co_return std::unique_ptr<AgentSession>(std::make_unique<WorkbenchHeldSession>());
  }
};

TEST_F(TarvikWorkbenchTest, PreviewRequestsGoToTheFoldersManagedConversationUntilItEnds) {
  engine::ReducedMotion::Scope motion(true);
  WorkbenchHeldRuntime runtime;
  auto sessions = std::make_unique<ManagedWorkspaceSessions>(
      t->loop().executor(), [] { return true; }, "owner",
      [](const ManagedAgentRequestContext&) -> awaitable<void> { co_return; },
      [](const ManagedAgentRequestContext&, std::vector<std::string>) -> awaitable<void> { co_return; }, runtime,
      [] { return false; });
  managed = sessions.get();
  openFolder();
  std::shared_ptr<const ManagedAgentConversation> conversation;
  platform::spawn(
      t->loop().executor(),
      [](ManagedWorkspaceSessions& s, std::string folder,
         std::shared_ptr<const ManagedAgentConversation>& out) -> awaitable<void> {
        out = co_await s.start(std::nullopt, std::move(folder), "고쳐 줘", {AgentBackendKind::tarvikAgent, "tarvik"}, true);
      }(*sessions, root.string(), conversation),
      "test");
  ASSERT_TRUE(t->runAsync([&] { return conversation && conversation->phase == ManagedAgentPhase::responding; }, 10s));

  PreviewSelection picked;
  picked.valueId = "v1";
  picked.widgetType = "Text";
  const std::vector<PreviewAnnotation> annotations{
      {.number = 1, .intent = PreviewAnnotationIntent::change, .note = "크게", .selection = picked}};
  const PreviewScreenInfo screen{.appName = "cafe", .device = "", .width = 0, .height = 0, .theme = ""};
  EXPECT_EQ(state().addFeedbackToChat(root, annotations, screen), std::nullopt);
  const auto live = sessions->host().conversation(conversation->id);
  ASSERT_NE(live, nullptr);
  ASSERT_TRUE(live->pendingScreenFeedback);
  EXPECT_EQ(live->pendingScreenFeedback->selections(), PreviewFeedbackBridge::selections(annotations));

  bool stopped = false;
  platform::spawn(
      t->loop().executor(),
      [](ManagedWorkspaceSessions& s, std::string id, bool& out) -> awaitable<void> {
        co_await s.host().stop(std::move(id));
        out = true;
      }(*sessions, conversation->id, stopped),
      "test");
  ASSERT_TRUE(t->runAsync([&] { return stopped; }, 10s));
  EXPECT_EQ(state().addFeedbackToChat(root, annotations, screen),
            std::optional<std::string>(TarvikWorkbenchState::kFeedbackSessionEnded));

  t->pumpWidget(engine::SizedBox({}));
  managed = nullptr;
  bool closed = false;
  platform::spawn(
      t->loop().executor(),
      [](ManagedWorkspaceSessions& s, bool& out) -> awaitable<void> {
        co_await s.close();
        out = true;
      }(*sessions, closed),
      "test");
  ASSERT_TRUE(t->runAsync([&] { return closed; }, 10s));
  // The host's disposal finishes on the loop and needs the host until then.
  sessions->dispose();
  t->runAsync([] { return false; }, 100ms);
}

}  // namespace tarvik_workbench_test
}  // namespace tarvik
