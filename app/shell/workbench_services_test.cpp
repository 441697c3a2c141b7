#include "app/shell/workbench_services.hpp"

#include "app/shell/editor_stack_feed.hpp"
#include "app/shell/explorer_file_actions.hpp"
#include "app/shell/explorer_loads.hpp"
#include "app/shell/explorer_tree.hpp"
#include "app/shell/workbench_commands.hpp"
#include "app/shell/workbench_layout.hpp"

#include "app/contracts/contract_registry.hpp"
#include "app/contracts/language_service_ports.hpp"
#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/editor/web/monaco_history.hpp"
#include "app/language/language_server_service.hpp"
#include "app/search/tree_order_store.hpp"
#include "app/source_control/git_test_repository.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/workspace/file_change_watcher.hpp"
#include "app/workspace/ignore_matcher.hpp"
#include "app/workspace/workspace_scanner.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

class WorkbenchServicesTest : public source_control_test::GitRepositoryTest {
 protected:
  void SetUp() override {
    GitRepositoryTest::SetUp();
    initRepository();
    put("lib/a.dart", "void a() {}\n");
    put("lib/b.dart", "void b() {}\n");
    commitAll("init");
    preferences = platform::PreferencesStore::openBlocking(loop.executor(), base / "preferences.json");
    contracts.registerContract<ProcessLauncher>(std::shared_ptr<ProcessLauncher>(launcher.get(), [](auto*) {}));
    contracts.registerContract<DiagnosticsSink>(diagnostics);
    contracts.registerContract<SemanticTokenSink>(std::make_shared<TarvikSemanticTokenSink>());
  }
  void TearDown() override {
    services.reset();
    // Let the stops that dispose started run out before the folder goes.
    workbenchRunUntil([] { return false; }, 200ms);
    GitRepositoryTest::TearDown();
  }

  WorkbenchServices& make(std::optional<std::filesystem::path> folder) {
    WorkbenchServices::Options options{
        .executor = loop.executor(),
        .clock = &fakeClock,
        .folder = std::move(folder),
        .contracts = &contracts,
        .preferences = preferences.get(),
        .managedSessionNames = [this] { return managedNames; },
        .detectRunTargets = [this] { ++detections; },
        .refreshGitStatus = [this] { gitRefreshes.push_back(fakeClock.now()); },
        .closeAppFeatures = [this]() -> awaitable<void> {
          ++appFeatureCloses;
          if (appFeaturesFail) throw std::runtime_error("agents would not stop");
          co_return;
        },
        .changed = {},
    };
    services = std::make_unique<WorkbenchServices>(std::move(options));
    return *services;
  }
  WorkbenchServices& openFolder() {
    auto& s = make(root);
    s.start();
    run(s.opened());
    return s;
  }
  /// Runs real I/O (fake time stands still) until `done` or the limit.
  bool workbenchRunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    auto& context = loop.context();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (context.stopped()) context.restart();
      context.run_one_for(10ms);
    }
    return done();
  }
  std::shared_ptr<EditorDocument> openDocument(const std::string& pathKey) {
    services->session()->add(OpenDocumentRequested{pathKey, std::filesystem::path(pathKey).filename().string()});
    EXPECT_TRUE(workbenchRunUntil([&] { return services->registry()->isOpen(pathKey); })) << pathKey;
    return services->registry()->find(pathKey);
  }
  static void type(EditorDocument& document, const std::string& text) {
    CodeLineEditingValue value;
    value.lines = CodeLineEditingController::splitLines(text);
    document.controller().setValue(value);
  }
  std::vector<std::string> watched() const {
    auto keys = services->watcher()->watchedDocuments();
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  int dartLaunches() const {
    return static_cast<int>(std::count_if(launcher->requests.begin(), launcher->requests.end(),
                                          [](const auto& r) { return r.executable == "dart"; }));
  }
  static WorkspaceScope::StopCallback answering(std::optional<bool> answer, int* calls = nullptr) {
    return [answer, calls]() -> awaitable<std::optional<bool>> {
      if (calls) ++*calls;
      co_return answer;
    };
  }
  WorkspaceScope::AskDisposition asking(WorkspaceCloseDecision decision) {
    return [this, decision](WorkspaceClosePrompt prompt) -> awaitable<WorkspaceCloseDecision> {
      prompts.push_back(prompt);
      co_return decision;
    };
  }

  platform::FakeClock fakeClock{loop.context()};
  std::unique_ptr<platform::PreferencesStore> preferences;
  std::shared_ptr<TarvikDiagnosticsSink> diagnostics = std::make_shared<TarvikDiagnosticsSink>();
  ContractRegistry contracts;
  std::unique_ptr<WorkbenchServices> services;
  std::vector<std::string> managedNames;
  int detections = 0;
  int appFeatureCloses = 0;
  bool appFeaturesFail = false;
  std::vector<platform::TimePoint> gitRefreshes;
  std::vector<WorkspaceClosePrompt> prompts;
};

