#include "app/shell/workbench_run_preview.hpp"

#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/preview_inspector/preview_inspect_controller.hpp"
#include "app/settings/terminal_shell_profile.hpp"
#include "app/settings/trust_store.hpp"
#include "app/shell/workbench_layout.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/terminal/terminal_emulator.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/human_edit_writer.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <boost/asio/io_context.hpp>
#include <gmock/gmock.h>

#include <sys/stat.h>

namespace tarvik {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

/// The run and preview side of a workbench over real terminal sessions that run small
/// fake `flutter` and `serverpod` tools on pseudo-terminals. The manager's own waits use
/// fake time; the children run for real.
class WorkbenchRunPreviewTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    const auto path = (root / "tools").string() + ":/usr/bin:/bin";
    std::filesystem::create_directories(root / "tools");
    launcher = std::make_unique<ToolchainProcessLauncher>(
        loop.executor(), ToolchainProcessLauncher::Options{
                             .ptySpawner = std::make_shared<DesktopPtySpawner>(loop.executor(), clock),
                             .parentEnvironment = EnvironmentMap{{"PATH", path}, {"HOME", root.string()}}});
    profile.shellId = "system";
    profile.shell = PosixLoginShell{"/bin/sh"};
    profile.environment = {{"PATH", path}};
    manager = std::make_unique<TerminalSessionManager>(
        *launcher, loop.executor(), clock,
        TerminalSessionManager::Options{.workspaceRoot = root.string(), .shell = PosixLoginShell{"/bin/sh"},
                                        .environment = profile.environment});
    preferences = platform::PreferencesStore::openBlocking(loop.executor(), base / "preferences.json");
    tool("flutter",
         "echo \"started $*\" >> \"$0.log\"\n"
         "echo 'lib/main.dart is being served at http://127.0.0.1:8123'\n"
         "exec cat >/dev/null\n");
  }
  void TearDown() override {
    if (runPreview) run(runPreview->drain());
    runPreview.reset();
    run(manager->terminateAll());
    manager.reset();
    loop.poll();
    TempWorkspace::TearDown();
  }

  WorkbenchRunPreview& make(std::function<awaitable<bool>(std::filesystem::path)> isTrusted = {}) {
    runPreview = std::make_unique<WorkbenchRunPreview>(WorkbenchRunPreview::Options{
        .executor = loop.executor(),
        .clock = &clock,
        .folder = root,
        .launcher = launcher.get(),
        .layout = &layout,
        .preferences = preferences.get(),
        .terminals = [this] { return manager.get(); },
        .shellProfile = [this] { return &profile; },
        .session = [this] { return editorSession; },
        .isTrusted = std::move(isTrusted),
        .openAtLocation = {},
        .copyAnnotations = {},
        .addFeedbackToChat = [this](const std::filesystem::path&, const std::vector<PreviewAnnotation>& annotations,
                                    const PreviewScreenInfo&) -> std::optional<std::string> {
          handedToChat += static_cast<int>(annotations.size());
          return chatRefusal;
        },
        .changed = {},
    });
    return *runPreview;
  }
  void tool(const std::string& name, const std::string& body) {
    put("tools/" + name, "#!/bin/sh\n" + body);
    ::chmod((root / "tools" / name).c_str(), 0755);
  }
  RunTarget flutterApp(const std::string& name) {
    put(name + "/pubspec.yaml", "name: " + name + "\ndependencies:\n  flutter:\n    sdk: flutter\n");
    put(name + "/web/index.html", "");
    put(name + "/lib/main.dart", "void main() {}\n");
    return RunTarget{.name = name, .kind = RunTargetKind::flutterApp, .directory = (root / name).string()};
  }
  /// A stack whose server says it runs once "go" is typed, with `front` as its front end.
  RunTarget stackOf(const RunTarget& front) {
    tool("serverpod",
         "echo 'Starting Serverpod'\n"
         "while read line; do [ \"$line\" = go ] && printf '\\033[32mServer running.\\033[0m\\r\\n'; done\n");
    return RunTarget{.name = "app",
                     .kind = RunTargetKind::serverpodStack,
                     .directory = root.string(),
                     .command = (root / "tools" / "serverpod").string() + " start",
                     .frontends = {{.path = front.directory, .arguments = {"--dart-define=SERVER=http://localhost"}}}};
  }
  int flutterStarts() {
    const auto log = get("tools/flutter.log");
    int count = 0;
    for (std::size_t at = log.find("started"); at != std::string::npos; at = log.find("started", at + 1)) ++count;
    return count;
  }
  std::shared_ptr<const TerminalSessionEntry> entryTitled(const std::string& title) {
    for (const auto& entry : manager->entries()) {
      if (entry->title == title) return entry;
    }
    return nullptr;
  }
  static std::shared_ptr<TarvikXtermSession> sessionOf(const TerminalSessionEntry& entry) {
    const auto* attached = std::get_if<TerminalSessionAttached>(&entry.status);
    return attached ? attached->session : nullptr;
  }
  /// Runs the loop until `done`; fails when nothing is left that could make it true.
  void until(const std::function<bool()>& done) {
    while (!done()) {
      if (loop.context().stopped()) loop.context().restart();
      ASSERT_NE(loop.context().run_one(), 0u) << "the loop ran dry";
    }
  }
  std::shared_ptr<bool> spawn(awaitable<void> task) {
    auto done = std::make_shared<bool>(false);
    loop.spawn([](awaitable<void> t, std::shared_ptr<bool> d) -> awaitable<void> {
      co_await std::move(t);
      *d = true;
    }(std::move(task), done));
    return done;
  }
  static awaitable<void> runAlone(TerminalSessionManager& manager, RunTarget target) {
    std::vector<RunTarget> all{target};
    co_await manager.runTarget(std::move(target), std::move(all));
  }
  /// Runs real I/O (fake time stands still) until `done` or ten seconds passed.
  bool settles(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (loop.context().stopped()) loop.context().restart();
      loop.context().run_one_for(10ms);
    }
    return done();
  }
  bool showing(const RunTarget& target) {
    return std::holds_alternative<PreviewShowing>(manager->previewStateFor(target.previewRunId()));
  }

  platform::FakeClock clock{loop.context()};
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  TerminalShellProfile profile;
  std::unique_ptr<TerminalSessionManager> manager;
  std::unique_ptr<platform::PreferencesStore> preferences;
  WorkbenchLayoutState layout{TarvikShellMode::chat};
  std::unique_ptr<WorkbenchRunPreview> runPreview;
  EditorSessionBloc* editorSession = nullptr;
  int handedToChat = 0;
  std::optional<std::string> chatRefusal;
};

