#include "app/projects/views/add_project_dialog.hpp"

#include "app/design/components/form/text_field.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/projects/views/clone_project_section.hpp"
#include "app/projects/views/create_project_section.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace tarvik::add_dialog_test {
namespace {

namespace fs = std::filesystem;
using engine::find::byKey;
using engine::find::byType;
using namespace std::chrono_literals;

engine::Key key(const std::string& suffix) {
  return engine::ValueKey(suffix.empty() ? std::string("tarvik.projects.add_dialog")
                                         : "tarvik.projects.add_dialog." + suffix);
}

ProjectEntry entryAt(std::string path, int addedDay, std::optional<int> openedDay = std::nullopt) {
  ProjectEntry e;
  e.path = std::move(path);
  e.name = "display name";
  const auto day = [](int d) { return DateTime{Microseconds{std::chrono::hours(24 * d)}, true}; };
  e.addedAt = day(addedDay);
  if (openedDay) e.lastOpenedAt = day(*openedDay);
  return e;
}

TEST(RecentProjectEntries, TheTwoNewestByLastOpenedOrElseAdded) {
  const std::vector<ProjectEntry> all{entryAt("/p/old", 1, 2), entryAt("/p/never-opened", 9),
                                      entryAt("/p/opened", 3, 8), entryAt("/p/added-late", 10, std::nullopt)};
  std::vector<std::string> paths;
  for (const auto& e : recentProjectEntries(all)) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/p/added-late", "/p/never-opened"}));
  EXPECT_TRUE(recentProjectEntries({}).empty());
  EXPECT_EQ(toString(AddProjectMethod::clone), "AddProjectMethod.clone");
}

constexpr const char* kHangingGit = R"(#!/bin/sh
echo $$ > "$HOME/pid"
printf 'Cloning into repo...\nReceiving objects:  45%% (450/1,000)\r' >&2
exec sleep 600
)";

class AddDialogTest : public ::testing::Test {
 protected:
  AddDialogTest() {
    platform::sha256("");
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    // No process id in the name: goldens show the paths.
    dir = fs::temp_directory_path() / "tarvik-add-dialog" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "home" / "Projects" / "shop");
    home = (dir / "home").string();
    std::ofstream(dir / "bin" / "git") << kHangingGit;
    fs::permissions(dir / "bin" / "git", fs::perms::owner_all);
    ToolchainProcessLauncher::Options options;
    options.parentEnvironment = EnvironmentMap{{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}, {"HOME", home}};
    launcher = std::make_unique<ToolchainProcessLauncher>(tester.loop().executor(), options);
    recent = {entryAt(home + "/Projects/shop", 5, 20), entryAt(home + "/Projects/gone", 19),
              entryAt("/srv/old", 1)};
  }
  ~AddDialogTest() override {
    tester.pumpWidget(engine::SizedBox({}));
    fs::remove_all(dir);
  }

  /// The panel in place, with its outcome recorded.
  void show(AddProjectMethod method = AddProjectMethod::folder) {
    tester.pumpWidget(views::look_test::lookRoot(
        engine::Center({.child = AddProjectDialog(
                            {.launcher = launcher.get(),
                             .pickFolder = [this](std::string initial, std::string confirm)
                                 -> awaitable<std::optional<std::string>> { return pick(initial, confirm); },
                             .home = home,
                             .initialMethod = method,
                             .recent = recent,
                             .onClose = [this](AddProjectOutcome outcome) { outcomes.push_back(std::move(outcome)); },
                             .folderExists = [this](std::string path) -> awaitable<bool> { return check(path); }})}),
        1.0, {760, 720}));
    tester.pump();
    tester.pump(16ms);
  }
  awaitable<std::optional<std::string>> pick(std::string initial, std::string confirm) {
    picks.emplace_back(initial, confirm);
    if (pickerThrows) throw platform::StateError("PORTAL", "no portal");
    if (noDialog) throw FolderDialogUnavailable("no file chooser");
    co_return picked;
  }
  awaitable<bool> check(std::string path) {
    checks.push_back(path);
    while (!released) co_await gate.wait();
    released = false;
    if (checkThrows) throw platform::StateError("EACCES", "denied");
    co_return fs::is_directory(path);
  }
  void release() {
    released = true;
    gate.notifyAll();
    tester.runAsync([&] { return !released; });
    settle();
  }
  void settle() {
    for (int i = 0; i < 4; ++i) tester.pump(16ms);
  }
  AddProjectDialogState& state() { return tester.state<AddProjectDialogState>(byType<AddProjectDialog>()); }
  bool enabled(const std::string& k) { return tester.widget<kit::Button>(byKey(key(k))).enabled(); }
  void expectGolden(const std::string& name) { views::look_test::expectLookGolden(tester, name, 1.0); }

  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester tester{{760, 720}};
  fs::path dir;
  std::string home;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::vector<ProjectEntry> recent;
  std::optional<std::string> picked;
  bool pickerThrows = false;
  bool noDialog = false;
  std::vector<std::pair<std::string, std::string>> picks;
  std::vector<std::string> checks;
  platform::WaitList gate;
  bool released = false;
  bool checkThrows = false;
  std::vector<AddProjectOutcome> outcomes;
};