TEST_F(WorkbenchServicesTest, OpensSixServicesInOrderAndStartsDartLanguageServer) {
  auto& s = openFolder();
  const std::vector<WorkspaceScopeService> all(WorkspaceScope::kStartOrder.begin(), WorkspaceScope::kStartOrder.end());
  EXPECT_EQ(s.scope()->opened(), all);
  EXPECT_TRUE(s.registry() && s.session() && s.watcher() && s.terminals() && s.languageServer() && s.problems());
  EXPECT_EQ(detections, 1);
  ASSERT_TRUE(workbenchRunUntil([&] { return dartLaunches() == 1; }));
  const auto request = *std::find_if(launcher->requests.begin(), launcher->requests.end(),
                                     [](const auto& r) { return r.executable == "dart"; });
  EXPECT_EQ(request.arguments, (std::vector<std::string>{"language-server", "--client-id=tarv"}));
  EXPECT_EQ(request.workingDirectory, root.string());
  // No Dart here: the server shows as absent rather than failing the opening.
  EXPECT_TRUE(workbenchRunUntil([&] { return std::holds_alternative<LanguageServerAbsent>(diagnostics->status()); }));
}

TEST_F(WorkbenchServicesTest, WithoutAFolderNothingStartsAndClosingOnlyAsksTheStopCallback) {
  auto& s = make(std::nullopt);
  s.start();
  run(s.opened());
  EXPECT_EQ(s.scope(), nullptr);
  const auto failed = run(s.save("lib/a.dart"));
  EXPECT_EQ(failed, HumanWriteResult(HumanWriteFailed{HumanWriteRefusal::invalidPath, "워크스페이스가 열려 있지 않습니다"}));
  int stops = 0;
  EXPECT_TRUE(run(s.closeWorkspace(answering(std::nullopt, &stops), asking(WorkspaceCloseDecision::cancel))));
  EXPECT_FALSE(run(s.closeWorkspace(answering(false, &stops), asking(WorkspaceCloseDecision::cancel))));
  EXPECT_EQ(stops, 2);
  EXPECT_TRUE(prompts.empty());
}

TEST_F(WorkbenchServicesTest, WatcherFollowsExactlyTheOpenDocuments) {
  auto& s = openFolder();
  openDocument("lib/a.dart");
  openDocument("lib/b.dart");
  ASSERT_TRUE(workbenchRunUntil([&] { return watched().size() == 2; }));
  s.session()->add(CloseDocumentRequested{"lib/a.dart"});
  ASSERT_TRUE(workbenchRunUntil([&] { return watched() == std::vector<std::string>{"lib/b.dart"}; }));
  EXPECT_FALSE(s.registry()->isOpen("lib/a.dart"));
}

TEST_F(WorkbenchServicesTest, AppliedSavesRefreshGitOnce400msAfterTheLast) {
  auto& s = openFolder();
  auto a = openDocument("lib/a.dart");
  type(*a, "void a() { 1; }\n");
  const auto first = run(s.save("lib/a.dart"));
  ASSERT_TRUE(std::holds_alternative<HumanWriteApplied>(first));
  EXPECT_EQ(s.lastSaveText(), "저장됨");
  fakeClock.advance(100ms);
  type(*a, "void a() { 2; }\n");
  ASSERT_TRUE(std::holds_alternative<HumanWriteApplied>(run(s.save("lib/a.dart"))));
  const auto secondSaved = fakeClock.now();
  fakeClock.advance(399ms);
  EXPECT_TRUE(gitRefreshes.empty());
  fakeClock.advance(1ms);
  EXPECT_EQ(gitRefreshes, std::vector{secondSaved + 400ms});
  EXPECT_EQ(get("lib/a.dart"), "void a() { 2; }\n");
  EXPECT_TRUE(git("status --porcelain").find("lib/a.dart") != std::string::npos);

  // A save that fails schedules nothing.
  const auto missing = run(s.save("lib/not-open.dart"));
  EXPECT_TRUE(std::holds_alternative<HumanWriteFailed>(missing));
  EXPECT_EQ(s.lastSaveText(), "저장 실패");
  fakeClock.advance(1s);
  EXPECT_EQ(gitRefreshes.size(), 1u);
}

