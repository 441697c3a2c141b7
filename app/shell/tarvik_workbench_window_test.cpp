// The workbench in a real SDL window on a private Xvfb display over a temporary git
// repository, driven by xdotool: a file opened from the explorer, edited, saved through the
// File menu, and the change badge shown; a terminal running `git status`; the window closed
// with an unsaved edit asking first. Skipped where Xvfb or xdotool is missing.
// TARVIK_WINDOW_SCREENSHOT names a file to keep the screenshot.
#include "app/shell/tarvik_workbench.hpp"

#include "app/shell/app_exit_request.hpp"

#include "app/contracts/contract_registry.hpp"
#include "app/contracts/language_service_ports.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/source_control/git_test_repository.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"

#include "app/terminal/terminal_emulator.hpp"
#include "engine/headless/private_display.hpp"
#include "engine/headless/xdotool_run.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "engine/window/testing/run_window_until.hpp"
#include "engine/window/window_host.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Last: its macros would clash with names above.
#include <X11/Xlib.h>

namespace tarvik::tarvik_workbench_window_test {

using namespace std::chrono_literals;

constexpr auto kPatience = 60s;

/// The centre, in window coordinates, of the laid-out text that reads exactly `text`.
std::optional<engine::Offset> centreOfText(engine::Element* root, const std::string& text) {
  std::optional<engine::Offset> found;
  std::function<void(engine::Element&)> visit = [&](engine::Element& e) {
    if (found) return;
    if (const auto* label = dynamic_cast<const engine::Text*>(&e.widget()); label && label->props.text == text) {
      if (auto* box = dynamic_cast<engine::RenderBox*>(e.findRenderObject()); box && box->hasSize()) {
        found = box->localToGlobal({box->size().width / 2, box->size().height / 2});
        return;
      }
    }
    e.visitChildren(visit);
  };
  if (root) visit(*root);
  return found;
}

/// Asks the window to close, as a window manager's close button does.
void sendCloseRequest(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &e);
  XFlush(display);
  XCloseDisplay(display);
}

class TarvikWorkbenchWindowTest : public source_control_test::GitRepositoryTest {
 protected:
  void SetUp() override {
    GitRepositoryTest::SetUp();
    initRepository();
    put("README.md", "# demo\n");
    put("lib/main.dart", "void main() {}\n");
    commitAll("init");
    preferences = platform::PreferencesStore::openBlocking(loop.executor(), base / "preferences.json");
    // Children see the test's home and git wrapper; terminals get pseudo-terminals.
    ToolchainProcessLauncher::Options options;
    options.parentEnvironment = EnvironmentMap{{"PATH", (base / "bin").string() + ":/usr/bin:/bin"},
                                               {"HOME", home.string()},
                                               {"XDG_CONFIG_HOME", (home / ".config").string()}};
    options.ptySpawner = std::make_shared<DesktopPtySpawner>(loop.executor(), systemClock);
    ptyLauncher = std::make_unique<ToolchainProcessLauncher>(loop.executor(), options);
    contracts.registerContract<ProcessLauncher>(std::shared_ptr<ProcessLauncher>(ptyLauncher.get(), [](auto*) {}));
    contracts.registerContract<DiagnosticsSink>(std::make_shared<TarvikDiagnosticsSink>());
    contracts.registerContract<SemanticTokenSink>(std::make_shared<TarvikSemanticTokenSink>());
  }

  std::unique_ptr<platform::PreferencesStore> preferences;
  platform::SystemClock systemClock{loop.context()};
  std::unique_ptr<ToolchainProcessLauncher> ptyLauncher;
  ContractRegistry contracts;
  platform::FakeClock frameClock{loop.context()};
};

/// The active terminal's screen, empty while none is attached.
std::string activeScreen(TerminalSessionManager* manager) {
  const auto entry = manager ? manager->active() : nullptr;
  if (!entry) return {};
  const auto* attached = std::get_if<TerminalSessionAttached>(&entry->status);
  return attached ? attached->session->terminal().screenText() : std::string();
}

