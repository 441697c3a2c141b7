#include "app/shell/workbench_code_panel.hpp"

#include "app/shell/workbench_services.hpp"

#include "app/contracts/contract_registry.hpp"
#include "app/contracts/language_service_ports.hpp"
#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/search/search_bloc.hpp"
#include "app/source_control/git_test_repository.hpp"
#include "app/source_control/git_workspace_controller.hpp"
#include "app/source_control/git_workspace_service.hpp"
#include "app/views/file_tree_outline.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "app/workspace/workspace_search.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

namespace tarvik {
namespace workbench_code_panel_test {

using engine::find::byKey;
using namespace std::chrono_literals;

engine::Key k(std::string name) { return engine::ValueKey(std::move(name)); }

/// The code panel over the real services of a temporary git repository: documents, the
/// editor session, the writer, the workspace search and git itself.
class WorkbenchCodePanelTest : public source_control_test::GitRepositoryTest {
 protected:
  void SetUp() override {
    GitRepositoryTest::SetUp();
    initRepository();
    put("lib/a.dart", "int foo = 1;\n// Foo and FOO\n");
    put("lib/b.dart", "void b() {\n  foo();\n}\n");
    put("lib/c.dart", "// no match here\n");
    put("lib/d.dart", "foo\n");
    commitAll("init");
    preferences = platform::PreferencesStore::openBlocking(loop.executor(), base / "preferences.json");
    contracts.registerContract<ProcessLauncher>(std::shared_ptr<ProcessLauncher>(launcher.get(), [](auto*) {}));
    contracts.registerContract<DiagnosticsSink>(std::make_shared<TarvikDiagnosticsSink>());
    contracts.registerContract<SemanticTokenSink>(std::make_shared<TarvikSemanticTokenSink>());
    services = std::make_unique<WorkbenchServices>(WorkbenchServices::Options{
        .executor = loop.executor(),
        .clock = &fakeClock,
        .folder = root,
        .contracts = &contracts,
        .preferences = preferences.get(),
        .managedSessionNames = [] { return std::vector<std::string>{}; },
        .detectRunTargets = [] {},
        .refreshGitStatus = [] {},
        .closeAppFeatures = []() -> awaitable<void> { co_return; },
        .changed = {},
    });
    services->start();
    run(services->opened());
    search = std::make_unique<WorkspaceSearch>(
        loop.executor(),
        []() -> awaitable<std::vector<std::string>> {
          co_return std::vector<std::string>{"lib/a.dart", "lib/b.dart", "lib/c.dart", "lib/d.dart"};
        },
        root);
    bloc = std::make_unique<SearchBloc>(loop.executor(), *search);
    gitStatus = std::make_unique<GitStatusService>(*launcher, *clock, root);
    panel = makePanel(root);
    panel->setSearchBloc(bloc.get());
    panel->setHasGitStatusService(true);
  }
  void TearDown() override {
    runUntil([this] { return gitReadsRunning == 0; });
    panel.reset();
    run(bloc->close());
    bloc.reset();
    search.reset();
    services.reset();
    runUntil([] { return false; }, 200ms);
    GitRepositoryTest::TearDown();
  }

  std::unique_ptr<WorkbenchCodePanel> makePanel(std::optional<std::filesystem::path> folder) {
    return std::make_unique<WorkbenchCodePanel>(WorkbenchCodePanel::Options{
        .executor = loop.executor(),
        .folder = std::move(folder),
        .session = [this] { return services ? services->session() : nullptr; },
        .registry = [this] { return services ? services->registry() : nullptr; },
        .save = [this](std::string pathKey) { return services->save(std::move(pathKey)); },
        .refreshGitStatus = [this] { refreshGit(); },
        .mounted = [this] { return mounted; },
        .onNodeSelected = [this](const views::TarvikTreeNode& node) { selectedNodes.push_back(node.path); },
        .selectedPath = [] { return std::optional<std::string>("lib/a.dart"); },
    });
  }
  /// The host's git-status refresh: loading, then the real status.
  void refreshGit() {
    ++gitRefreshes;
    panel->setGitStatus(panel->gitStatus(), true);
    ++gitReadsRunning;
    platform::spawn(
        loop.executor(),
        [](WorkbenchCodePanelTest* self) -> awaitable<void> {
          auto status = co_await self->gitStatus->read();
          self->panel->setGitStatus(std::move(status), false);
          --self->gitReadsRunning;
        }(this),
        "tarvik.test.code_panel");
  }
  /// Runs the loop, checking `done` every few milliseconds of real time (the services'
  /// fake clock stands still), until it holds or the limit passes.
  bool runUntil(std::function<bool()> done, std::chrono::milliseconds limit = 10s) {
    return run([](std::function<bool()> d, std::chrono::milliseconds l) -> awaitable<bool> {
      boost::asio::steady_timer tick(co_await boost::asio::this_coro::executor);
      for (auto left = l; !d() && left > 0ms; left -= 5ms) {
        tick.expires_after(5ms);
        co_await tick.async_wait(boost::asio::use_awaitable);
      }
      co_return d();
    }(std::move(done), limit));
  }
  void searchFor(const std::string& query) {
    panel->findController().setText(query);
    panel->onSearchEvent(*bloc, SearchQueryChanged{query});
    panel->onSearchEvent(*bloc, SearchRequested{});
    ASSERT_TRUE(runUntil([&] { return bloc->state().phase == SearchPhase::completed; }));
  }
  std::shared_ptr<EditorDocument> openDocument(const std::string& pathKey) {
    EXPECT_TRUE(run(services->session()->openDocument(pathKey, pathKey)));
    return services->registry()->find(pathKey);
  }
  static void type(EditorDocument& document, const std::string& text) {
    CodeLineEditingValue value;
    value.lines = CodeLineEditingController::splitLines(text);
    document.controller().setValue(value);
  }

