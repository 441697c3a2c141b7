// The bottom pane in a real SDL window on a private Xvfb display, over a real bash in a
// pseudo-terminal: xdotool clicks into the terminal and types a command, and the screen
// then shows its output. Skipped where Xvfb or xdotool is missing.
// TARVIK_WINDOW_SCREENSHOT names a file to keep the screenshot.
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/sessions/bottom_pane.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/terminal/terminal_emulator.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "app/workspace/testing/temp_workspace.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "engine/headless/private_display.hpp"
#include "engine/headless/xdotool_run.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "engine/window/testing/run_window_until.hpp"
#include "engine/window/window_host.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvik {
namespace bottom_pane_window_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kPaneWindowPatience = 60s;

class BottomPaneWindowTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    views::registerTarvikIcons();
    xdotool = engine::findExecutableOnPath("xdotool");
  }
  void TearDown() override {
    host.reset();
    if (manager) {
      loop.runUntilComplete(manager->terminateAll());
      manager.reset();
    }
    TempWorkspace::TearDown();
  }

  void open() {
    launcher = std::make_unique<ToolchainProcessLauncher>(
        loop.executor(), ToolchainProcessLauncher::Options{
                             .ptySpawner = std::make_shared<DesktopPtySpawner>(loop.executor(), clock),
                             .parentEnvironment = EnvironmentMap{{"PATH", "/usr/bin:/bin"}, {"HOME", root.string()}}});
    manager = std::make_unique<TerminalSessionManager>(
        *launcher, loop.executor(), clock,
        TerminalSessionManager::Options{.workspaceRoot = root.string(), .shell = PosixLoginShell{"/bin/bash"}});
    host = std::make_unique<engine::WindowHost>(
        loop, engine::WindowHost::Options{.title = "Tarvik terminal", .size = {900, 360}, .devicePixelRatio = 1.0,
                                          .clock = &frameClock});
    host->onFocusGained = [this] { focusGained = true; };
    host->setRoot(engine::DefaultShortcutsAndActions(
        {.child = kit::KuvoApp({.home = engine::Builder({.builder = [this](engine::BuildContext& context) {
                                  // On the surface of the workbench it sits in.
                                  return engine::ColoredBox(
                                      {.color = kit::CoreColorToToolkit::toValue(
                                           kit::Theme::of(context).colorScheme().surface()),
                                       .child = TarvikBottomPane({.tab = BottomPaneTab::terminal,
                                                                  .manager = manager.get(),
                                                                  .onNewTerminal = [] {},
                                                                  .onClose = [] {}})});
                                }}),
                                .theme = views::TarvikTheme::dark(),
                                .darkTheme = views::TarvikTheme::dark(),
                                .themeMode = CoreThemeMode::dark})}));
    bool done = false;
    platform::spawn(
        loop.executor(),
        [](TerminalSessionManager& m, bool& d) -> awaitable<void> {
          co_await m.openShell();
          d = true;
        }(*manager, done),
        "test");
    ASSERT_TRUE(runUntil([&] { return done; })) << "the shell never started";
  }

  engine::WindowUnderTest window() { return {host.get(), loop, frameClock, xdotool, kPaneWindowPatience}; }
  bool runUntil(const std::function<bool()>& done) { return window().runUntil(done); }

  bool drive(std::vector<std::string> arguments, const std::function<bool()>& done) {
    return window().drive(std::move(arguments), done);
  }

  std::optional<engine::Offset> centreOf(const std::string& key) { return window().centreOf(key); }

  std::string screen() {
    auto entry = manager->active();
    if (!entry) return {};
    const auto* attached = std::get_if<TerminalSessionAttached>(&entry->status);
    return attached ? attached->session->terminal().screenText() : std::string();
  }

  std::string windowId() const { return std::to_string(host->nativeWindowId()); }

  std::string xdotool;
  platform::SystemClock clock{loop.context()};
  platform::FakeClock frameClock{loop.context()};
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::unique_ptr<TerminalSessionManager> manager;
  bool focusGained = false;
  std::unique_ptr<engine::WindowHost> host;
};

TEST_F(BottomPaneWindowTest, XdotoolTypesIntoBashAndTheTerminalShowsItsOutput) {
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  const engine::PrivateDisplay& display = engine::PrivateDisplay::shared();
  if (!display.ready()) GTEST_SKIP() << display.problem();
  const engine::PrivateDisplay::Use onDisplay(display);

  open();
  ASSERT_EQ(host->videoDriver(), "x11");
  ASSERT_TRUE(drive({"windowfocus", windowId()}, [&] { return focusGained; }));
  ASSERT_TRUE(runUntil([&] { return screen().find('$') != std::string::npos || screen().find('#') != std::string::npos; }))
      << "no prompt: " << screen();

  std::optional<engine::Offset> at;
  ASSERT_TRUE(runUntil([&] { return (at = centreOf("tarvik.terminal.view")).has_value(); }));
  ASSERT_TRUE(drive({"mousemove", "--window", windowId(), std::to_string(int(at->dx)), std::to_string(int(at->dy)),
                     "click", "1"},
                    [] { return true; }));
  // The product is only in the output, so the echo of the typed line cannot pass for it.
  ASSERT_TRUE(drive({"type", "--delay", "20", "echo tarvik-$((6*7))"}, [] { return true; }));
  ASSERT_TRUE(drive({"key", "Return"}, [&] { return screen().find("tarvik-42") != std::string::npos; }))
      << screen();

  for (int frame = 0; frame < 10; ++frame) runUntil([] { return true; });
  const std::string png = (base / "bottom_pane_window.png").string();
  host->writePng(png);
  EXPECT_TRUE(fs::exists(png));
  if (const char* keep = std::getenv("TARVIK_WINDOW_SCREENSHOT")) {
    fs::copy_file(png, keep, fs::copy_options::overwrite_existing);
  }
}

}  // namespace bottom_pane_window_test
}  // namespace tarvik
