// The navigation pane's source-control tab in a real SDL window on a private Xvfb display,
// over a temporary git repository: xdotool stages a file with its toggle, types a message
// and presses "커밋"; git then holds the commit. Skipped where Xvfb or xdotool is missing.
// TARVIK_WINDOW_SCREENSHOT names a file to keep the screenshot.
#include "app/search/navigation_pane.hpp"
#include "app/source_control/git_test_repository.hpp"
#include "app/source_control/git_workspace_controller.hpp"
#include "app/source_control/source_control_panel.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "engine/headless/private_display.hpp"
#include "engine/headless/xdotool_run.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "engine/window/testing/run_window_until.hpp"
#include "engine/window/window_host.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {
namespace git_panel_window_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kGitWindowPatience = 60s;

class GitPanelWindowTest : public source_control_test::GitRepositoryTest {
 protected:
  void SetUp() override {
    GitRepositoryTest::SetUp();
    views::registerTarvikIcons();
    xdotool = engine::findExecutableOnPath("xdotool");
  }
  void TearDown() override {
    host.reset();
    controller.reset();
    GitRepositoryTest::TearDown();
  }

  void open() {
    statusReader = std::make_unique<GitStatusService>(*launcher, *clock, root);
    controller = std::make_unique<GitWorkspaceController>(
        loop.executor(), std::make_unique<GitWorkspaceService>(*launcher, *clock, root), [] { return true; },
        [this]() -> awaitable<void> {
          setStatus(co_await statusReader->read());
          ++written;
        });
    host = std::make_unique<engine::WindowHost>(
        loop, engine::WindowHost::Options{.title = "Tarvik source control", .size = {420, 560}, .devicePixelRatio = 1.0,
                                          .clock = &frameClock});
    host->onFocusGained = [this] { focusGained = true; };
    host->setRoot(engine::DefaultShortcutsAndActions({.child = kit::KuvoApp(
        {.home = engine::ListenableBuilder({.listenable = &statusVersion,
                                            .builder = [this](engine::BuildContext&, const engine::WidgetRef&) { return pane(); }}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark})}));
    bool done = false;
    platform::spawn(loop.executor(), refreshBoth(done), "test");
    ASSERT_TRUE(runUntil([&] { return done; })) << "the first git read never ended";
  }

  awaitable<void> refreshBoth(bool& done) {
    setStatus(co_await statusReader->read());
    co_await controller->refresh();
    done = true;
  }
  void setStatus(GitStatus read) {
    status = std::move(read);
    statusVersion.setValue(statusVersion.value() + 1);
  }
  int changeCount() const {
    if (!status) return 0;
    const auto* list = std::get_if<GitStatusChanges>(&*status);
    return list ? int(list->entries.size()) : 0;
  }

  /// The code sidebar as the workbench shows it, over the source-control tab.
  engine::WidgetRef pane() {
    return TarvikCodeSidebar({.navigationPane = navigationPane()});
  }
  engine::WidgetRef navigationPane() {
    return TarvikNavigationPane({.selected = NavigationTab::sourceControl,
                                 .onSelect = [](NavigationTab) {},
                                 .explorer = engine::SizedBox::shrink(),
                                 .sourceControl = TarvikGitWorkspacePanel({.controller = controller.get(),
                                                                           .status = status,
                                                                           .onRefresh = [] {},
                                                                           .onOpen = [](const std::string&) {}}),
                                 .changeCount = changeCount(),
                                 .tasks = engine::SizedBox::shrink()});
  }

  engine::WindowUnderTest window() { return {host.get(), loop, frameClock, xdotool, kGitWindowPatience}; }
  bool runUntil(const std::function<bool()>& done) { return window().runUntil(done); }

  bool drive(std::vector<std::string> arguments, const std::function<bool()>& done) {
    return window().drive(std::move(arguments), done);
  }

  std::optional<engine::Offset> centreOf(const std::string& key) { return window().centreOf(key); }

  bool click(const std::string& key, const std::function<bool()>& done) { return window().click(key, done); }

  std::string windowId() const { return std::to_string(host->nativeWindowId()); }

  std::string xdotool;
  platform::FakeClock frameClock{loop.context()};
  std::unique_ptr<GitStatusService> statusReader;
  std::unique_ptr<GitWorkspaceController> controller;
  std::optional<GitStatus> status;
  engine::ValueNotifier<int> statusVersion{0};
  int written = 0;
  bool focusGained = false;
  std::unique_ptr<engine::WindowHost> host;
};

TEST_F(GitPanelWindowTest, XdotoolStagesAFileAndCommitsItThroughThePanel) {
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  const engine::PrivateDisplay& display = engine::PrivateDisplay::shared();
  if (!display.ready()) GTEST_SKIP() << display.problem();
  const engine::PrivateDisplay::Use onDisplay(display);

  initRepository();
  put("lib/a.txt", "1\n");
  commitAll("base");
  put("lib/a.txt", "2\n");
  put("notes.md", "new\n");
  open();
  ASSERT_EQ(host->videoDriver(), "x11");
  ASSERT_EQ(changeCount(), 2);
  ASSERT_TRUE(drive({"windowfocus", windowId()}, [&] { return focusGained; }));

  const int beforeStage = written;
  ASSERT_TRUE(click("tarvik.git.stage.lib/a.txt", [&] { return written > beforeStage; }));
  EXPECT_EQ(controller->snapshot()->stagedPaths, std::vector<std::string>{"lib/a.txt"});

  ASSERT_TRUE(click("tarvik.git.message", [] { return true; }));
  const std::string message = "Window commit of a.txt";
  ASSERT_TRUE(drive({"type", "--delay", "30", message}, [] { return true; }));
  for (int frame = 0; frame < 4; ++frame) runUntil([] { return true; });

  const int beforeCommit = written;
  ASSERT_TRUE(click("tarvik.git.commit", [&] { return written > beforeCommit; }));
  EXPECT_EQ(trimmedGit("log -1 --format=%s"), message);
  EXPECT_EQ(trimmedGit("show --name-only --format= HEAD"), "lib/a.txt");
  EXPECT_EQ(trimmedGit("status --porcelain"), "?? notes.md");
  ASSERT_TRUE(runUntil([&] { return changeCount() == 1 && !controller->writing() && !controller->refreshing(); }));

  // The frame as it is on screen once the busy look has faded: the one change left.
  for (int frame = 0; frame < 40; ++frame) runUntil([] { return true; });
  const std::string png = (base / "git_panel_window.png").string();
  host->writePng(png);
  EXPECT_TRUE(fs::exists(png));
  if (const char* keep = std::getenv("TARVIK_WINDOW_SCREENSHOT")) {
    fs::copy_file(png, keep, fs::copy_options::overwrite_existing);
  }
}

}  // namespace git_panel_window_test
}  // namespace tarvik