TEST_F(AddDialogTest, TheFolderTabListsTheTwoNewestAndFocusesItsButton) {
  show();
  EXPECT_EQ(state().defaultParent(), home + "/Projects");
  EXPECT_TRUE(tester.exists(byKey(key("folder.open." + home + "/Projects/shop"))));
  EXPECT_TRUE(tester.exists(byKey(key("folder.open." + home + "/Projects/gone"))));
  EXPECT_FALSE(tester.exists(byKey(key("folder.open./srv/old"))));
  EXPECT_FALSE(tester.exists(byKey(key("close"))));
  EXPECT_TRUE(tester.widget<kit::Button>(byKey(key("folder.pick"))).props.focusNode->hasPrimaryFocus());
  expectGolden("add_project_dialog_folder");

  // The header close stands on the other tabs; back on the folder tab the button has the focus again.
  tester.tap(byKey(key("clone")));
  settle();
  EXPECT_EQ(state().method(), AddProjectMethod::clone);
  EXPECT_TRUE(tester.exists(byKey(key("close"))));
  tester.tap(byKey(key("browse")));
  settle();
  EXPECT_FALSE(tester.exists(byKey(key("close"))));
  EXPECT_TRUE(tester.widget<kit::Button>(byKey(key("folder.pick"))).props.focusNode->hasPrimaryFocus());
  tester.tap(byKey(key("folder.close")));
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0], std::nullopt);
}

TEST_F(AddDialogTest, AVanishedRecentFolderShowsTheAlertAndAPressDuringTheCheckDoesNothing) {
  recent = {entryAt(home + "/Projects/gone", 2)};
  show();
  tester.tap(byKey(key("folder.open." + home + "/Projects/gone")));
  tester.pump();
  EXPECT_TRUE(state().busy());
  EXPECT_FALSE(enabled("browse"));
  EXPECT_FALSE(enabled("folder.pick"));
  state().openRecent(recent[0]);
  state().browse();
  release();
  EXPECT_EQ(checks.size(), 1u);
  EXPECT_TRUE(picks.empty());
  EXPECT_FALSE(state().busy());
  EXPECT_TRUE(outcomes.empty());
  EXPECT_EQ(state().error(),
            std::optional<std::string>("폴더가 없거나 접근할 수 없어요. 위치를 확인하거나 다른 폴더를 고르세요."));
  EXPECT_TRUE(tester.exists(byKey(key("folder.error"))));
  expectGolden("add_project_dialog_folder_error");

  checkThrows = true;
  state().openRecent(recent[0]);
  EXPECT_EQ(state().error(), std::nullopt);
  release();
  EXPECT_EQ(state().error(), std::optional<std::string>("폴더를 확인하지 못했어요. 위치와 접근 권한을 확인하세요."));

  // The folder is back: it opens as a local folder.
  checkThrows = false;
  fs::create_directories(fs::path(home) / "Projects" / "gone");
  state().openRecent(recent[0]);
  release();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0], AddProjectOutcome(ProjectFolderReady{home + "/Projects/gone", ProjectSource::local}));
}

TEST_F(AddDialogTest, BrowseCancelledFailedAndPicked) {
  show();
  state().browse();
  settle();
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0], std::pair(home + "/Projects", std::string("열기")));
  EXPECT_FALSE(state().busy());
  EXPECT_EQ(state().error(), std::nullopt);
  EXPECT_TRUE(outcomes.empty());

  pickerThrows = true;
  state().browse();
  settle();
  EXPECT_EQ(state().error(), std::optional<std::string>("폴더 선택기를 열지 못했어요. 다시 시도하세요."));
  EXPECT_FALSE(state().busy());

  pickerThrows = false;
  picked = "/srv/picked";
  tester.tap(byKey(key("folder.pick")));
  settle();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0], AddProjectOutcome(ProjectFolderReady{"/srv/picked", ProjectSource::local}));
}

TEST_F(AddDialogTest, WithoutAFolderDialogItSaysSoAndOpensATypedPath) {
  noDialog = true;
  show();
  EXPECT_FALSE(tester.exists(byKey(key("folder.path"))));
  tester.tap(byKey(key("folder.pick")));
  settle();
  EXPECT_EQ(state().error(), std::optional<std::string>(kFolderDialogUnavailableText));
  EXPECT_FALSE(state().busy());
  // The path field starts where the dialog would have opened.
  ASSERT_TRUE(tester.exists(byKey(key("folder.path"))));
  EXPECT_TRUE(tester.exists(engine::find::text("~/Projects")));
  expectGolden("add_project_dialog_folder_no_dialog");

  tester.enterText(byKey(key("folder.path")), "relative/path");
  tester.tap(byKey(key("folder.path_open")));
  settle();
  EXPECT_EQ(state().error(), std::optional<std::string>("폴더 경로를 / 나 ~ 로 시작해 입력해 주세요."));
  EXPECT_TRUE(checks.empty());

  fs::create_directories(fs::path(home) / "Projects" / "typed");
  tester.enterText(byKey(key("folder.path")), " ~/Projects/typed ");
  tester.tap(byKey(key("folder.path_open")));
  release();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0], AddProjectOutcome(ProjectFolderReady{home + "/Projects/typed", ProjectSource::local}));
}