TEST_F(WorkbenchServicesTest, AFreshEditCountsByItsHashAndCancelKeepsEverything) {
  auto& s = openFolder();
  auto a = openDocument("lib/a.dart");
  auto b = openDocument("lib/b.dart");
  ASSERT_TRUE(workbenchRunUntil([&] { return watched().size() == 2; }));
  // Edited within the settling time: a differs from disk, b was typed back to its disk text.
  type(*a, "changed\n");
  type(*b, "x");
  type(*b, "void b() {}\n");
  managedNames = {"에이전트 대화"};
  EXPECT_FALSE(run(s.closeWorkspace(answering(true), asking(WorkspaceCloseDecision::cancel))));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].dirtyPathKeys, std::vector<std::string>{"lib/a.dart"});
  EXPECT_EQ(prompts[0].runningSessionNames, std::vector<std::string>{"에이전트 대화"});
  EXPECT_EQ(s.scope()->closeSteps(), std::vector{WorkspaceCloseStep::disposition});
  EXPECT_TRUE(s.registry()->isOpen("lib/a.dart"));
  EXPECT_EQ(a->controller().text(), "changed\n");
  EXPECT_EQ(watched().size(), 2u);
  EXPECT_FALSE(s.watcher()->watchedDocuments().empty());

  // A stop callback that refuses stops nothing either.
  EXPECT_FALSE(run(s.closeWorkspace(answering(false), asking(WorkspaceCloseDecision::proceed))));
  EXPECT_TRUE(s.registry()->isOpen("lib/a.dart"));

  EXPECT_TRUE(run(s.closeWorkspace(answering(true), asking(WorkspaceCloseDecision::proceed))));
  EXPECT_EQ(s.scope()->closeSteps().back(), WorkspaceCloseStep::releaseBuffers);
  EXPECT_TRUE(s.registry()->openPathKeys().empty());
  // Discarded: the disk keeps what was committed.
  EXPECT_EQ(get("lib/a.dart"), "void a() {}\n");
}

TEST_F(WorkbenchServicesTest, QuittingStopsTheAppsAgentsAndAFailureCancelsIt) {
  auto& s = openFolder();
  appFeaturesFail = true;
  auto stop = [&]() -> awaitable<std::optional<bool>> { co_return co_await s.stopAppAgents(); };
  EXPECT_FALSE(run(s.closeWorkspace(stop, asking(WorkspaceCloseDecision::proceed))));
  EXPECT_NE(s.languageServer(), nullptr);
  EXPECT_TRUE(s.scope()->closeSteps().empty());
  appFeaturesFail = false;
  EXPECT_TRUE(run(s.closeWorkspace(stop, asking(WorkspaceCloseDecision::proceed))));
  EXPECT_EQ(appFeatureCloses, 2);
  EXPECT_EQ(s.scope()->closeSteps().size(), 5u);
}

TEST_F(WorkbenchServicesTest, DisposedBeforeTheStepsRanMakesNoServiceAndNoProcess) {
  auto& s = make(root);
  s.start();
  s.dispose();
  workbenchRunUntil([] { return false; }, 300ms);
  EXPECT_EQ(s.registry(), nullptr);
  EXPECT_EQ(s.terminals(), nullptr);
  EXPECT_EQ(s.languageServer(), nullptr);
  EXPECT_EQ(dartLaunches(), 0);
  // Closing a disposed workbench answers at once.
  EXPECT_TRUE(run(s.closeWorkspace(answering(false), asking(WorkspaceCloseDecision::cancel))));
}

