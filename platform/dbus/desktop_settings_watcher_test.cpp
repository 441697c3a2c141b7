#include "platform/dbus/desktop_settings_watcher.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/dbus/dbus_test_support.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace tarvik::platform {

// Found by argument lookup when a comparison fails.
std::ostream& operator<<(std::ostream& out, const DesktopAppearance& a) {
  return out << (a.dark ? "dark" : "light") << (a.highContrast ? ", high contrast" : "");
}

namespace {

using dbus_testing::FakeSettingsPortal;

class DesktopSettingsTest : public ::testing::Test {
 protected:
  std::shared_ptr<DbusConnection> connect() { return loop.runUntilComplete(dbus_testing::connectForTest(loop.executor())); }

  FakeSettingsPortal& startPortal() {
    portal = std::make_unique<FakeSettingsPortal>(connect());
    loop.runUntilComplete(portal->service.own(kPortalBusName));
    return *portal;
  }

  /// A started watcher whose every change lands in `heard`.
  std::unique_ptr<DesktopSettingsWatcher> watch() {
    auto watcher = std::make_unique<DesktopSettingsWatcher>(loop.executor());
    listening = watcher->onChanged([this](const DesktopAppearance& a) {
      heard.push_back(a);
      changed.notifyAll();
    });
    watcher->start();
    loop.runUntilComplete(watcher->ready());
    return watcher;
  }

  void waitForChanges(std::size_t count) {
    loop.runUntilComplete([](DesktopSettingsTest& self, std::size_t n) -> awaitable<void> {
      while (self.heard.size() < n) co_await self.changed.wait();
    }(*this, count));
  }

  dbus_testing::PrivateSessionBus bus;
  EventLoop loop;
  std::unique_ptr<FakeSettingsPortal> portal;
  std::vector<DesktopAppearance> heard;
  WaitList changed;
  Subscription listening;
};

TEST_F(DesktopSettingsTest, ReadsTheColourSchemeAndContrastAtStart) {
  struct Case {
    std::map<std::string, std::uint32_t> settings;
    DesktopAppearance appearance;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{{"color-scheme", 0}, {"contrast", 0}}, {}},
      {{{"color-scheme", 1}}, {.dark = true}},
      {{{"color-scheme", 2}, {"contrast", 1}}, {.highContrast = true}},
      {{{"color-scheme", 1}, {"contrast", 1}}, {.dark = true, .highContrast = true}},
      {{{"color-scheme", 7}, {"contrast", 9}}, {}},
  };
  auto& fake = startPortal();
  for (const auto& c : cases) {
    fake.appearance = c.settings;
    heard.clear();
    auto watcher = watch();
    EXPECT_EQ(watcher->appearance(), c.appearance);
    // The first read is a change only when it differs from the default.
    EXPECT_EQ(heard, c.appearance == DesktopAppearance{} ? std::vector<DesktopAppearance>{}
                                                         : std::vector<DesktopAppearance>{c.appearance});
  }
}

TEST_F(DesktopSettingsTest, FollowsThePortalsChangesAndNothingElse) {
  auto& fake = startPortal();
  auto impostor = connect();
  auto watcher = watch();
  ASSERT_EQ(watcher->appearance(), DesktopAppearance{});

  fake.change("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
  waitForChanges(1);
  EXPECT_EQ(watcher->appearance(), DesktopAppearance{.dark = true});

  // Neither another peer, nor another namespace, nor the same value again is a change.
  g_dbus_connection_emit_signal(impostor->raw(), nullptr, kPortalObjectPath, "org.freedesktop.portal.Settings",
                                "SettingChanged",
                                g_variant_new("(ssv)", "org.freedesktop.appearance", "contrast", g_variant_new_uint32(1)),
                                nullptr);
  DbusMethodCall getId{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"};
  loop.runUntilComplete(impostor->call(getId));
  fake.change("org.example.desktop", "color-scheme", g_variant_new_uint32(2));
  fake.change("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
  fake.change("org.freedesktop.appearance", "contrast", g_variant_new_uint32(1));
  waitForChanges(2);
  fake.change("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(0));
  waitForChanges(3);
  EXPECT_EQ(heard, (std::vector<DesktopAppearance>{{.dark = true},
                                                  {.dark = true, .highContrast = true},
                                                  {.highContrast = true}}));
}

TEST_F(DesktopSettingsTest, WithoutAPortalOrABusTheDesktopIsLightWithNormalContrast) {
  auto watcher = watch();
  EXPECT_EQ(watcher->appearance(), DesktopAppearance{});

  const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> savedRuntime = runtime ? std::optional<std::string>(runtime) : std::nullopt;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  auto busless = watch();
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  if (savedRuntime) {
    setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  EXPECT_EQ(busless->appearance(), DesktopAppearance{});
  EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace tarvik::platform