TEST_F(AddDialogTest, WithoutAFolderDialogTheCloneAndCreateSectionsPointAtTheirLocationFields) {
  noDialog = true;
  show(AddProjectMethod::create);
  auto& create = tester.state<CreateProjectSectionState>(byType<CreateProjectSection>());
  create.changeLocation();
  settle();
  ASSERT_TRUE(create.problem());
  EXPECT_EQ(create.problem()->title, "폴더 선택 창을 열 수 없어요");
  EXPECT_FALSE(create.busy());
}

TEST_F(AddDialogTest, TypedTextSurvivesATabSwitchAndEachSectionReachesItsOutcome) {
  show(AddProjectMethod::create);
  EXPECT_TRUE(tester.exists(byKey(key("close"))));
  expectGolden("add_project_dialog_create");
  auto& create = tester.state<CreateProjectSectionState>(byType<CreateProjectSection>());
  create.setName("  새 앱  ");
  tester.tap(byKey(key("clone")));
  settle();
  expectGolden("add_project_dialog_clone");
  tester.tap(byKey(key("create")));
  settle();
  EXPECT_EQ(tester.state<CreateProjectSectionState>(byType<CreateProjectSection>()).name(), "  새 앱  ");
  tester.state<CreateProjectSectionState>(byType<CreateProjectSection>()).chat();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0], AddProjectOutcome(BuildWithChatChosen{"새 앱"}));

  // A created folder is ready as created.
  outcomes.clear();
  show(AddProjectMethod::folder);
  tester.pumpWidget(engine::SizedBox({}));
  show(AddProjectMethod::create);
  auto& fresh = tester.state<CreateProjectSectionState>(byType<CreateProjectSection>());
  fresh.setGitInit(false);
  fresh.setName("blog");
  fresh.create();
  tester.runAsync([&] { return !outcomes.empty(); });
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0], AddProjectOutcome(ProjectFolderReady{home + "/Projects/blog", ProjectSource::created}));
}

TEST_F(AddDialogTest, TheHeaderCloseGivesNoOutcome) {
  show(AddProjectMethod::clone);
  tester.tap(byKey(key("close")));
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0], std::nullopt);
}

/// The dialog on the root navigator, as the workbench shows it.
TEST(AddProjectDialogRoute, EscapeDuringACloneClosesWithNoOutcomeAndStopsGit) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({760, 720});
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  const auto dir = fs::temp_directory_path() / ("tarvik-add-dialog-route-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "home");
  const std::string home = (dir / "home").string();
  std::ofstream(dir / "bin" / "git") << kHangingGit;
  fs::permissions(dir / "bin" / "git", fs::perms::owner_all);
  ToolchainProcessLauncher::Options options;
  options.parentEnvironment = EnvironmentMap{{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}, {"HOME", home}};
  ToolchainProcessLauncher launcher(t.loop().executor(), options);

  const kit::ThemeData& theme = views::TarvikTheme::dark();
  t.pumpWidget(kit::KuvoApp({.home = engine::ColoredBox({.key = engine::ValueKey(std::string("page")),
                                                         .color = kit::CoreColorToToolkit::toValue(
                                                             theme.colorScheme().surface()),
                                                         .child = engine::SizedBox({})}),
                             .theme = theme,
                             .darkTheme = theme,
                             .themeMode = CoreThemeMode::dark}));
  t.pump();
  std::optional<AddProjectOutcome> outcome;
  boost::asio::co_spawn(t.loop().context(),
                        showAddProjectDialog(t.element(byKey(engine::ValueKey(std::string("page")))), launcher,
                                             AddProjectMethod::clone, {}, {}, home),
                        [&](std::exception_ptr, AddProjectOutcome o) { outcome = std::move(o); });
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byKey(key(""))));
  auto& clone = t.state<CloneProjectSectionState>(byType<CloneProjectSection>());
  clone.setUrl("https://github.com/acme/shop");
  clone.clone();
  ASSERT_TRUE(t.runAsync([&] { return fs::exists(dir / "home" / "pid"); }));
  t.pump();
  EXPECT_TRUE(t.state<AddProjectDialogState>(byType<AddProjectDialog>()).busy());
  EXPECT_FALSE(t.widget<kit::Button>(byKey(key("browse"))).enabled());
  int pid = 0;
  std::ifstream(dir / "home" / "pid") >> pid;
  ASSERT_GT(pid, 0);

  t.sendKeyEvent(engine::LogicalKeyboardKey::escape);
  ASSERT_TRUE(t.runAsync([&] {
    t.pump();
    return outcome.has_value();
  }));
  t.pumpAndSettle();
  EXPECT_EQ(*outcome, std::nullopt);
  EXPECT_FALSE(t.exists(byKey(key(""))));
  EXPECT_TRUE(t.runAsync([&] { return ::kill(pid, 0) != 0; }));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarvik::add_dialog_test
