#include "app/settings/views/trust_section.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/settings/settings_test_support.hpp"
#include "app/settings/trust_dialog.hpp"
#include "app/settings/views/settings_views_test_support.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tarvik::trust_section_test {

using settings_views_testing::pumpUntil;
using settings_views_testing::TestFolder;
using settings_views_testing::themedApp;

engine::Finder key(const std::string& name) { return engine::find::byKey(engine::ValueKey(name)); }

struct TrustRig {
  explicit TrustRig(engine::WidgetTester& tester)
      : loop(tester.loop()),
        prefs(platform::PreferencesStore::openBlocking(tester.loop().executor(), folder.path / "preferences.json")),
        store(*prefs) {}
  // A write still on its way off the loop must land before the folder goes.
  ~TrustRig() { loop.runUntilComplete(prefs->reload()); }
  WorkspaceTrustRecord record(engine::WidgetTester& t, const std::string& path, WorkspaceTrust state,
                              std::optional<std::string> remote = std::nullopt) {
    return t.loop().runUntilComplete(
        store.record(RepositoryKey{.value = path, .path = path}, state, TrustReason::opened, std::move(remote)));
  }
  platform::EventLoop& loop;
  TestFolder folder;
  std::unique_ptr<platform::PreferencesStore> prefs;
  WorkspaceTrustStore store;
};

/// Local time pinned to UTC while it lives.
struct UtcZone {
  UtcZone() {
    if (const char* tz = std::getenv("TZ")) previous = tz;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  ~UtcZone() {
    if (previous) {
      ::setenv("TZ", previous->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  std::optional<std::string> previous;
};

TEST(WorkspaceTrustSection, DatesReadAsLocalTimePaddedExceptTheYear) {
  UtcZone utc;
  using namespace std::chrono;
  EXPECT_EQ(formatTrustDate(WorkspaceTrustRecord::Instant{}), "1970-01-01 00:00");
  EXPECT_EQ(formatTrustDate(sys_days{2026y / 3 / 7} + 9h + 5min + 59s), "2026-03-07 09:05");
}

TEST(WorkspaceTrustSection, ShowsEmptyThenRecordsWrittenElsewhereNewestFirst) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({820, 900});
  TrustRig rig(t);
  t.pumpWidget(themedApp(WorkspaceTrustSection({.store = rig.store}), true));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("tarvik.settings.trust.empty")); }));
  rig.record(t, "/home/me/old", WorkspaceTrust::trusted);
  rig.record(t, "/home/me/new", WorkspaceTrust::untrusted, "https://user:pw@git.example/me/new.git");
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("tarvik.settings.trust.row./home/me/new")); }));
  EXPECT_LT(t.getRect(key("tarvik.settings.trust.row./home/me/new")).top,
            t.getRect(key("tarvik.settings.trust.row./home/me/old")).top);
  EXPECT_TRUE(t.exists(key("tarvik.settings.trust.revoke./home/me/old")));
  EXPECT_TRUE(t.exists(key("tarvik.settings.trust.trust./home/me/new")));
  EXPECT_TRUE(t.exists(engine::find::text("https://git.example/me/new.git")));
}

TEST(WorkspaceTrustSection, WithdrawingIsImmediateAndGrantingAsksFirst) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({820, 900});
  TrustRig rig(t);
  const auto record = rig.record(t, "/home/me/shop", WorkspaceTrust::trusted, "https://git.example/me/shop.git");
  t.pumpWidget(themedApp(WorkspaceTrustSection({.store = rig.store}), true));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("tarvik.settings.trust.revoke./home/me/shop")); }));
  t.tap(key("tarvik.settings.trust.revoke./home/me/shop"));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("tarvik.settings.trust.trust./home/me/shop")); }));
  auto stored = t.loop().runUntilComplete(rig.store.recordFor(RepositoryKey{.value = record.key, .path = record.path}));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->state, WorkspaceTrust::untrusted);
  EXPECT_EQ(stored->reason, TrustReason::settings);
  EXPECT_EQ(stored->remote, record.remote);
  EXPECT_TRUE(t.exists(engine::find::textContaining("제한 모드")));

  // The dialog offers no restriction; Escape leaves the row as it is.
  t.tap(key("tarvik.settings.trust.trust./home/me/shop"));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("tarvik.workspace_trust.dialog")); }));
  EXPECT_FALSE(t.exists(key("tarvik.workspace_trust.card.restrict")));
  EXPECT_FALSE(t.exists(key("tarvik.workspace_trust.card.restricted_note")));
  EXPECT_TRUE(t.exists(engine::find::text("이 저장소를 다시 신뢰할까요?")));
  t.sendKeyEvent(engine::LogicalKeyboardKey::escape);
  ASSERT_TRUE(pumpUntil(t, [&] { return !t.exists(key("tarvik.workspace_trust.dialog")); }));
  const int revision = WorkspaceTrustStore::revision().value();
  t.runAsync([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(WorkspaceTrustStore::revision().value(), revision);

  t.tap(key("tarvik.settings.trust.trust./home/me/shop"));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("tarvik.workspace_trust.card.trust")); }));
  t.tap(key("tarvik.workspace_trust.card.trust"));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("tarvik.settings.trust.revoke./home/me/shop")); }));
  EXPECT_TRUE(t.exists(engine::find::textContaining("신뢰함")));
}