TEST_F(WorkbenchServicesTest, ClosingATabOpenInTwoGroupsKeepsItsEditsWithoutAsking) {
  auto& s = openFolder();
  WorkbenchLayoutState layout(TarvikShellMode::code);
  std::vector<std::string> asked;
  WorkbenchCommands commands(s, layout, {.askCloseDirtyTab = [&](const std::string& key, const std::string&) {
                                           asked.push_back(key);
                                         }});
  auto a = openDocument("lib/a.dart");
  commands.splitActiveRight();
  ASSERT_TRUE(workbenchRunUntil([&] { return s.session()->state().layout.groups().size() == 2; }));
  type(*a, "edited in both\n");
  fakeClock.advance(300ms);
  ASSERT_TRUE(s.session()->state().dirtyPathKeys.contains("lib/a.dart"));

  commands.closeActiveTab();
  ASSERT_TRUE(workbenchRunUntil([&] {
    return s.session()->state().layout.groupsOf(EditorFileTabId{"lib/a.dart"}).size() == 1;
  }));
  EXPECT_TRUE(asked.empty());
  ASSERT_TRUE(s.registry()->isOpen("lib/a.dart"));
  EXPECT_EQ(s.registry()->find("lib/a.dart")->controller().text(), "edited in both\n");

  // Its last tab asks first.
  commands.closeActiveTab();
  workbenchRunUntil([&] { return !asked.empty(); });
  EXPECT_EQ(asked, std::vector<std::string>{"lib/a.dart"});
  EXPECT_TRUE(s.registry()->isOpen("lib/a.dart"));
}

TEST_F(WorkbenchServicesTest, SaveAllWritesEveryUnsavedDocumentAndRerunWithoutARunStartsOne) {
  auto& s = openFolder();
  WorkbenchLayoutState layout(TarvikShellMode::code);
  int primaryRuns = 0;
  WorkbenchCommands commands(s, layout, {.runPrimaryTarget = [&] { ++primaryRuns; }});
  auto a = openDocument("lib/a.dart");
  auto b = openDocument("lib/b.dart");
  type(*a, "A\n");
  type(*b, "B\n");
  fakeClock.advance(300ms);
  commands.saveAll();
  run(commands.drain());
  EXPECT_EQ(get("lib/a.dart"), "A\n");
  EXPECT_EQ(get("lib/b.dart"), "B\n");
  EXPECT_EQ(s.lastSaveText(), "저장됨");

  const auto registry = buildShellCommands({}, commands.handlers());
  registry->find("run.rerun")->invokeAllowed();
  EXPECT_EQ(primaryRuns, 1);
  int enabledWithHandler = 0;
  for (const auto& command : registry->commands()) enabledWithHandler += command.hasHandler() ? 1 : 0;
  EXPECT_EQ(enabledWithHandler, 22);
  registry->find("view.problems")->invokeAllowed();
  EXPECT_EQ(layout.bottomTab(), BottomPaneTab::problems);
}

TEST_F(WorkbenchServicesTest, DroppingTheOnlyTabBesideItsOwnGroupNeedsAlt) {
  auto& s = openFolder();
  openDocument("lib/a.dart");
  std::vector<std::pair<std::string, int>> handedOver;
  auto handOver = [&](std::string path, int group) -> awaitable<void> {
    handedOver.emplace_back(std::move(path), group);
    co_return;
  };
  auto session = [&] { return s.session(); };
  const int group = s.session()->state().layout.activeGroupId();
  EditorTabDrop drop{.tab = EditorFileTabId{"lib/a.dart"}, .sourceGroupId = group, .targetGroupId = group,
                     .split = EditorSplitDirection::right};
  run(dropEditorTab(drop, handOver, session));
  workbenchRunUntil([] { return false; }, 50ms);
  EXPECT_EQ(s.session()->state().layout.groups().size(), 1u);

  drop.copy = true;
  run(dropEditorTab(drop, handOver, session));
  ASSERT_TRUE(workbenchRunUntil([&] { return s.session()->state().layout.groups().size() == 2; }));
  EXPECT_EQ(s.session()->state().layout.groupsOf(EditorFileTabId{"lib/a.dart"}).size(), 2u);
  EXPECT_EQ(handedOver.size(), 2u);
  EXPECT_EQ(handedOver[0], (std::pair<std::string, int>{"lib/a.dart", group}));
}