TEST_F(WorkbenchRunPreviewTest, TheRunCommandDetectsFirstAndRunsTheFirstTargetOrSaysWhyNothingRuns) {
  struct Case {
    const char* name;
    bool withApp;
    std::optional<std::string> shellError;
    std::optional<std::string> notice;
    int starts;
  };
  const Case cases[] = {
      {"no pubspec", false, std::nullopt, WorkbenchRunPreview::kNoTargets, 0},
      {"unusable shell", true, std::string(TerminalShellProfile::kError), std::string(TerminalShellProfile::kError), 0},
      {"a Flutter app", true, std::nullopt, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root / "app");
    std::filesystem::remove(root / "tools" / "flutter.log");
    if (c.withApp) flutterApp("app");
    profile.error = c.shellError;
    layout.setStatusNotice("earlier notice");
    auto& runs = make();
    run(runs.runPrimary());
    EXPECT_EQ(layout.statusNotice(), c.notice);
    if (c.starts == 0) {
      EXPECT_TRUE(manager->entries().empty());
      continue;
    }
    ASSERT_EQ(runs.runTargets().size(), 1u);
    EXPECT_EQ(runs.previewTargetId(), runs.runTargets().front().id());
    EXPECT_EQ(runs.previewPlacement(), PreviewPlacement::dock);
    until([&] { return showing(runs.runTargets().front()); });
    EXPECT_EQ(flutterStarts(), c.starts);
    EXPECT_THAT(get("tools/flutter.log"), HasSubstr("started run -d web-server"));
  }
}

TEST_F(WorkbenchRunPreviewTest, AFlutterPackageThatCannotBePreviewedSaysWhatIsMissingTheToolFirst) {
  // A small Flutter-shaped folder: the SDK declared, a main file, no web folder.
  put("cafe/pubspec.yaml", "name: cafe\ndependencies:\n  flutter:\n    sdk: flutter\n");
  put("cafe/lib/main.dart", "void main() {}\n");
  auto& preview = make();
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "flutter installed" : "no flutter");
    if (!installed) std::filesystem::remove(root / "tools" / "flutter");
    if (installed) tool("flutter", "exit 0\n");
    run(preview.refreshRunTargets());
    const auto props = preview.previewPanelProps();
    ASSERT_TRUE(props.noTargetReason);
    EXPECT_THAT(*props.noTargetReason, HasSubstr("«cafe»"));
    EXPECT_THAT(*props.noTargetReason, HasSubstr("web 폴더가 없어요."));
    if (installed) {
      EXPECT_THAT(*props.noTargetReason, ::testing::Not(HasSubstr("PATH")));
    } else {
      EXPECT_THAT(*props.noTargetReason, HasSubstr("`flutter` 명령을 PATH 에서 찾지 못했어요."));
    }
  }
  // Once it can be previewed, the plain empty states take over again.
  put("cafe/web/index.html", "");
  run(preview.refreshRunTargets());
  EXPECT_EQ(preview.previewPanelProps().noTargetReason, std::nullopt);
}