TEST_F(TarvikWorkbenchWindowTest, XdotoolEditsAndSavesAFileRunsGitStatusAndTheCloseAsksAboutAnUnsavedEdit) {
  const std::string xdotool = engine::findExecutableOnPath("xdotool");
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  const engine::PrivateDisplay& display = engine::PrivateDisplay::shared();
  if (!display.ready()) GTEST_SKIP() << display.problem();
  const engine::PrivateDisplay::Use onDisplay(display);
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();

  bool focusGained = false;
  {
    // The window's close is the platform's exit request: the program ends when it says so.
    // It outlives the window, and so the workbench in it.
    engine::WindowHost* shown = nullptr;
    AppExitRequest exitRequest(loop.executor(), [&] { shown->close(); });
    engine::WindowHost host{loop, {.title = "Tarvik workbench", .size = {1100, 700}, .devicePixelRatio = 1.0, .clock = &frameClock}};
    shown = &host;
    host.onFocusGained = [&] { focusGained = true; };
    host.onCloseRequested = [&] {
      exitRequest.request();
      return false;
    };
    host.setRoot(engine::DefaultShortcutsAndActions(
        {.child = kit::KuvoApp({.home = TarvikWorkbench({.key = engine::ValueKey(std::string("test.workbench")),
                                                         .executor = loop.executor(),
                                                         .clock = &frameClock,
                                                         .folder = root,
                                                         .contracts = &contracts,
                                                         .preferences = preferences.get(),
                                                         .exitRequest = &exitRequest,
                                                         .isTrusted = [](std::filesystem::path) -> awaitable<bool> {
                                                           co_return false;
                                                         }}),
                                .theme = views::TarvikTheme::dark(),
                                .darkTheme = views::TarvikTheme::dark(),
                                .themeMode = CoreThemeMode::dark})}));
    const engine::WindowUnderTest w{&host, loop, frameClock, xdotool, kPatience};
    const std::string window = std::to_string(host.nativeWindowId());
    auto clickText = [&](const std::string& text, const std::function<bool()>& done) {
      std::optional<engine::Offset> at;
      if (!w.runUntil([&] { return (at = centreOfText(host.binding().rootElement(), text)).has_value(); })) {
        ADD_FAILURE() << text << " never showed";
        return false;
      }
      return w.drive({"mousemove", "--window", window, std::to_string(int(at->dx)), std::to_string(int(at->dy)), "click",
                      "1"},
                     done);
    };
    auto workbench = [&]() -> TarvikWorkbenchState* {
      TarvikWorkbenchState* found = nullptr;
      std::function<void(engine::Element&)> visit = [&](engine::Element& e) {
        if (found) return;
        if (auto* s = dynamic_cast<engine::StatefulElement*>(&e)) {
          if ((found = dynamic_cast<TarvikWorkbenchState*>(&s->state()))) return;
        }
        e.visitChildren(visit);
      };
      if (auto* r = host.binding().rootElement()) visit(*r);
      return found;
    };

    ASSERT_TRUE(w.drive({"windowfocus", window}, [&] { return focusGained; }));
    ASSERT_TRUE(w.runUntil([&] { return workbench() && workbench()->services().registry(); }));

    // The row opens the file in the editor.
    ASSERT_TRUE(clickText("README.md", [&] { return workbench()->services().registry()->isOpen("README.md"); }));
    auto document = workbench()->services().registry()->find("README.md");
    ASSERT_NE(document, nullptr);

    // A click into the text and typed keys edit the document.
    ASSERT_TRUE(w.click("tarvik.editor.body", [] { return true; }));
    ASSERT_TRUE(w.drive({"key", "--delay", "40", "ctrl+Home", "End"},
                        [&] { return document->controller().selection().extentOffset == 6; }));
    ASSERT_TRUE(w.drive({"type", "--delay", "40", " saved"},
                        [&] { return document->controller().lines()[0] == "# demo saved"; }))
        << "line 1 reads: " << document->controller().lines()[0];

    // File, then its save entry: the edit lands on disk and the row gets its change badge.
    ASSERT_TRUE(clickText("File", [&] { return centreOfText(host.binding().rootElement(), "«저장»").has_value(); }));
    ASSERT_TRUE(clickText("«저장»", [&] { return get("README.md") == "# demo saved\n"; })) << get("README.md");
    ASSERT_TRUE(w.runUntil([&] {
      const auto& badges = workbench()->changeBadges().first;
      return badges.contains("README.md") &&
             engine::centreOfKeyed(host.binding().rootElement(), "tarvik.explorer.badge.README.md").has_value();
    }));

    // A terminal from the bottom pane runs git status, which names the saved change.
    auto* terminals = workbench()->services().terminals();
    ASSERT_NE(terminals, nullptr);
    ASSERT_TRUE(w.click("tarvik.terminal.new_terminal_button", [&] {
      const auto screen = activeScreen(terminals);
      return screen.find('$') != std::string::npos || screen.find('#') != std::string::npos;
    })) << "no prompt: " << activeScreen(terminals);
    ASSERT_TRUE(w.click("tarvik.terminal.view", [] { return true; }));
    ASSERT_TRUE(w.drive({"type", "--delay", "20", "git status"}, [] { return true; }));
    // Its last line, which the short pane still shows, says there is a change.
    ASSERT_TRUE(w.drive({"key", "Return"},
                        [&] { return activeScreen(terminals).find("no changes added to commit") != std::string::npos; }))
        << activeScreen(terminals);

    const auto dir = std::filesystem::temp_directory_path() / ("tarvik-workbench-window-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto keepScreenshot = [&](const std::string& name, const char* variable) {
      for (int frame = 0; frame < 4; ++frame) w.runUntil([] { return true; });
      const std::string png = (dir / name).string();
      host.writePng(png);
      EXPECT_TRUE(std::filesystem::exists(png));
      if (const char* keep = std::getenv(variable)) {
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
      }
    };
    keepScreenshot("workbench_window.png", "TARVIK_WINDOW_SCREENSHOT");

    // An edit left unsaved: closing the window asks first, and cancelling keeps it open.
    ASSERT_TRUE(w.click("tarvik.editor.body", [] { return true; }));
    ASSERT_TRUE(w.drive({"key", "--delay", "40", "ctrl+Home", "End"}, [] { return true; }));
    ASSERT_TRUE(w.drive({"type", "--delay", "40", " again"},
                        [&] { return document->controller().lines()[0] == "# demo saved again"; }))
        << "line 1 reads: " << document->controller().lines()[0];
    sendCloseRequest(host.nativeWindowId());
    ASSERT_TRUE(w.runUntil([&] { return w.centreOf("tarvik.disposition.dialog").has_value(); }))
        << "the close did not ask";
    EXPECT_TRUE(centreOfText(host.binding().rootElement(), "README.md").has_value());
    EXPECT_FALSE(host.closed());
    keepScreenshot("workbench_window_close.png", "TARVIK_WINDOW_CLOSE_SCREENSHOT");
    ASSERT_TRUE(w.click("tarvik.disposition.cancel_button", [&] {
      return !exitRequest.pending() && !w.centreOf("tarvik.disposition.dialog").has_value();
    }));
    EXPECT_FALSE(host.closed());
    EXPECT_EQ(document->controller().lines()[0], "# demo saved again");
    EXPECT_FALSE(activeScreen(terminals).empty());

    // Asked again, dropping the edit lets the window close; the disk keeps the saved text.
    sendCloseRequest(host.nativeWindowId());
    ASSERT_TRUE(w.click("tarvik.disposition.discard_all_and_continue_button", [&] { return host.closed(); }));
    EXPECT_EQ(get("README.md"), "# demo saved\n");
    std::filesystem::remove_all(dir);
    host.setRoot(engine::SizedBox({}));
    w.runUntil([] { return true; });
  }
  // The stops that disposal started run out before the folder goes.
  loop.context().restart();
  loop.context().run_for(300ms);
}

}  // namespace tarvik::tarvik_workbench_window_test