  platform::FakeClock fakeClock{loop.context()};
  std::unique_ptr<platform::PreferencesStore> preferences;
  ContractRegistry contracts;
  std::unique_ptr<WorkbenchServices> services;
  std::unique_ptr<WorkspaceSearch> search;
  std::unique_ptr<SearchBloc> bloc;
  std::unique_ptr<GitStatusService> gitStatus;
  std::unique_ptr<WorkbenchCodePanel> panel;
  bool mounted = true;
  int gitRefreshes = 0;
  int gitReadsRunning = 0;
  std::vector<std::string> selectedNodes;
};

/// The panel's views in the app's theme, as the side panel shows them.
class PanelStage {
 public:
  PanelStage(bool dark, engine::Size size = {340, 520}) : dark_(dark), t(size) {
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
  }
  void show(engine::WidgetRef view) {
    const kit::ThemeData theme = dark_ ? views::TarvikTheme::dark() : kit::ThemeData::fromCore(CoreThemePresets::light());
    // On the side panel's surface, as the workbench shows it.
    engine::WidgetRef home = engine::Builder({.builder = [view](engine::BuildContext& context) -> engine::WidgetRef {
      return engine::ColoredBox(
          {.color = kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().surface()), .child = view});
    }});
    t.pumpWidget(kit::KuvoApp({.home = std::move(home),
                               .theme = theme,
                               .darkTheme = theme,
                               .themeMode = dark_ ? CoreThemeMode::dark : CoreThemeMode::light}));
    t.pumpAndSettle();
  }
  void expectGolden(const std::string& name) {
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark_ ? "_dark" : "_light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }

 private:
  bool dark_;

 public:
  engine::WidgetTester t;
};

TEST_F(WorkbenchCodePanelTest, OpensAHitAtItsLineAndColumnAndTellsWhetherItsFileExists) {
  searchFor("foo");
  const auto& hits = bloc->collector().hits();
  const auto hit = std::find_if(hits.begin(), hits.end(), [](const SearchHit& h) { return h.path == "lib/b.dart"; });
  ASSERT_NE(hit, hits.end());
  EXPECT_EQ(hit->line, 2);
  EXPECT_EQ(hit->column, 3);
  ASSERT_TRUE(run(panel->openSearchHit(*hit)));
  const auto document = services->registry()->find("lib/b.dart");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->controller().selection(), CodeLineSelection::collapsed(1, 2));

  std::filesystem::remove(root / "lib/d.dart");
  std::filesystem::create_directories(root / "lib/dir");
  for (const auto& [path, exists] : std::vector<std::pair<std::string, bool>>{
           {"lib/b.dart", true}, {"lib/d.dart", false}, {"lib/dir", false}}) {
    EXPECT_EQ(panel->searchHitExists(path), exists) << path;
  }

