#pragma once

// Test support: the workbench over a temporary git repository with the real services, and
// the helpers its tests share. Include from tests only.

#include "app/agent/managed_agent_host.hpp"
#include "app/builder/builder_session_store.hpp"
#include "app/builder/workspace_chat.hpp"
#include "app/contracts/agent_runtime.hpp"
#include "app/contracts/contract_registry.hpp"
#include "app/contracts/language_service_ports.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/forge/tarvik_forge_surface.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/tarvik_language_id.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/language/editor/problems_bloc.hpp"
#include "app/language/file_uri.hpp"
#include "app/preview_inspector/preview_inspect_controller.hpp"
#include "app/run/preview/editor_preview_tab.hpp"
#include "app/shell/ade_app_session_views.hpp"
#include "app/shell/app_exit_request.hpp"
#include "app/shell/explorer_tree.hpp"
#include "app/shell/managed_workspace_sessions.hpp"
#include "app/shell/preview_feedback_bridge.hpp"
#include "app/shell/shell_sidebar.hpp"
#include "app/shell/shell_top_bar.hpp"
#include "app/shell/tarvik_workbench.hpp"
#include "app/shell/workbench_code_panel.hpp"
#include "app/shell/workbench_run_preview.hpp"
#include "app/shell/workbench_services.hpp"
#include "app/shell/workbench_view.hpp"
#include "app/source_control/git_test_repository.hpp"
#include "app/source_control/git_workspace_controller.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/terminal/tarvik_xterm_view.hpp"
#include "app/views/tarvik_command.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/prefs/preferences_store.hpp"
#include "platform/webview/testing/fake_web_view_controller.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace tarvik {
namespace tarvik_workbench_test {

inline engine::Key k(std::string name) { return engine::ValueKey(std::move(name)); }

/// The children of this process, read from every thread's list.
inline std::vector<std::string> workbenchChildProcesses() {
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
      t->runAsync([] { return workbenchChildProcesses().empty(); }, std::chrono::seconds(5));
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
  TarvikWorkbenchState& state() { return t->state<TarvikWorkbenchState>(engine::find::byKey(k("test.workbench"))); }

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
      t->runAsync(done, std::chrono::milliseconds(100));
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
      t->runAsync([&] { return t->exists(engine::find::text(absent)); }, std::chrono::milliseconds(200));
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
inline nlohmann::ordered_json workbenchSessionRow(std::string id, std::string project, std::optional<std::string> prompt,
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

/// Runs the loop and moves the fake clock until `done` holds on screen, at most about 10 s:
/// for work that waits on the system (file events) and then on a timer.
inline bool settleWithClock(engine::WidgetTester& t, const std::function<bool()>& done) {
  for (int i = 0; i < 100; ++i) {
    t.runAsync(done, std::chrono::milliseconds(100));
    t.pump(std::chrono::milliseconds(300));
    t.pumpAndSettle();
    if (done()) return true;
  }
  return false;
}

}  // namespace tarvik_workbench_test
}  // namespace tarvik
