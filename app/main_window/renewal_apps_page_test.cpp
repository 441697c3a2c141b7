#include "app/main_window/renewal_apps_page.hpp"

#include "app/contracts/wire/iso_time.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/main_window/renewal_apps_table.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_shell_test_support.hpp"
#include "app/views/tarvik_icons.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/image_loading.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/text.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarvik::apps_page_test {

namespace fs = std::filesystem;
using engine::find::byKey;

engine::Key key(const std::string& value) { return engine::ValueKey(value); }

ProjectEntry app(std::string path, std::string name, ProjectSource source = ProjectSource::local,
                 std::optional<std::string> opened = std::nullopt, bool missing = false) {
  ProjectEntry e;
  e.path = std::move(path);
  e.name = std::move(name);
  e.source = source;
  e.addedAt = parseIsoDateTime("2025-01-02T09:00:00");
  if (opened) e.lastOpenedAt = parseIsoDateTime(*opened);
  e.missing = missing;
  return e;
}

/// The apps page on its own, over inputs and page state that the test changes, recording
/// what it asks of the window.
struct AppsHarness {
  explicit AppsHarness(engine::Size size) : t(size) {
    views::registerTarvikIcons();
    inputs.projects = {app("/work/apps/notes", "My notes", ProjectSource::local, "2025-03-07T12:00:00"),
                       app("/work/apps/cafe", "민아네 카페", ProjectSource::cloned),
                       app("/work/apps/old-shop", "Old shop", ProjectSource::created, std::nullopt, true)};
    inputs.onSelectProject = [this](std::string path) -> awaitable<bool> {
      calls.push_back("select " + path);
      co_return selectAnswer;
    };
    inputs.onAddProject = [this]() -> awaitable<bool> {
      calls.push_back("add");
      co_return addAnswer;
    };
    inputs.onRemoveProject = [this](std::string path) { calls.push_back("remove " + path); };
    args.go = [this](RenewalDestination d) {
      calls.push_back("go " + std::string(renewalDestinationLabel(d)));
      args.detailProjectPath.reset();
    };
    args.selectApp = [this](std::string path) { calls.push_back("open " + path); };
    args.setQuery = [this](std::string q) { args.query = std::move(q); };
    args.setDetailProjectPath = [this](std::optional<std::string> path) { args.detailProjectPath = std::move(path); };
    args.setPendingAgentTeamPath = [this](std::optional<std::string> path) {
      calls.push_back(path ? "pending " + *path : "pending cleared");
      args.pendingAgentTeamPath = std::move(path);
    };
    args.openSession = [this](const RenewalSession& s) { calls.push_back("session " + s.id); };
    args.mounted = [] { return true; };
  }

  /// Shows the page, or rebuilds it with the current inputs and page state.
  void show() {
    args.inputs = std::make_shared<const RenewalShellInputs>(inputs);
    if (shown) {
      version.bump();
    } else {
      shown = true;
      t.pumpWidget(kit::KuvoApp(
          {.home = engine::ListenableBuilder(
               {.listenable = &version,
                .builder = [this](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
                  return engine::ColoredBox(
                      {.color = RenewalTokens::frameBackground, .child = RenewalAppsPage({.args = args})});
                }}),
           .theme = RenewalTokens::theme(),
           .darkTheme = RenewalTokens::theme(),
           .themeMode = CoreThemeMode::dark}));
    }
    t.pumpAndSettle();
  }

  class Version final : public engine::ChangeNotifier {
   public:
    void bump() { notifyListeners(); }
  };
  /// Lets asynchronous answers arrive, then shows the page with the state they left.
  void settle() {
    t.runAsync([] { return false; }, std::chrono::milliseconds(20));
    show();
  }
  bool has(const std::string& k) { return t.exists(byKey(key(k))); }
  bool hasText(const std::string& text) { return t.exists(engine::find::text(text)); }

  engine::WidgetTester t;
  Version version;
  bool shown = false;
  RenewalShellInputs inputs;
  RenewalShellPageArgs args;
  std::vector<std::string> calls;
  bool selectAnswer = true;
  bool addAnswer = false;
};