  // Without a folder or an editor session nothing is found or opened.
  auto noFolder = makePanel(std::nullopt);
  EXPECT_FALSE(noFolder->searchHitExists("lib/b.dart"));
  services.reset();
  EXPECT_FALSE(run(panel->openSearchHit(*hit)));
}

TEST_F(WorkbenchCodePanelTest, ReplaceAllGoesThroughOpenAndClosedDocumentsAndKeepsTheFileItCouldNotRead) {
  auto a = openDocument("lib/a.dart");
  // An unsaved edit is part of what gets replaced.
  type(*a, "int foo = 1;\n// Foo and FOO\nfoo();\n");
  searchFor("foo");
  EXPECT_EQ(bloc->collector().pathKeys(), (std::vector<std::string>{"lib/a.dart", "lib/b.dart", "lib/d.dart"}));
  // A file of the results that is no longer a file by the time it is replaced.
  std::filesystem::remove(root / "lib/d.dart");
  std::filesystem::create_directories(root / "lib/d.dart");
  panel->onSearchEvent(*bloc, SearchPreserveCaseToggled{});
  // Re-cased like each match, the dollar sign kept as it is.
  panel->replaceController().setText("bar$1");
  int notifications = 0;
  auto listener = panel->addListener([&] { ++notifications; });
  PanelStage stage(false);
  stage.show(engine::ListenableBuilder(
      {.listenable = panel.get(), .builder = [this](engine::BuildContext&, const engine::WidgetRef&) { return panel->searchPanel(); }}));

  stage.t.tap(byKey(k("tarvik.search.replace_all_button")));
  ASSERT_TRUE(runUntil([&] { return notifications > 0; }));

  EXPECT_EQ(get("lib/a.dart"), "int bar$1 = 1;\n// Bar$1 and BAR$1\nbar$1();\n");
  EXPECT_EQ(get("lib/b.dart"), "void b() {\n  bar$1();\n}\n");
  EXPECT_EQ(get("lib/c.dart"), "// no match here\n");
  EXPECT_EQ(panel->replaceFailures(), (std::vector<ReplaceSaveFailure>{{"lib/d.dart", "파일을 읽지 못했습니다"}}));
  EXPECT_EQ(notifications, 1);
  // The closed file was opened on the way, and both documents are saved.
  ASSERT_TRUE(services->registry()->isOpen("lib/b.dart"));
  EXPECT_TRUE(services->registry()->dirtyPathKeys().empty());
  EXPECT_EQ(git("status --porcelain -- lib/a.dart lib/b.dart lib/c.dart"), " M lib/a.dart\n M lib/b.dart\n");
  // The results are searched again: the replaced text no longer shows as hits.
  ASSERT_TRUE(runUntil([&] { return bloc->state().phase == SearchPhase::completed && bloc->collector().pathKeys().empty(); }))
      << bloc->collector().pathKeys().size();
  EXPECT_EQ(bloc->state().matchCount, 0);

  // The alert lists the failure; dismissing it empties the list.
  stage.t.pumpAndSettle();
  ASSERT_TRUE(stage.t.exists(byKey(k("tarvik.search.replace_failure_alert"))));
  EXPECT_TRUE(stage.t.exists(engine::find::text("lib/d.dart — 파일을 읽지 못했습니다")));
  stage.t.tap(engine::find::byPredicate(
      [](const engine::Widget& w) {
        const auto* icon = dynamic_cast<const kit::Icon*>(&w);
        return icon && icon->props.name.name == "x";
      },
      "the alert's dismiss icon"));
  stage.t.pumpAndSettle();
  EXPECT_TRUE(panel->replaceFailures().empty());
  EXPECT_FALSE(stage.t.exists(byKey(k("tarvik.search.replace_failure_alert"))));

  // A replace that ends after the view went keeps nothing.
  std::filesystem::remove_all(root / "lib/d.dart");
  mounted = false;
  run(panel->replaceAll(*bloc, bloc->state()));
  EXPECT_TRUE(panel->replaceFailures().empty());
}

TEST_F(WorkbenchCodePanelTest, ClearingFromTheResultsEmptiesTheSharedQueryText) {
  // The explorer's find row above the panel, as in content mode.
  PanelStage stage(false);
  stage.show(engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                             .children = {panel->searchQueryField(), engine::Expanded({.child = panel->searchPanel()})}}));
  stage.t.enterText(byKey(k("tarvik.search.query_field")), "nowhere to be found");
  EXPECT_EQ(panel->findController().text(), "nowhere to be found");
  EXPECT_EQ(bloc->state().query, "nowhere to be found");
  panel->onSearchEvent(*bloc, SearchRequested{});
  ASSERT_TRUE(runUntil([&] { return bloc->state().phase == SearchPhase::completed; }));
  ASSERT_EQ(bloc->state().matchCount, 0);
  stage.t.pumpAndSettle();
  stage.t.tap(byKey(k("tarvik.search.empty_state_clear_button")));
  stage.t.pumpAndSettle();
  EXPECT_EQ(panel->findController().text(), "");
  EXPECT_EQ(bloc->state().query, "");
  EXPECT_EQ(bloc->state().phase, SearchPhase::idle);
}