TEST_F(WorkbenchServicesTest, TheExitRequestClosesTheFolderOrStaysOpen) {
  // No folder: only the app's agents are stopped.
  auto& empty = make(std::nullopt);
  empty.start();
  EXPECT_EQ(run(empty.didRequestAppExit(asking(WorkspaceCloseDecision::cancel))), AppExitResponse::exit);
  EXPECT_EQ(appFeatureCloses, 1);
  EXPECT_TRUE(prompts.empty());

  auto& s = openFolder();
  auto a = openDocument("lib/a.dart");
  type(*a, "unsaved\n");
  EXPECT_EQ(run(s.didRequestAppExit(asking(WorkspaceCloseDecision::cancel))), AppExitResponse::cancel);
  EXPECT_EQ(prompts.size(), 1u);
  EXPECT_EQ(appFeatureCloses, 1);
  EXPECT_TRUE(s.registry()->isOpen("lib/a.dart"));
  EXPECT_EQ(run(s.didRequestAppExit(asking(WorkspaceCloseDecision::proceed))), AppExitResponse::exit);
  EXPECT_EQ(appFeatureCloses, 2);
  EXPECT_TRUE(s.registry()->openPathKeys().empty());
}

TEST_F(WorkbenchServicesTest, SearchableFilesWalkKeptFilesRootFirst) {
  put(".gitignore", "build/\n*.log\n");
  put("build/out.txt", "x");
  put("notes.log", "x");
  put("lib/src/c.dart", "x");
  put("test/t.dart", "x");
  put("README.md", "x");
  auto scanner = std::make_shared<const WorkspaceScanner>(root);
  std::shared_ptr<IgnoreMatcher> matcher = run(IgnoreMatcher::open(*launcher, *clock, root));
  const auto files = run(searchableFiles(scanner, matcher));
  EXPECT_EQ(files, (std::vector<std::string>{".gitignore", "README.md", "test/t.dart", "lib/a.dart", "lib/b.dart",
                                             "lib/src/c.dart"}));
}

TEST_F(WorkbenchServicesTest, AFolderRenamedInTheExplorerKeepsItsOpenDocumentsAndUndoHistory) {
  auto& s = openFolder();
  auto a = openDocument("lib/a.dart");
  type(*a, "unsaved\n");
  struct Surface : TarvikMonacoHistoryHolder {
    awaitable<std::optional<TarvikMonacoHistory>> exportHistory(std::string) override {
      co_return TarvikMonacoHistory{"void a() {}\n", {{0, 12, "unsaved\n"}}, {}, "unsaved\n"};
    }
  } surface;
  TarvikMonacoHistoryHandoff handoff(loop.executor(), fakeClock);
  handoff.registerSurface(1, "lib/a.dart", &surface);

  ExplorerLoads loads(loop.executor(), fakeClock);
  ExplorerTree tree({.loads = &loads});
  tree.setScanner(std::make_shared<WorkspaceScanner>(root));
  tree.setOrderStore(std::shared_ptr<TreeOrderStore>(run(TreeOrderStore::open(*preferences, root))));
  run(tree.loadTreeRoot());
  ExplorerFileActions actions({.folder = root,
                               .tree = &tree,
                               .loads = &loads,
                               .writer = [&s] { return s.writer(); },
                               .session = [&s] { return s.session(); },
                               .registry = [&s] { return s.registry(); },
                               .history = &handoff});
  run(actions.renameTreeNode({.path = "lib", .kind = views::TarvikNodeKind::directory}, "src"));

  EXPECT_EQ(loads.notice(), "lib → src 이름 바뀜");
  EXPECT_FALSE(s.registry()->isOpen("lib/a.dart"));
  ASSERT_TRUE(s.registry()->isOpen("src/a.dart"));
  EXPECT_EQ(s.registry()->find("src/a.dart")->controller().text(), "unsaved\n");
  EXPECT_TRUE(handoff.mailbox().hasSurfaceEntry(1, "src/a.dart"));
}

}  // namespace
}  // namespace tarvik