TEST(AppsPage, WithoutAppsShowsTheEmptyStateAndNoSearch) {
  engine::ReducedMotion::Scope motion(true);
  AppsHarness h({1280, 720});
  h.inputs.projects.clear();
  h.show();
  EXPECT_TRUE(h.has("renewal.apps.empty"));
  EXPECT_TRUE(h.has("renewal.apps.empty.add"));
  EXPECT_TRUE(h.has("renewal.apps.empty.create"));
  EXPECT_FALSE(h.has("renewal.apps.search"));
  EXPECT_TRUE(h.hasText("로컬 워크스페이스 · 0개"));

  h.addAnswer = true;
  h.t.tap(byKey(key("renewal.apps.empty.add")));
  h.settle();
  EXPECT_EQ(h.calls, (std::vector<std::string>{"add", "go 새 앱"}));
}

TEST(AppsPage, SearchFindsNamesInAnyCaseAndTheSubtitleCountsEveryApp) {
  engine::ReducedMotion::Scope motion(true);
  AppsHarness h({1280, 720});
  h.inputs.workspaceName = "민아네 워크스페이스";
  h.show();
  EXPECT_TRUE(h.hasText("민아네 워크스페이스 · 3개"));
  EXPECT_TRUE(h.has("renewal.project./work/apps/cafe"));

  h.t.enterText(byKey(key("renewal.apps.search")), "NOTES");
  h.show();
  EXPECT_EQ(h.args.query, "NOTES");
  EXPECT_TRUE(h.has("renewal.project./work/apps/notes"));
  EXPECT_FALSE(h.has("renewal.project./work/apps/cafe"));
  EXPECT_TRUE(h.hasText("민아네 워크스페이스 · 3개"));

  h.args.query = "work/apps";  // only in the paths
  h.show();
  EXPECT_FALSE(h.has("renewal.project./work/apps/notes"));
  EXPECT_TRUE(h.hasText("검색한 앱이 없습니다. 다른 이름으로 검색해 보세요."));
  EXPECT_EQ(renewalAppsMatching(h.inputs.projects, "").size(), 3u);
  EXPECT_EQ(renewalAppsMatching({app("/a", "ÉCOLE 앱")}, "école").size(), 1u) << "beyond ASCII letters too";
}

TEST(AppsPage, TheSearchFieldJoinsTheHeaderFrom1000Wide) {
  engine::ReducedMotion::Scope motion(true);
  for (const double width : {999.0, 1000.0}) {
    SCOPED_TRACE(width);
    AppsHarness h({width, 720});
    h.show();
    const auto field = h.t.getRect(byKey(key("renewal.apps.search")));
    const auto add = h.t.getRect(byKey(key("renewal.apps.add")));
    if (width >= 1000) {
      EXPECT_LT(field.top, add.bottom) << "beside the header's buttons";
      EXPECT_EQ(field.right - field.left, 280);
    } else {
      EXPECT_GE(field.top, add.bottom) << "on its own line under the header";
      EXPECT_EQ(field.right - field.left, width - 56);
    }
  }
}