TEST_F(WorkbenchRunPreviewTest, AStackDocksItsFrontEndsPreviewBeforeTheServerRuns) {
  const RunTarget front = flutterApp("app_flutter");
  const RunTarget stack = stackOf(front);
  auto& runs = make();
  runs.setRunTargets({stack, front});
  ASSERT_EQ(runs.previewPlacement(), PreviewPlacement::hidden);

  auto done = spawn(runs.run(stack));
  until([&] { return entryTitled("풀스택: app") && sessionOf(*entryTitled("풀스택: app")); });
  // Placed and chosen while the server still starts.
  EXPECT_EQ(runs.previewPlacement(), PreviewPlacement::dock);
  EXPECT_EQ(runs.previewTargetId(), front.id());
  EXPECT_EQ(runs.previewTarget(), front);
  EXPECT_FALSE(*done);

  sessionOf(*entryTitled("풀스택: app"))->terminal().sendText("go\r");
  until([&] { return *done; });
  EXPECT_EQ(layout.statusNotice(), std::nullopt);
  until([&] { return showing(front); });
  EXPECT_THAT(get("tools/flutter.log"), HasSubstr("--dart-define=SERVER=http://localhost"));
}

TEST_F(WorkbenchRunPreviewTest, APreviewOfARunningStacksFrontEndJoinsThatStack) {
  const RunTarget front = flutterApp("app_flutter");
  const RunTarget stack = stackOf(front);
  // The stack runs without its front end's preview.
  auto started = spawn(runAlone(*manager, stack));
  until([&] { return entryTitled("풀스택: app") && sessionOf(*entryTitled("풀스택: app")); });
  sessionOf(*entryTitled("풀스택: app"))->terminal().sendText("go\r");
  until([&] { return *started; });

  auto& runs = make();
  runs.setRunTargets({stack, front});
  run(runs.runPreview(front));
  until([&] { return showing(front); });
  const auto preview = entryTitled("프리뷰: app_flutter");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->ownerEntryId, entryTitled("풀스택: app")->id);
  EXPECT_THAT(get("tools/flutter.log"), HasSubstr("--dart-define=SERVER=http://localhost"));

  // Stopping the preview from the panel ends the stack that owns it.
  run(runs.stopPreview(front));
  until([&] { return !entryTitled("풀스택: app")->isRunning(); });
}

