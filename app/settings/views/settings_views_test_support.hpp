#pragma once

// Test helpers of the settings page and its sections. Include from tests only.

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/settings/desktop_notifications.hpp"
#include "app/settings/notification_settings_store.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/embedding/engine.hpp"
#include "engine/embedding/method_channel.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::settings_views_testing {

/// A folder of the running test's own, removed at the end.
struct TestFolder {
  TestFolder() {
    path = std::filesystem::temp_directory_path() / ("tarvik-settings-views-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path);
  }
  ~TestFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

/// Runs the loop and draws frames until `done` holds (it reads the tree, which changes
/// only with frames), for at most about ten seconds.
inline bool pumpUntil(engine::WidgetTester& t, const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) {
    t.pump(std::chrono::milliseconds(16));
    if (!done()) t.runAsync([] { return false; }, std::chrono::milliseconds(2));
  }
  return done();
}

/// `home` in the app shell with the product's dark theme or the kit's light one.
inline engine::WidgetRef themedApp(engine::WidgetRef home, bool dark) {
  views::registerTarvikIcons();
  static const kit::ThemeData light = kit::ThemeData::fromCore(CoreThemePresets::light());
  const kit::ThemeData& theme = dark ? views::TarvikTheme::dark() : light;
  engine::WidgetRef page = engine::ColoredBox(
      {.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()), .child = std::move(home)});
  return kit::KuvoApp({.home = std::move(page), .theme = theme, .darkTheme = theme, .themeMode = CoreThemeMode::light});
}

/// The notifications service on the tester's loop, with the desktop's side of the channel
/// answering `permission` as told: a permission name, an error, or no answer yet.
struct NotificationsRig {
  explicit NotificationsRig(engine::WidgetTester& tester, const std::filesystem::path& folder)
      : engine(tester.loop(), engine::EngineProject{}),
        prefs(platform::PreferencesStore::openBlocking(tester.loop().executor(), folder / "preferences.json")),
        platform(engine.appMessenger()),
        service(NotificationSettingsStore(*prefs), platform, tester.clock()),
        desktop(engine.messenger(), NativeDesktopNotificationPlatform::kChannel) {
    desktop.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
      if (call.method != "permission" && call.method != "requestPermission") {
        result.success();
        return;
      }
      ++permissionCalls;
      if (hold) {
        held.push_back(std::move(result));
      } else if (failing) {
        result.error("unavailable");
      } else {
        result.success(engine::EncodableValue(std::string(platform::enumValueName(permission))));
      }
    });
  }

  engine::Engine engine;
  std::unique_ptr<platform::PreferencesStore> prefs;
  NativeDesktopNotificationPlatform platform;
  DesktopNotifications service;
  engine::MethodChannel desktop;
  NotificationPermission permission = NotificationPermission::authorized;
  bool failing = false;
  bool hold = false;
  int permissionCalls = 0;
  std::vector<engine::MethodResult> held;
};

}  // namespace tarvik::settings_views_testing
