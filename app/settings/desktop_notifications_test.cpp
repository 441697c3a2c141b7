#include "app/settings/desktop_notifications.hpp"

#include "app/settings/notification_bus_handler.hpp"
#include "engine/embedding/engine.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/dbus/dbus_test_support.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>

namespace tarvik {
namespace {

using namespace std::chrono_literals;
using platform::WallTime;

/// Local time in the zone the tests set (KST, no daylight saving).
WallTime notifyLocal(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

/// The desktop's notification service as the bus offers it: records what it is asked to show and
/// close, and numbers notifications from 1 (a replaced one keeps its number).
class FakeNotificationService {
 public:
  struct Shown {
    std::uint32_t replaces;
    std::uint32_t id;
    std::string summary;
    std::string body;
  };

  explicit FakeNotificationService(std::shared_ptr<platform::DbusConnection> connection)
      : service(std::move(connection), kIntrospection, "/org/freedesktop/Notifications",
                [this](const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                  if (method == "GetServerInformation") {
                    g_dbus_method_invocation_return_value(invocation,
                                                          g_variant_new("(ssss)", "fake", "tarvik", "1", "1.2"));
                  } else if (method == "Notify") {
                    const gchar* summary = nullptr;
                    const gchar* body = nullptr;
                    guint32 replaces = 0;
                    g_variant_get_child(parameters, 1, "u", &replaces);
                    g_variant_get_child(parameters, 3, "&s", &summary);
                    g_variant_get_child(parameters, 4, "&s", &body);
                    const std::uint32_t id = replaces != 0 ? replaces : ++lastId;
                    shown.push_back({replaces, id, summary, body});
                    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
                  } else {
                    guint32 id = 0;
                    g_variant_get(parameters, "(u)", &id);
                    closed.push_back(id);
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                  }
                  changed.notifyAll();
                }) {}

  std::vector<Shown> shown;
  std::vector<std::uint32_t> closed;
  std::uint32_t lastId = 0;
  platform::WaitList changed;
  platform::dbus_testing::FakeDbusService service;

 private:
  static constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/></method>
    <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";
};

/// One run of the program: the service over the real channel and bus handler, on a fake clock, with
/// the preferences file in `folder`.
struct NotificationRun {
  NotificationRun(const std::filesystem::path& folder, WallTime start, bool nativeHandler = true)
      : clock(loop.context(), start),
        prefs(platform::PreferencesStore::openBlocking(loop.executor(), folder / "preferences.json")),
        handler(nativeHandler ? std::make_unique<NotificationBusHandler>(loop.executor(), clock, engine.messenger())
                              : nullptr),
        service(NotificationSettingsStore(*prefs), platform, clock) {}

  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  NotificationDelivery emit(std::string id, DesktopAttentionKind kind, std::string title = "제목") {
    return run(service.emit({std::move(id), kind, std::move(title), "본문"}));
  }
  NotificationSnapshot stored() { return run(NotificationSettingsStore(*prefs).load()); }

  platform::EventLoop loop;
  platform::FakeClock clock;
  engine::Engine engine{loop, engine::EngineProject{}};
  std::unique_ptr<platform::PreferencesStore> prefs;
  std::unique_ptr<NotificationBusHandler> handler;
  NativeDesktopNotificationPlatform platform{engine.appMessenger()};
  DesktopNotifications service;
  /// The desktop's service on the test bus, when the run has one; it goes before the loop.
  std::unique_ptr<FakeNotificationService> desktop;
};

class DesktopNotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) previousTz = tz;
    setenv("TZ", "KST-9", 1);
    tzset();
    folder = std::filesystem::temp_directory_path() / ("tarvik-notifications-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
  }
  void TearDown() override {
    if (previousTz) {
      setenv("TZ", previousTz->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    std::filesystem::remove_all(folder);
  }

  /// A program run with the fake desktop service on the private bus.
  std::unique_ptr<NotificationRun> start(WallTime at, const std::string& name = "run") {
    auto run = std::make_unique<NotificationRun>(folder / name, at);
    run->desktop = std::make_unique<FakeNotificationService>(
        run->run(platform::dbus_testing::connectForTest(run->loop.executor())));
    desktop = run->desktop.get();
    run->run(desktop->service.own("org.freedesktop.Notifications"));
    run->run(run->service.refresh());
    return run;
  }
  void waitForShown(NotificationRun& run, std::size_t count) {
    run.run([](FakeNotificationService& d, std::size_t n) -> awaitable<void> {
      while (d.shown.size() < n) co_await d.changed.wait();
    }(*desktop, count));
  }
  void setPreference(NotificationRun& run, NotificationPreference preference, bool value) {
    ASSERT_TRUE(run.run(run.service.setPreference(preference, value)));
  }

  platform::dbus_testing::PrivateSessionBus bus;
  std::optional<std::string> previousTz;
  std::filesystem::path folder;
  /// The desktop of the latest run.
  FakeNotificationService* desktop = nullptr;
};

TEST_F(DesktopNotificationsTest, AnIdIsADuplicateFor300SecondsAndOnlyOnceAccepted) {
  auto run = start(notifyLocal(2026, 1, 5, 12, 0, 0));
  EXPECT_EQ(run->service.permission(), NotificationPermission::authorized);
  setPreference(*run, NotificationPreference::approval, false);
  EXPECT_EQ(run->emit("agent:c1:approval:1", DesktopAttentionKind::approval), NotificationDelivery::muted);
  setPreference(*run, NotificationPreference::approval, true);
  // The muted emit recorded nothing.
  EXPECT_EQ(run->emit("agent:c1:approval:1", DesktopAttentionKind::approval), NotificationDelivery::submitted);
  run->clock.advance(299s);
  EXPECT_EQ(run->emit("agent:c1:approval:1", DesktopAttentionKind::approval), NotificationDelivery::duplicate);
  run->clock.advance(1s);
  EXPECT_EQ(run->emit("agent:c1:approval:1", DesktopAttentionKind::approval), NotificationDelivery::submitted);
  ASSERT_EQ(desktop->shown.size(), 2u);
  EXPECT_EQ(desktop->shown[0].summary, "제목");
  EXPECT_EQ(desktop->shown[1].replaces, desktop->shown[0].id) << "the same id replaces what it showed";
  EXPECT_FALSE(run->service.error());
}

TEST_F(DesktopNotificationsTest, QuietHoursHoldFrom2200UntilEightOClock) {
  struct Case {
    WallTime at;
    NotificationDelivery delivery;
    std::optional<WallTime> due;
  };
  const std::vector<Case> cases{
      {notifyLocal(2026, 1, 5, 21, 59, 59), NotificationDelivery::submitted, std::nullopt},
      {notifyLocal(2026, 1, 5, 22, 0, 0), NotificationDelivery::queued, notifyLocal(2026, 1, 6, 8, 0, 0)},
      {notifyLocal(2026, 1, 5, 7, 59, 0), NotificationDelivery::queued, notifyLocal(2026, 1, 5, 8, 0, 0)},
      {notifyLocal(2026, 1, 5, 8, 0, 0), NotificationDelivery::submitted, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto run = start(c.at, "run" + std::to_string(n++));
    EXPECT_EQ(DesktopNotifications::digestTime(c.at), c.due);
    EXPECT_EQ(run->emit("id", DesktopAttentionKind::failure), c.delivery);
    EXPECT_EQ(run->stored().due, c.due);
    EXPECT_EQ(desktop->shown.size(), c.due ? 0u : 1u);
  }
}

TEST_F(DesktopNotificationsTest, ADigestListsItsKindsInOrderAndIsShownAtEight) {
  auto run = start(notifyLocal(2026, 1, 5, 23, 0, 0));
  EXPECT_EQ(run->emit("a", DesktopAttentionKind::failure), NotificationDelivery::queued);
  EXPECT_EQ(run->emit("b", DesktopAttentionKind::approval), NotificationDelivery::queued);
  EXPECT_EQ(run->emit("c", DesktopAttentionKind::failure), NotificationDelivery::queued);
  EXPECT_EQ(run->stored().pending, (std::vector{DesktopAttentionKind::failure, DesktopAttentionKind::approval}));
  EXPECT_TRUE(desktop->shown.empty());

  run->clock.advance(9h);
  waitForShown(*run, 1);
  EXPECT_EQ(desktop->shown[0].summary, "확인할 일이 있어요");
  EXPECT_EQ(desktop->shown[0].body, "실패한 작업 · 승인 요청 알림을 앱에서 확인해 주세요.");
  // The timer showed it; the next refresh only clears what it held.
  run->run(run->service.refresh());
  EXPECT_TRUE(run->stored().pending.empty());
  EXPECT_EQ(desktop->shown.size(), 1u);

  // A later night starts a fresh set, and its digest replaces the shown one.
  run->clock.advance(15h);
  EXPECT_EQ(run->emit("d", DesktopAttentionKind::limit), NotificationDelivery::queued);
  EXPECT_EQ(run->stored().pending, std::vector{DesktopAttentionKind::limit});
  EXPECT_EQ(run->stored().due, notifyLocal(2026, 1, 7, 8, 0, 0));
  run->clock.advance(9h);
  waitForShown(*run, 2);
  EXPECT_EQ(desktop->shown[1].body, "사용 한도 알림을 앱에서 확인해 주세요.");
  EXPECT_EQ(desktop->shown[1].replaces, desktop->shown[0].id);
}

TEST_F(DesktopNotificationsTest, The257thIdForgetsTheOldest) {
  auto run = start(notifyLocal(2026, 1, 5, 12, 0, 0));
  for (int i = 0; i <= 256; ++i) {
    ASSERT_EQ(run->emit("id" + std::to_string(i), DesktopAttentionKind::limit), NotificationDelivery::submitted);
  }
  EXPECT_EQ(run->emit("id0", DesktopAttentionKind::limit), NotificationDelivery::submitted);
  EXPECT_EQ(run->emit("id2", DesktopAttentionKind::limit), NotificationDelivery::duplicate);
  EXPECT_EQ(run->emit("id256", DesktopAttentionKind::limit), NotificationDelivery::duplicate);
}

TEST_F(DesktopNotificationsTest, TurningOffTheOnlyPendingKindWithdrawsTheDigest) {
  auto run = start(notifyLocal(2026, 1, 5, 23, 0, 0));
  EXPECT_EQ(run->emit("limit", DesktopAttentionKind::limit), NotificationDelivery::queued);
  setPreference(*run, NotificationPreference::limit, false);
  const auto stored = run->stored();
  EXPECT_TRUE(stored.pending.empty());
  EXPECT_FALSE(stored.due);
  EXPECT_FALSE(stored.cancelDigest) << "the sync withdrew it and cleared the flag";
  EXPECT_FALSE(stored.preferences.limit);
  run->clock.advance(9h);
  run->clock.flush();
  EXPECT_TRUE(desktop->shown.empty());
  EXPECT_FALSE(run->service.error());
}

TEST_F(DesktopNotificationsTest, SigningOutWithdrawsTheDigestAndForgetsSentIds) {
  auto run = start(notifyLocal(2026, 1, 5, 23, 0, 0));
  EXPECT_EQ(run->emit("a", DesktopAttentionKind::approval), NotificationDelivery::queued);
  run->run(run->service.clearPending());
  const auto stored = run->stored();
  EXPECT_TRUE(stored.pending.empty());
  EXPECT_FALSE(stored.cancelDigest);
  EXPECT_EQ(run->service.snapshot(), stored);
  EXPECT_EQ(run->emit("a", DesktopAttentionKind::limit), NotificationDelivery::queued) << "not a duplicate";
  EXPECT_EQ(run->stored().pending, std::vector{DesktopAttentionKind::limit});
  run->clock.advance(9h);
  waitForShown(*run, 1);
  EXPECT_EQ(desktop->shown[0].body, "사용 한도 알림을 앱에서 확인해 주세요.");
}

TEST_F(DesktopNotificationsTest, ADigestThatCameDueWhileClosedIsShownOnceAtStart) {
  {
    auto first = start(notifyLocal(2026, 1, 5, 23, 0, 0));
    EXPECT_EQ(first->emit("a", DesktopAttentionKind::approval), NotificationDelivery::queued);
    EXPECT_EQ(first->emit("b", DesktopAttentionKind::limit), NotificationDelivery::queued);
  }
  auto second = start(notifyLocal(2026, 1, 6, 9, 30, 0));
  ASSERT_EQ(desktop->shown.size(), 1u);
  EXPECT_EQ(desktop->shown[0].body, "승인 요청 · 사용 한도 알림을 앱에서 확인해 주세요.");
  EXPECT_TRUE(second->stored().pending.empty());
  second->run(second->service.refresh());
  EXPECT_EQ(desktop->shown.size(), 1u);
}

TEST_F(DesktopNotificationsTest, WithoutTheDesktopServiceAValidEmitIsUnavailableOrMuted) {
  for (const bool nativeHandler : {true, false}) {
    NotificationRun run(folder / (nativeHandler ? "handler" : "none"), notifyLocal(2026, 1, 5, 12, 0, 0),
                        nativeHandler);
    run.run(run.service.refresh());
    EXPECT_EQ(run.service.permission(), NotificationPermission::unsupported);
    ASSERT_TRUE(run.service.snapshot());
    ASSERT_TRUE(run.run(run.service.setPreference(NotificationPreference::failure, false)));
    for (const auto kind : platform::enumValues<DesktopAttentionKind>()) {
      EXPECT_EQ(run.emit("x", kind), kind == DesktopAttentionKind::failure ? NotificationDelivery::muted
                                                                           : NotificationDelivery::unavailable);
    }
    // Quiet hours hold nothing the desktop cannot show.
    run.clock.advance(11h);
    EXPECT_EQ(run.emit("y", DesktopAttentionKind::approval), NotificationDelivery::unavailable);
    EXPECT_TRUE(run.stored().pending.empty());
    EXPECT_FALSE(run.service.error());
  }
}

TEST_F(DesktopNotificationsTest, AnInvalidRequestFailsWithoutAnErrorText) {
  auto run = start(notifyLocal(2026, 1, 5, 12, 0, 0));
  int notified = 0;
  auto listening = run->service.addListener([&] { ++notified; });
  for (const DesktopAttention& attention :
       {DesktopAttention{std::string(161, 'x'), DesktopAttentionKind::approval, "t", ""},
        DesktopAttention{"", DesktopAttentionKind::approval, "t", ""},
        DesktopAttention{"i", DesktopAttentionKind::approval, "   ", ""},
        DesktopAttention{"i", DesktopAttentionKind::approval, std::string(121, 't'), ""},
        DesktopAttention{"i", DesktopAttentionKind::approval, "t", std::string(501, 'b')}}) {
    EXPECT_EQ(run->run(run->service.emit(attention)), NotificationDelivery::failed);
  }
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(run->service.error());
  EXPECT_EQ(run->emit(std::string(160, 'x'), DesktopAttentionKind::approval, std::string(120, 't')),
            NotificationDelivery::submitted);
}

}  // namespace
}  // namespace tarvik