TEST_F(WorkbenchRunPreviewTest, ThePreviewStartsOnItsOwnOnlyOnceAndOnlyInATrustedFolder) {
  struct Case {
    const char* name;
    std::optional<WorkspaceTrust> recorded;
    int starts;
  };
  const Case cases[] = {
      {"trusted", WorkspaceTrust::trusted, 1},
      {"restricted", WorkspaceTrust::untrusted, 0},
      {"never asked", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(manager->terminateAll());
    std::filesystem::remove(root / "tools" / "flutter.log");
    preferences = platform::PreferencesStore::openBlocking(loop.executor(), base / (std::string(c.name) + ".json"));
    if (c.recorded) {
      const WorkspaceTrustStore store(*preferences);
      const auto location = run(store.resolver().locate(root.string()));
      run(store.record(location.key, *c.recorded, TrustReason::opened));
    }
    manager = std::make_unique<TerminalSessionManager>(
        *launcher, loop.executor(), clock,
        TerminalSessionManager::Options{.workspaceRoot = root.string(), .shell = PosixLoginShell{"/bin/sh"},
                                        .environment = profile.environment});
    auto& runs = make();

    // Nothing to preview yet: a later frame tries again.
    runs.maybeStartChatPreview();
    EXPECT_FALSE(runs.chatPreviewStarted());

    const RunTarget app = flutterApp("app");
    runs.setRunTargets({app});
    runs.maybeStartChatPreview();
    runs.maybeStartChatPreview();
    run(runs.drain());
    EXPECT_TRUE(runs.chatPreviewStarted());
    EXPECT_EQ(runs.previewPlacement(), PreviewPlacement::dock);
    if (c.starts > 0) {
      until([&] { return showing(app); });
    }
    runs.maybeStartChatPreview();
    run(runs.drain());
    EXPECT_EQ(flutterStarts(), c.starts);
    EXPECT_EQ(manager->entries().size(), static_cast<std::size_t>(c.starts));
    if (c.starts == 0) {
      EXPECT_EQ(runs.previewState(), PreviewRunState(PreviewIdle{}));
    }
  }
}

TEST_F(WorkbenchRunPreviewTest, PlacementFollowsTheModeAndInspectDocksAHiddenPreview) {
  auto& runs = make();
  EXPECT_EQ(runs.effectivePreviewPlacement(), PreviewPlacement::hidden);

  runs.togglePreviewInspect();
  EXPECT_EQ(runs.effectivePreviewPlacement(), PreviewPlacement::dock);
  // The panel built later still finds the request.
  EXPECT_TRUE(runs.inspectRequests().take());

  runs.showPreviewTab();
  EXPECT_EQ(layout.mode(), TarvikShellMode::code);
  EXPECT_EQ(runs.previewPlacement(), PreviewPlacement::tab);
  // No group shows the preview tab: nothing hosts it.
  EXPECT_EQ(runs.effectivePreviewPlacement(), PreviewPlacement::hidden);
  layout.setMode(TarvikShellMode::chat);
  EXPECT_EQ(runs.effectivePreviewPlacement(), PreviewPlacement::dock);

  runs.previewTabClosed();
  EXPECT_EQ(runs.previewPlacement(), PreviewPlacement::hidden);
  layout.selectWorkspaceView(TarvikWorkspaceView::preview, nullptr);
  runs.hidePreview();
  EXPECT_FALSE(layout.previewViewSelected());

  EXPECT_EQ(runs.previewInspectFor(std::nullopt), nullptr);
  auto* controller = runs.previewInspectFor("flutterApp:/a");
  EXPECT_NE(controller, nullptr);
  EXPECT_EQ(runs.previewInspectFor("flutterApp:/a"), controller);
}

TEST_F(WorkbenchRunPreviewTest, AToolTabHostsThePreviewOnlyWhileItsGroupShowsIt) {
  put("lib/a.dart", "void a() {}\n");
  auto registry = std::make_shared<DocumentBufferRegistry>(clock);
  HumanEditWriter writer(root);
  EditorSessionBloc session(loop.executor(), *registry, writer);
  editorSession = &session;
  auto& runs = make();

  runs.showPreviewTab();
  ASSERT_TRUE(settles([&] { return runs.previewHostGroupId().has_value(); }));
  EXPECT_EQ(runs.effectivePreviewPlacement(), PreviewPlacement::tab);
  EXPECT_FALSE(runs.previewPanelProps().onShowAsTab);
  EXPECT_TRUE(runs.previewPanelProps().onShowInDock);

  // A file tab activated in that group leaves the preview without a host.
  session.add(OpenDocumentRequested{"lib/a.dart", "a.dart"});
  ASSERT_TRUE(settles([&] { return !runs.previewHostGroupId().has_value(); }));
  EXPECT_EQ(runs.previewPlacement(), PreviewPlacement::tab);
  EXPECT_EQ(runs.effectivePreviewPlacement(), PreviewPlacement::hidden);
  runs.openPreview();
  EXPECT_EQ(runs.effectivePreviewPlacement(), PreviewPlacement::dock);

  session.close();
  registry->dispose();
  editorSession = nullptr;
}

TEST_F(WorkbenchRunPreviewTest, ThePanelOffersTheControlsOfItsPlacementAndTargetAndHandsRequestsToTheChat) {
  auto& runs = make();
  auto bare = runs.previewPanelProps();
  EXPECT_FALSE(bare.onRun || bare.onStop || bare.onShowOutput || bare.onShowInDock || bare.onShowAsTab);
  EXPECT_EQ(bare.selectedTargetId, std::nullopt);

  const RunTarget first = flutterApp("a");
  const RunTarget second = flutterApp("b");
  runs.setRunTargets({first, second});
  runs.openPreview();
  auto docked = runs.previewPanelProps();
  EXPECT_EQ(docked.selectedTargetId, first.id());
  EXPECT_TRUE(docked.onRun && docked.onStop && docked.onShowOutput && docked.onShowAsTab);
  EXPECT_FALSE(docked.onShowInDock);
  docked.onSelectTarget(second.id());
  EXPECT_EQ(runs.previewTarget(), second);

  // Stored preferences reach the panel.
  run(PreviewSettingsStore(*preferences).setKeepLastGood(false));
  run(runs.loadPreviewDisplaySettings());
  EXPECT_FALSE(runs.previewPanelProps().keepLastGood);

  const std::vector<PreviewAnnotation> annotations(2);
  layout.selectWorkspaceView(TarvikWorkspaceView::preview, nullptr);
  chatRefusal = "이 세션은 끝나서 요청을 담을 수 없어요. 새 세션을 시작한 뒤 다시 담아 주세요.";
  EXPECT_EQ(docked.onSendToChat(annotations, {}), chatRefusal);
  EXPECT_TRUE(layout.previewViewSelected());
  chatRefusal.reset();
  EXPECT_EQ(docked.onSendToChat(annotations, {}), std::nullopt);
  EXPECT_EQ(handedToChat, 4);
  EXPECT_FALSE(layout.previewViewSelected());
  EXPECT_EQ(layout.mode(), TarvikShellMode::chat);
}

}  // namespace
}  // namespace tarvik