TEST_F(WorkbenchCodePanelTest, TheSourceControlTabReadsGitEveryTimeItIsShown) {
  put("lib/a.dart", "changed\n");
  put("new.txt", "n\n");
  panel->selectCodePanelTab(NavigationTab::sourceControl);
  EXPECT_EQ(panel->navigationTab(), NavigationTab::sourceControl);
  EXPECT_EQ(gitRefreshes, 1);
  EXPECT_TRUE(panel->gitStatusLoading());
  ASSERT_TRUE(runUntil([&] { return !panel->gitStatusLoading(); }));
  const auto* changes = std::get_if<GitStatusChanges>(&*panel->gitStatus());
  ASSERT_NE(changes, nullptr);
  EXPECT_EQ(changes->entries.size(), 2u);
  panel->selectCodePanelTab(NavigationTab::sourceControl);
  EXPECT_EQ(gitRefreshes, 2);
  panel->selectCodePanelTab(NavigationTab::explore);
  EXPECT_EQ(gitRefreshes, 2);

  // The panel's menu switches to the other tabs; a changed file opens through the explorer.
  PanelStage stage(false);
  stage.show(engine::ListenableBuilder(
      {.listenable = panel.get(), .builder = [this](engine::BuildContext&, const engine::WidgetRef&) { return panel->gitPanel(); }}));
  stage.t.tap(byKey(k("tarvik.source_control.more")));
  stage.t.pumpAndSettle();
  stage.t.tap(byKey(k("tarvik.source_control.open.tasks")));
  stage.t.pumpAndSettle();
  EXPECT_EQ(panel->navigationTab(), NavigationTab::tasks);
  EXPECT_EQ(gitRefreshes, 2);
  stage.t.tap(byKey(k("tarvik.source_control.row.new.txt")));
  EXPECT_EQ(selectedNodes, std::vector<std::string>{"new.txt"});

  // Once the tree load made the git controller, the panel commits and counts the
  // documents whose edits a commit leaves out.
  type(*openDocument("lib/b.dart"), "unsaved\n");
  fakeClock.advance(1s);
  ASSERT_EQ(services->registry()->dirtyPathKeys(), std::vector<std::string>{"lib/b.dart"});
  GitWorkspaceController controller(loop.executor(), std::make_unique<GitWorkspaceService>(*launcher, *clock, root),
                                    [] { return true; }, []() -> awaitable<void> { co_return; });
  panel->setGitController(&controller);
  stage.t.pumpAndSettle();
  EXPECT_TRUE(stage.t.exists(byKey(k("tarvik.git.message"))));
  EXPECT_TRUE(stage.t.exists(engine::find::text("저장하지 않은 편집 1개는 포함되지 않아요.")));
  panel->setGitController(nullptr);
  stage.t.pumpAndSettle();
  controller.dispose();
}

TEST_F(WorkbenchCodePanelTest, GoldenSearchPanelAndSourceControl) {
  engine::ReducedMotion::Scope motion(true);
  put("lib/a.dart", "int foo = 2;\n");
  put("new.txt", "n\n");
  searchFor("foo");
  panel->selectCodePanelTab(NavigationTab::sourceControl);
  ASSERT_TRUE(runUntil([&] { return !panel->gitStatusLoading(); }));
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    {
      PanelStage stage(dark);
      stage.show(panel->searchPanel());
      stage.expectGolden("code_panel_search");
    }
    {
      PanelStage stage(dark);
      stage.show(panel->gitPanel());
      stage.expectGolden("code_panel_source_control");
    }
  }
  // The failure alert above the results.
  std::filesystem::remove(root / "lib/d.dart");
  std::filesystem::create_directories(root / "lib/d.dart");
  panel->replaceController().setText("bar");
  run(panel->replaceAll(*bloc, bloc->state()));
  ASSERT_EQ(panel->replaceFailures().size(), 1u);
  // Under the alert, the results of the search run again after the replace.
  ASSERT_TRUE(runUntil([&] { return bloc->state().phase == SearchPhase::completed; }));
  for (const bool dark : {false, true}) {
    PanelStage stage(dark);
    stage.show(panel->searchPanel());
    stage.expectGolden("code_panel_search_failure");
  }
}

}  // namespace workbench_code_panel_test
}  // namespace tarvik
