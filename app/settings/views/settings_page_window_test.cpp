// The settings page in a real SDL window on a private Xvfb display: xdotool picks a terminal
// scrollback chip and turns a notification toggle off, and the preferences file read afresh
// holds both. Skipped where Xvfb or xdotool is missing. TARVIK_WINDOW_SCREENSHOT names a
// file to keep the screenshot.
#include "app/settings/views/settings_page.hpp"

#include "app/settings/views/agents_section.hpp"
#include "app/settings/views/sandbox_section.hpp"
#include "app/settings/views/trust_section.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/settings/desktop_notifications.hpp"
#include "app/settings/notification_settings_store.hpp"
#include "app/settings/terminal_settings_store.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/embedding/engine.hpp"
#include "engine/embedding/method_channel.hpp"
#include "engine/headless/private_display.hpp"
#include "engine/headless/xdotool_run.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "engine/window/testing/run_window_until.hpp"
#include "engine/window/window_host.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::settings_page_window_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kSettingsWindowPatience = 60s;

class SettingsPageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    views::registerTarvikIcons();
    xdotool = engine::findExecutableOnPath("xdotool");
    dir = fs::temp_directory_path() / ("tarvik-settings-window-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    host.reset();
    notifications.reset();
    desktop.reset();
    platformSide.reset();
    engineInstance.reset();
    prefs.reset();
    loop.run();
    fs::remove_all(dir);
  }

  void open() {
    prefs = platform::PreferencesStore::openBlocking(loop.executor(), dir / "preferences.json");
    engineInstance = std::make_unique<engine::Engine>(loop, engine::EngineProject{});
    platformSide = std::make_unique<NativeDesktopNotificationPlatform>(engineInstance->appMessenger());
    notifications = std::make_unique<DesktopNotifications>(NotificationSettingsStore(*prefs), *platformSide, clock);
    // The desktop's side of the channel: notifications are allowed, everything else is fine.
    desktop = std::make_unique<engine::MethodChannel>(engineInstance->messenger(), NativeDesktopNotificationPlatform::kChannel);
    desktop->setMethodCallHandler([](const engine::MethodCall& call, engine::MethodResult result) {
      if (call.method == "permission" || call.method == "requestPermission") {
        result.success(engine::EncodableValue(std::string("authorized")));
      } else {
        result.success();
      }
    });
    host = std::make_unique<engine::WindowHost>(
        loop, engine::WindowHost::Options{.title = "Tarvik settings", .size = {900, 700}, .devicePixelRatio = 1.0,
                                          .clock = &frameClock});
    host->onFocusGained = [this] { focusGained = true; };
    host->setRoot(engine::DefaultShortcutsAndActions(
        {.child = kit::KuvoApp({.home = SettingsPage({.closeOverride = [] {},
                                                      .initialSection = SettingsSection::terminal,
                                                      .notifications = notifications.get(),
                                                      .terminalStore = TerminalSettingsStore(*prefs),
                                                      .workspaceShellId = "system",
                                                      .agentsView = AgentSettingsSection({.store = AgentSettingsStore(*prefs)}),
                                                      .sandboxView = SandboxSection(),
                                                      .trustView = WorkspaceTrustSection({.store = WorkspaceTrustStore(*prefs)})}),
                                .theme = views::TarvikTheme::dark(),
                                .darkTheme = views::TarvikTheme::dark(),
                                .themeMode = CoreThemeMode::dark})}));
  }

  engine::WindowUnderTest window() { return {host.get(), loop, frameClock, xdotool, kSettingsWindowPatience}; }
  bool runUntil(const std::function<bool()>& done) { return window().runUntil(done); }

  bool drive(std::vector<std::string> arguments, const std::function<bool()>& done) {
    return window().drive(std::move(arguments), done);
  }

  std::optional<engine::Offset> centreOf(const std::string& key) { return window().centreOf(key); }

  bool click(const std::string& key, const std::function<bool()>& done) { return window().click(key, done); }

  std::string windowId() const { return std::to_string(host->nativeWindowId()); }

  std::string xdotool;
  fs::path dir;
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  platform::FakeClock frameClock{loop.context()};
  std::unique_ptr<platform::PreferencesStore> prefs;
  std::unique_ptr<engine::Engine> engineInstance;
  std::unique_ptr<NativeDesktopNotificationPlatform> platformSide;
  std::unique_ptr<DesktopNotifications> notifications;
  std::unique_ptr<engine::MethodChannel> desktop;
  bool focusGained = false;
  std::unique_ptr<engine::WindowHost> host;
};

TEST_F(SettingsPageWindowTest, XdotoolChangesAScrollbackChipAndANotificationToggle) {
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  const engine::PrivateDisplay& display = engine::PrivateDisplay::shared();
  if (!display.ready()) GTEST_SKIP() << display.problem();
  const engine::PrivateDisplay::Use onDisplay(display);

  open();
  ASSERT_EQ(host->videoDriver(), "x11");
  ASSERT_TRUE(drive({"windowfocus", windowId()}, [&] { return focusGained; }));

  const TerminalSettingsStore terminal(*prefs);
  ASSERT_TRUE(click("tarvik.settings.terminal.scrollback.5000", [&] { return terminal.scrollbackLines() == 5000; }));

  ASSERT_TRUE(click("tarvik.settings.nav.notifications", [&] { return centreOf("tarvik.settings.notifications.failure").has_value(); }));
  ASSERT_TRUE(runUntil([&] { return notifications->snapshot().has_value() && !notifications->busy(); }));
  ASSERT_TRUE(notifications->snapshot()->preferences.value(NotificationPreference::failure));
  ASSERT_TRUE(click("tarvik.settings.notifications.failure", [&] {
    return !notifications->busy() && !notifications->snapshot()->preferences.value(NotificationPreference::failure);
  }));

  // What the file holds, read by a store of its own.
  platform::EventLoop other;
  const auto reread = platform::PreferencesStore::openBlocking(other.executor(), dir / "preferences.json");
  EXPECT_EQ(TerminalSettingsStore(*reread).scrollbackLines(), 5000);
  const auto snapshot = other.runUntilComplete(NotificationSettingsStore(*reread).load());
  EXPECT_FALSE(snapshot.preferences.value(NotificationPreference::failure));
  EXPECT_TRUE(snapshot.preferences.value(NotificationPreference::approval));

  for (int frame = 0; frame < 40; ++frame) runUntil([] { return true; });
  const std::string png = (dir / "settings_page_window.png").string();
  host->writePng(png);
  EXPECT_TRUE(fs::exists(png));
  if (const char* keep = std::getenv("TARVIK_WINDOW_SCREENSHOT")) {
    fs::copy_file(png, keep, fs::copy_options::overwrite_existing);
  }
}

}  // namespace tarvik::settings_page_window_test