TEST(WorkspaceTrustSection, AFailedWriteShowsOnItsRowAndChangesNothing) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({820, 900});
  TrustRig rig(t);
  rig.record(t, "/home/me/shop", WorkspaceTrust::trusted);
  t.pumpWidget(themedApp(WorkspaceTrustSection({.store = rig.store}), true));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("tarvik.settings.trust.revoke./home/me/shop")); }));
  {
    settings_testing::RefusedWrites refused;
    t.tap(key("tarvik.settings.trust.revoke./home/me/shop"));
    ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("tarvik.settings.trust.error./home/me/shop")); }));
  }
  EXPECT_EQ(t.widget<engine::Text>(key("tarvik.settings.trust.error./home/me/shop")).props.text,
            "저장하지 못했어요. 저장소 신뢰 설정을 저장하지 못했습니다.");
  EXPECT_EQ(t.loop().runUntilComplete(rig.store.trustOf(RepositoryKey{.value = "/home/me/shop", .path = "/home/me/shop"})),
            WorkspaceTrust::trusted);
}

void expectGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
  EXPECT_TRUE(result.matches) << name << ": " << result.message;
}

TEST(WorkspaceTrustSectionGolden, ListAndTheDialogInBothThemes) {
  engine::ReducedMotion::Scope motion(true);
  UtcZone utc;
  for (const bool dark : {true, false}) {
    const std::string suffix = dark ? "_dark" : "_light";
    engine::WidgetTester t({820, 720});
    TrustRig rig(t);
    // Fixed times, so the pictures do not depend on when they were taken.
    const std::string stored =
        R"({"/home/me/shop":{"path":"/home/me/shop","state":"trusted","reason":"opened","at":"2026-03-07T09:05:00.000Z","remote":"https://git.example/me/shop.git"},)"
        R"("/home/me/tools":{"path":"/home/me/tools","state":"untrusted","reason":"agentRun","at":"2026-02-01T18:30:00.000Z"},)"
        R"("/home/me/old":{"path":"/home/me/old","state":"trusted","reason":"created","at":"bad"}})";
    t.loop().runUntilComplete(rig.prefs->setString(std::string(WorkspaceTrustStore::kPreferenceKey), stored));
    t.pumpWidget(themedApp(WorkspaceTrustSection({.store = rig.store}), dark));
    ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("tarvik.settings.trust.row./home/me/old")); }));
    t.pumpAndSettle();
    expectGolden(t, "settings_trust_list" + suffix);
    t.tap(key("tarvik.settings.trust.trust./home/me/tools"));
    ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("tarvik.workspace_trust.dialog")); }));
    t.pumpAndSettle();
    expectGolden(t, "settings_trust_dialog" + suffix);
    t.sendKeyEvent(engine::LogicalKeyboardKey::escape);
    t.pumpAndSettle();

    // The dialog another part of the program raises when it needs trust and says why.
    engine::WidgetTester noted({820, 720});
    noted.pumpWidget(themedApp(engine::Text({.key = engine::ValueKey(std::string("anchor")), .text = ""}), dark));
    noted.pumpAndSettle();
    noted.binding().spawn([](engine::WidgetTester& tester) -> awaitable<void> {
      WorkspaceTrustDialogOptions options{.restrictedNote = "배포 연결은 신뢰한 저장소에서만 만들 수 있어요."};
      co_await showWorkspaceTrustDialog(tester.element(key("anchor")), "/home/me/tools",
                                        std::nullopt, std::move(options));
    }(noted));
    ASSERT_TRUE(pumpUntil(noted, [&] { return noted.exists(key("tarvik.workspace_trust.dialog")); }));
    noted.pumpAndSettle();
    expectGolden(noted, "settings_trust_dialog_noted" + suffix);
    noted.sendKeyEvent(engine::LogicalKeyboardKey::escape);
    noted.pumpAndSettle();
  }
}

}  // namespace tarvik::trust_section_test