TEST(ProjectsTable, ColumnsFollowTheTableWidth) {
  engine::ReducedMotion::Scope motion(true);
  struct Case {
    double width;
    bool status, source, launch;
  };
  for (const Case c : {Case{1000, true, true, true}, Case{999, true, false, true}, Case{420, true, false, true},
                       Case{419, false, false, false}}) {
    SCOPED_TRACE(c.width);
    engine::WidgetTester t({c.width + 40, 600});
    views::registerTarvikIcons();
    t.pumpWidget(kit::KuvoApp(
        {.home = engine::Align({.alignment = engine::Alignment::topLeft(),
                                .child = engine::SizedBox(
                                    {.width = c.width,
                                     .height = 560,
                                     .child = RenewalProjectsTable(
                                         {.entries = {app("/work/apps/notes", "My notes", ProjectSource::local,
                                                          "2025-03-07T12:00:00")},
                                          .onLaunch = [](const std::string&) {}})})}),
         .theme = RenewalTokens::theme(),
         .darkTheme = RenewalTokens::theme(),
         .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
    EXPECT_EQ(t.exists(engine::find::text("상태")), c.status);
    EXPECT_EQ(t.exists(engine::find::text("위치")), c.status);
    EXPECT_EQ(t.exists(engine::find::text("출처")), c.source);
    EXPECT_EQ(t.exists(engine::find::text("최근 열람")), c.source);
    EXPECT_EQ(t.exists(engine::find::text("2025.3.7")), c.source);
    EXPECT_EQ(t.exists(byKey(key("renewal.launch./work/apps/notes"))), c.launch);
    EXPECT_EQ(static_cast<bool>(t.widget<RenewalProjectRowMenu>(engine::find::byType<RenewalProjectRowMenu>()).props.onLaunch),
              !c.launch)
        << "the row menu takes the worktree entry where the row has no button";
  }
}

TEST(ProjectsTable, RowsShowStateSourceAndDates) {
  EXPECT_EQ(renewalAppDate(parseIsoDateTime("2025-03-07T00:30:00")), "2025.3.7");
  EXPECT_EQ(renewalAppDate(parseIsoDateTime("2025-12-31T23:59:00")), "2025.12.31");
  EXPECT_EQ(renewalAppSourceLabel(ProjectSource::local), "폴더 추가");
  EXPECT_EQ(renewalAppSourceLabel(ProjectSource::cloned), "URL 복제");
  EXPECT_EQ(renewalAppSourceLabel(ProjectSource::created), "새로 만들기");
  for (const auto& [width, want] : {std::pair{419.0, RenewalAppsWidthClass::compact},
                                    {420.0, RenewalAppsWidthClass::regular},
                                    {999.0, RenewalAppsWidthClass::regular},
                                    {1000.0, RenewalAppsWidthClass::wide}}) {
    EXPECT_EQ(renewalAppsWidthClass(width), want) << width;
  }

  engine::ReducedMotion::Scope motion(true);
  AppsHarness h({1280, 720});
  h.inputs.folder = "/work/apps/cafe";
  h.show();
  EXPECT_TRUE(h.hasText("찾을 수 없음"));
  EXPECT_TRUE(h.hasText("선택됨"));
  EXPECT_TRUE(h.hasText("로컬"));
  EXPECT_TRUE(h.hasText("아직 열지 않음"));
  // A missing app's row keeps its place but cannot be opened or launched.
  h.t.tap(byKey(key("renewal.launch./work/apps/old-shop")));
  h.t.tap(engine::find::text("Old shop"));
  h.t.tap(engine::find::text("My notes"));
  h.settle();
  EXPECT_EQ(h.calls, std::vector<std::string>{"open /work/apps/notes"});
}

// Two apps of one long parent folder: cut at the end, both locations read the same.
TEST(ProjectsTable, ALongLocationKeepsTheEndThatTellsPathsApart) {
  const auto within = [](std::size_t bytes) { return [bytes](const std::string& text) { return text.size() <= bytes; }; };
  const std::string landing = "/home/minah/projects/client-work/spring/landing";
  const std::string admin = "/home/minah/projects/client-work/spring/admin";
  struct Case {
    std::string path;
    std::size_t room;
    std::string want;
  };
  for (const Case& c : {Case{landing, 100, landing},
                        Case{landing, 30, "…/client-work/spring/landing"},
                        Case{admin, 30, "…/client-work/spring/admin"},
                        Case{landing, 20, "…/spring/landing"},
                        Case{landing, 4, "…/landing"},
                        Case{"/srv/app/", 6, "…/app"},
                        Case{"/", 0, "/"}}) {
    SCOPED_TRACE(c.path + " in " + std::to_string(c.room));
    EXPECT_EQ(renewalShortPath(c.path, within(c.room)), c.want);
  }

  engine::ReducedMotion::Scope motion(true);
  AppsHarness h({1000, 600});
  h.inputs.projects = {app(landing, "봄 랜딩"), app(admin, "봄 관리")};
  h.show();
  // The location cell is too narrow for either path at this width.
  std::vector<std::string> shown;
  h.t.findAll(engine::find::byPredicate([&](const engine::Widget& w) {
    const auto* text = dynamic_cast<const engine::Text*>(&w);
    if (text && text->props.text.find("/spring/") != std::string::npos) shown.push_back(text->props.text);
    return false;
  }));
  ASSERT_EQ(shown.size(), 2u);
  for (const std::string& text : shown) EXPECT_TRUE(text.starts_with("…/")) << text;
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_TRUE(shown[0].ends_with("/landing")) << shown[0];
  EXPECT_TRUE(shown[1].ends_with("/admin")) << shown[1];
}

TEST(AppsPage, NewWorktreeWaitsForTheFolderAndRunsOneAtATime) {
  engine::ReducedMotion::Scope motion(true);
  AppsHarness h({1280, 720});
  h.inputs.folder = "/work/apps/cafe";
  h.show();

  // The open app: the agent-team page at once.
  h.t.tap(byKey(key("renewal.launch./work/apps/cafe")));
  h.settle();
  EXPECT_EQ(h.calls, std::vector<std::string>{"go 멀티에이전트"});

  // Another app: it is selected and stays pending until the window sees the folder change.
  h.calls.clear();
  h.t.tap(byKey(key("renewal.launch./work/apps/notes")));
  h.settle();
  EXPECT_EQ(h.calls, (std::vector<std::string>{"pending /work/apps/notes", "select /work/apps/notes"}));
  h.calls.clear();
  h.t.tap(byKey(key("renewal.launch./work/apps/cafe")));
  h.settle();
  EXPECT_TRUE(h.calls.empty()) << "a second launch while one is pending does nothing";

  // A folder that cannot be opened: pending again cleared, the next attempt allowed.
  h.args.pendingAgentTeamPath.reset();
  h.selectAnswer = false;
  h.show();
  h.t.tap(byKey(key("renewal.launch./work/apps/notes")));
  h.settle();
  EXPECT_EQ(h.calls,
            (std::vector<std::string>{"pending /work/apps/notes", "select /work/apps/notes", "pending cleared"}));
}

TEST(AppsPage, AFailedSelectionClearsThePendingLaunch) {
  engine::ReducedMotion::Scope motion(true);
  AppsHarness h({1280, 720});
  h.inputs.onSelectProject = [&h](std::string path) -> awaitable<bool> {
    h.calls.push_back("select " + path);
    throw platform::StateError("SWITCH_FAILED");
    co_return false;
  };
  h.show();
  h.t.tap(byKey(key("renewal.launch./work/apps/notes")));
  h.settle();
  EXPECT_EQ(h.calls,
            (std::vector<std::string>{"pending /work/apps/notes", "select /work/apps/notes", "pending cleared"}));
  EXPECT_FALSE(h.args.pendingAgentTeamPath);
}

TEST(AppsPage, InTheWindowANewWorktreeShowsTheAgentTeamOnceTheFolderIsOpen) {
  engine::ReducedMotion::Scope motion(true);
  renewal_test::ShellHarness shell;
  std::vector<std::string> selected;
  shell.props.appsPageBuilder = [](engine::BuildContext&, const RenewalShellPageArgs& args) -> engine::WidgetRef {
    return RenewalAppsPage({.args = args});
  };
  shell.props.onSelectProject = [&selected](std::string path) -> awaitable<bool> {
    selected.push_back(path);
    co_return true;
  };
  shell.show();
  shell.tap("renewal.nav.apps");
  ASSERT_TRUE(shell.has("renewal.project./work/apps/deploy-tool"));
  shell.tap("renewal.launch./work/apps/deploy-tool");
  shell.tester.runAsync([&] { return !selected.empty(); });
  shell.settle();
  EXPECT_EQ(selected, std::vector<std::string>{"/work/apps/deploy-tool"});
  EXPECT_EQ(shell.slot(), 1) << "still the apps page until the folder changes";

  shell.props.folder = "/work/apps/deploy-tool";
  shell.refresh();
  EXPECT_EQ(shell.slot(), 3);
  EXPECT_EQ(shell.created["멀티에이전트"], 1);

  // The overview of an app, then the app removed: back to the list.
  shell.tap("renewal.nav.apps");
  shell.tap("renewal.project.menu./work/apps/cafe");
  shell.tester.tap(engine::find::text("개요 보기"));
  shell.settle();
  EXPECT_TRUE(shell.has("renewal.project.detail"));
  shell.props.projects.erase(shell.props.projects.begin());
  shell.refresh();
  EXPECT_FALSE(shell.has("renewal.project.detail"));
  EXPECT_TRUE(shell.has("renewal.project./work/apps/deploy-tool"));
}

TEST(AppsPage, RenameFromTheRowMenuSavesThroughTheWindowAndShowsItsRefusal) {
  engine::ReducedMotion::Scope motion(true);
  AppsHarness h({1280, 720});
  bool refuse = true;
  h.inputs.onRenameProject = [&](std::string path, std::string name) -> awaitable<void> {
    h.calls.push_back("rename " + path + " " + name);
    if (refuse) throw platform::StateError("앱 이름을 저장하지 못했습니다. 다시 시도해 주세요.");
    co_return;
  };
  h.show();
  h.t.tap(byKey(key("renewal.project.menu./work/apps/cafe")));
  h.t.pumpAndSettle();
  h.t.tap(engine::find::text("이름 바꾸기"));
  h.t.pumpAndSettle();
  ASSERT_TRUE(h.has("renewal.project.rename.dialog"));
  h.t.tap(byKey(key("renewal.project.rename.save")));
  h.t.runAsync([&] {
    h.t.pump();
    return h.has("renewal.project.rename.error");
  });
  EXPECT_TRUE(h.hasText(std::string(kAppNameSaveFailedMessage)));
  refuse = false;
  h.t.tap(byKey(key("renewal.project.rename.save")));
  h.t.runAsync([&] {
    h.t.pump();
    return !h.has("renewal.project.rename.dialog");
  });
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.has("renewal.project.rename.dialog"));
  EXPECT_EQ(h.calls, (std::vector<std::string>{"rename /work/apps/cafe 민아네 카페", "rename /work/apps/cafe 민아네 카페"}));
}

TEST(AppsPage, TheDetailPageShowsWhileItsAppIsRegistered) {
  engine::ReducedMotion::Scope motion(true);
  AppsHarness h({1280, 800});
  RenewalSession mine;
  mine.id = "s1";
  mine.projectPath = "/work/apps/notes/";
  mine.title = "메모 정리";
  mine.status = "실행 중";
  RenewalSession other = mine;
  other.id = "s2";
  other.projectPath = "/work/apps/cafe";
  h.inputs.sessions = {mine, other};
  h.show();
  h.t.tap(engine::find::text("My notes"));  // the name opens it
  h.settle();
  h.calls.clear();

  h.args.detailProjectPath = "/work/apps/notes";
  h.show();
  EXPECT_TRUE(h.has("renewal.project.detail"));
  EXPECT_TRUE(h.has("renewal.project.session.s1")) << "sessions of the same project path";
  EXPECT_FALSE(h.has("renewal.project.session.s2"));
  h.t.tap(byKey(key("renewal.project.back")));
  h.settle();
  EXPECT_EQ(h.calls, std::vector<std::string>{"go 앱"});

  // Removed from the registry: the list comes back.
  h.args.detailProjectPath = "/work/apps/notes";
  h.inputs.projects.erase(h.inputs.projects.begin());
  h.show();
  EXPECT_FALSE(h.has("renewal.project.detail"));
  EXPECT_TRUE(h.has("renewal.project./work/apps/cafe"));
}

// --- goldens ---

/// Apps with an icon of their own, at fixed paths so that the location column reads the
/// same in every run.
struct GoldenApps {
  GoldenApps() {
    fs::remove_all(root);
    fs::create_directories(root / "cafe/assets/icons");
    const auto png = engine::Image::filled(24, 24, 0xFFE7A719).encodePng();
    std::ofstream(root / "cafe/assets/icons/icon.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    fs::create_directories(root / "notes");
  }
  ~GoldenApps() { fs::remove_all(root); }
  std::vector<ProjectEntry> entries() const {
    return {app((root / "cafe").string(), "민아네 카페", ProjectSource::cloned, "2025-03-07T12:00:00"),
            app((root / "notes").string(), "My notes", ProjectSource::local),
            app((root / "old-shop").string(), "Old shop", ProjectSource::created, "2024-11-20T08:00:00", true),
            app("/home/minah/projects/client-work/2025/spring-campaign/landing-page", "봄 캠페인 랜딩"),
            app("/home/minah/projects/client-work/2025/spring-campaign/admin-console", "봄 캠페인 관리")};
  }
  fs::path root = fs::temp_directory_path() / "tarvik-apps-golden";
};

void expectGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

/// Waits until the icon at `file` is decoded and drawn.
bool iconShown(engine::WidgetTester& t, const fs::path& file) {
  const auto icon = byKey(engine::ValueKey(fs::canonical(file).string()));
  return t.runAsync([&] {
    t.pump();
    return t.exists(icon) && engine::pendingImageDecodes() == 0 &&
           t.exists(engine::find::byPredicate([](const engine::Widget& w) {
             const auto* image = dynamic_cast<const engine::RawImage*>(&w);
             return image && static_cast<bool>(image->props.config.image);
           }));
  });
}

TEST(AppsPageGolden, AtItsWidths) {
  engine::ReducedMotion::Scope motion(true);
  GoldenApps apps;
  for (const double width : {1200.0, 900.0, 400.0}) {
    SCOPED_TRACE(width);
    AppsHarness h({width, 720});
    h.inputs.projects = apps.entries();
    h.inputs.folder = (apps.root / "notes").string();
    h.inputs.workspaceName = "민아네 워크스페이스";
    h.show();
    ASSERT_TRUE(iconShown(h.t, apps.root / "cafe/assets/icons/icon.png"));
    h.t.pumpAndSettle();
    expectGolden(h.t, "apps_page_" + std::to_string(static_cast<int>(width)));
  }
  AppsHarness empty({900, 480});
  empty.inputs.projects.clear();
  empty.show();
  expectGolden(empty.t, "apps_page_empty");
}

}  // namespace tarvik::apps_page_test
