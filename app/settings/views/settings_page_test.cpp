#include "app/settings/views/settings_page.hpp"
#include "app/settings/views/about_section.hpp"
#include "app/settings/views/notifications_section.hpp"
#include "app/settings/views/settings_views_test_support.hpp"

#include "app/design/components/form/switch_field.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/views/tarvik_about_section.hpp"
#include "app/views/tarvik_editor_preview_section.hpp"
#include "engine/editing/editable_text.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik::settings_page_test {

using settings_views_testing::NotificationsRig;
using settings_views_testing::TestFolder;
using settings_views_testing::themedApp;

engine::Finder key(const std::string& name) { return engine::find::byKey(engine::ValueKey(name)); }

const kit::SwitchField& switchAt(engine::WidgetTester& t, const std::string& name) {
  return static_cast<const kit::SwitchField&>(t.element(key("tarvik.settings.notifications." + name)).widget());
}

TEST(SettingsPage, NavigationOrderPutsTrustLastOnlyInTheShellLook) {
  using S = SettingsSection;
  EXPECT_EQ(SettingsPage::navigationOrder(false),
            (std::vector<S>{S::account, S::notifications, S::agents, S::preview, S::terminal, S::sandbox, S::trust, S::about}));
  EXPECT_EQ(SettingsPage::navigationOrder(true),
            (std::vector<S>{S::account, S::notifications, S::agents, S::preview, S::terminal, S::sandbox, S::about, S::trust}));
  EXPECT_EQ(SettingsPage::navigationLabel(S::agents, true), "에이전트");
  EXPECT_EQ(SettingsPage::navigationLabel(S::agents, false), "코딩 에이전트");
  EXPECT_EQ(platform::enumToString(S::preview), "SettingsSection.preview");
}

TEST(SettingsPage, PressingAnEntryReportsItEvenWhenAlreadySelected) {
  engine::ReducedMotion::Scope motion(true);
  for (const bool withCallback : {true, false}) {
    std::vector<SettingsSection> reported;
    engine::WidgetTester t({900, 600});
    std::function<void(SettingsSection)> onChanged;
    if (withCallback) onChanged = [&](SettingsSection s) { reported.push_back(s); };
    t.pumpWidget(themedApp(SettingsPage({.initialSection = SettingsSection::account,
                                         .showHeader = false,
                                         .onSectionChanged = onChanged,
                                         .accountView = engine::Text("account-view"),
                                         .aboutView = engine::Text("about-view")}),
                           true));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(engine::find::text("account-view")));
    t.tap(key("tarvik.settings.nav.account"));
    t.tap(key("tarvik.settings.nav.about"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(engine::find::text("about-view")));
    EXPECT_FALSE(t.exists(engine::find::text("account-view")));
    if (withCallback) {
      EXPECT_EQ(reported, (std::vector<SettingsSection>{SettingsSection::account, SettingsSection::about}));
    }
  }
}

TEST(SettingsPage, BackButtonRunsTheCloseAction) {
  int closed = 0;
  engine::WidgetTester t({900, 600});
  t.pumpWidget(themedApp(SettingsPage({.closeOverride = [&] { ++closed; }}), true));
  t.pumpAndSettle();
  t.tap(key("tarvik.settings.back"));
  EXPECT_EQ(closed, 1);
}

TEST(NotificationSection, WhileLoadingEveryToggleIsOffAndDisabled) {
  engine::ReducedMotion::Scope motion(true);
  TestFolder folder;
  engine::WidgetTester t({760, 720});
  NotificationsRig rig(t, folder.path);
  rig.hold = true;
  t.pumpWidget(themedApp(NotificationSection({.service = &rig.service}), true));
  t.runAsync([&] { return rig.permissionCalls > 0; });
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("알림 설정을 불러오는 중…")));
  for (const char* name : {"approval", "failure", "limit", "sound", "quietHours"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(switchAt(t, name).props.enabled);
    EXPECT_FALSE(switchAt(t, name).props.value);
  }
  rig.hold = false;
  rig.held.clear();
  t.pumpWidget(engine::SizedBox({}));
  t.runAsync([&] { return !rig.service.busy(); });
  t.runAsync([] { return false; }, std::chrono::milliseconds(200));
}

TEST(NotificationSection, UnsupportedPermissionStillSavesPreferences) {
  engine::ReducedMotion::Scope motion(true);
  TestFolder folder;
  engine::WidgetTester t({760, 720});
  NotificationsRig rig(t, folder.path);
  rig.permission = NotificationPermission::unsupported;
  t.pumpWidget(themedApp(NotificationSection({.service = &rig.service}), true));
  t.runAsync([&] { return rig.service.snapshot().has_value() && !rig.service.busy(); });
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("이 플랫폼에서는 컴퓨터 알림을 지원하지 않아요. 알림 설정은 저장할 수 있어요.")));
  EXPECT_FALSE(t.exists(key("tarvik.settings.notifications.request")));
  ASSERT_TRUE(switchAt(t, "sound").props.enabled);
  switchAt(t, "sound").props.onChanged(true);
  t.runAsync([&] { return rig.service.snapshot()->preferences.sound && !rig.service.busy(); });
  t.pumpAndSettle();
  EXPECT_TRUE(switchAt(t, "sound").props.value);
  const NotificationSnapshot stored = t.loop().runUntilComplete(NotificationSettingsStore(*rig.prefs).load());
  EXPECT_TRUE(stored.preferences.sound);
  t.pumpWidget(engine::SizedBox({}));
  t.runAsync([] { return false; }, std::chrono::milliseconds(200));
}

// A row this run cannot change is disabled, dimmed and says so; a row only paused by a
// save is disabled but keeps its full look, so saving does not make the card flicker.
TEST(EditorPreviewSection, RowsThisRunCannotChangeAreDimmedAndSaySo) {
  using views::TarvikEditorPreviewSection;
  const std::string unavailable = TarvikEditorPreviewSection::kUnavailable;
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "loaded" : "saving");
    engine::WidgetTester t({760, 720});
    t.pumpWidget(themedApp(TarvikEditorPreviewSection({.keepLastGood = true,
                                                       .showAgentFiles = true,
                                                       .onShowAgentFilesChanged = [](bool) {},
                                                       .enabled = enabled}),
                           true));
    t.pumpAndSettle();
    struct Row {
      const char* id;
      bool usable;
    };
    std::vector<std::string> tooltips;
    for (const Row row : {Row{"restart-server", false}, Row{"keep-last-good", false}, Row{"show-agent-files", true},
                          Row{"defer-composing", false}}) {
      SCOPED_TRACE(row.id);
      const std::string id = std::string("tarvik.settings.preview.") + row.id;
      EXPECT_EQ(t.widget<kit::SwitchField>(key(id)).props.enabled, enabled && row.usable);
      ASSERT_EQ(t.exists(key(id + ".unavailable")), !row.usable);
      if (!row.usable) EXPECT_LT(t.widget<engine::Opacity>(key(id + ".unavailable")).props.opacity, 1.0);
      tooltips.push_back(row.usable ? std::string() : unavailable);
    }
    std::vector<std::string> shown;
    for (engine::Element* e : t.findAll(engine::find::byType<kit::Tooltip>())) {
      shown.push_back(static_cast<const kit::Tooltip&>(e->widget()).props.message);
    }
    EXPECT_EQ(shown, tooltips);
  }
}

TEST(AboutSection, VersionLineWithAndWithoutALabel) {
  EXPECT_EQ(AboutSection::versionLine(std::nullopt, "3.50.0", "3.14.0"), "Flutter 3.50.0 · Dart 3.14.0");
  EXPECT_EQ(AboutSection::versionLine("1.8.2", "3.50.0", "3.14.0"), "1.8.2 · Flutter 3.50.0 · Dart 3.14.0");
}

TEST(AboutSection, DocumentationOpensOnceAndShowsAFailure) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({760, 640});
  std::vector<std::string> opened;
  bool answer = false;
  std::shared_ptr<bool> release = std::make_shared<bool>(false);
  t.pumpWidget(themedApp(AboutSection({.toolkitVersion = "3.50.0",
                                       .languageVersion = "3.14.0",
                                       .openAddress = [&, release](std::string address) -> awaitable<bool> {
                                         opened.push_back(address);
                                         while (!*release) co_await t.clock().sleepFor(std::chrono::milliseconds(10));
                                         co_return answer;
                                       }}),
                         true));
  t.pumpAndSettle();
  t.tap(key("tarvik.settings.about.documentation"));
  t.pump();
  t.tap(key("tarvik.settings.about.documentation"));
  t.pump();
  EXPECT_EQ(opened, std::vector<std::string>{"https://docs.tarvik.dev/"});
  EXPECT_TRUE(t.exists(engine::find::text("여는 중…")));
  *release = true;
  t.pump(std::chrono::milliseconds(20));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("문서를 열지 못했어요. 다시 눌러 주세요.")));
  EXPECT_TRUE(t.exists(engine::find::text("문서 열기")));
}

TEST(TarvikLicensesDialog, RetryAfterAFailedLoadShowsTheList) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({760, 640});
  int loads = 0;
  const TarvikLicenseSource source = [&]() -> awaitable<std::vector<TarvikLicenseEntry>> {
    if (++loads == 1) throw std::runtime_error("unreadable");
    co_return std::vector<TarvikLicenseEntry>{{.packages = {"zlib1g"}, .paragraphs = {"Zlib"}}};
  };
  t.pumpWidget(themedApp(TarvikLicensesDialog({.source = source, .onClose = [] {}}), true));
  settings_views_testing::pumpUntil(t, [&] { return t.exists(key("tarvik.settings.about.licenses.retry")); });
  EXPECT_TRUE(t.exists(engine::find::text("라이선스를 읽지 못했어요. 다시 시도해 주세요.")));
  t.tap(key("tarvik.settings.about.licenses.retry"));
  settings_views_testing::pumpUntil(t, [&] { return t.exists(engine::find::text("zlib1g")); });
  EXPECT_EQ(loads, 2);
  EXPECT_TRUE(t.exists(engine::find::text("zlib1g")));
}

TEST(TarvikLicensesDialog, ALongRegistryLaysOutOnlyTheEntriesInView) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({760, 640});
  const TarvikLicenseSource source = []() -> awaitable<std::vector<TarvikLicenseEntry>> {
    std::vector<TarvikLicenseEntry> entries;
    for (int i = 0; i < 3000; ++i) {
      entries.push_back({.packages = {"package-" + std::to_string(i)}, .paragraphs = {std::string(2000, 'x')}});
    }
    co_return entries;
  };
  t.pumpWidget(themedApp(TarvikLicensesDialog({.source = source, .onClose = [] {}}), true));
  settings_views_testing::pumpUntil(t, [&] { return t.exists(engine::find::text("package-0")); });
  EXPECT_FALSE(t.exists(engine::find::text("package-2999")));
  EXPECT_LT(t.findAll(engine::find::textContaining("package-")).size(), 50u);
}

TEST(TarvikLicensesDialog, AnEmptyRegistrySaysSo) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({760, 640});
  const TarvikLicenseSource source = []() -> awaitable<std::vector<TarvikLicenseEntry>> { co_return std::vector<TarvikLicenseEntry>{}; };
  t.pumpWidget(themedApp(TarvikLicensesDialog({.source = source, .onClose = [] {}}), true));
  settings_views_testing::pumpUntil(t, [&] { return t.exists(engine::find::text("등록된 라이선스가 없어요.")); });
  EXPECT_TRUE(t.exists(engine::find::text("등록된 라이선스가 없어요.")));
}

}  // namespace tarvik::settings_page_test

namespace tarvik::settings_page_test {

/// The selectable licence texts that hold `fragment`.
engine::Finder licenceText(const std::string& fragment) {
  return {[fragment](const engine::Element& e) {
            const auto* text = dynamic_cast<const engine::SelectableText*>(&e.widget());
            return text && text->props.text.find(fragment) != std::string::npos;
          },
          "licence text containing " + fragment};
}

/// A licence text of `lines` numbered lines, as some shipped copyright files are.
TarvikLicenseSource longLicence(int lines) {
  return [lines]() -> awaitable<std::vector<TarvikLicenseEntry>> {
    std::string text;
    for (int i = 0; i < lines; ++i) text += (i ? "\n" : "") + ("Files: line " + std::to_string(i));
    co_return std::vector<TarvikLicenseEntry>{{.packages = {"libboost1.81-dev"}, .paragraphs = {text, "BSL-1.0"}},
                                              {.packages = {"zlib1g"}, .paragraphs = {"Zlib"}}};
  };
}

TEST(TarvikLicensesDialog, AHugeEntryIsLaidOutOnlyWhereItIsSeenAndEscapeClosesTheDialog) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({760, 640});
  t.pumpWidget(themedApp(AboutSection({.toolkitVersion = "3.50.0",
                                       .languageVersion = "3.14.0",
                                       .onCheckForUpdates = [] {},
                                       .licenses = longLicence(60000)}),
                         false));
  t.pumpAndSettle();
  t.tap(key("tarvik.settings.about.licenses"));
  settings_views_testing::pumpUntil(t, [&] { return t.exists(engine::find::text("libboost1.81-dev")); });
  t.pumpAndSettle();
  // Only the first pieces of the text exist; the rest and the next entry wait for a scroll.
  EXPECT_TRUE(t.exists(licenceText("Files: line 0\n")));
  EXPECT_FALSE(t.exists(licenceText("Files: line 59999")));
  EXPECT_FALSE(t.exists(engine::find::text("zlib1g")));
  EXPECT_LT(t.findAll(licenceText("Files: line")).size(), 40u);

  t.sendKeyEvent(engine::LogicalKeyboardKey::escape);
  settings_views_testing::pumpUntil(t, [&] { return !t.exists(key("tarvik.settings.about.licenses.dialog")); });
  EXPECT_FALSE(t.exists(key("tarvik.settings.about.licenses.dialog")));
  // A second opening shows the list again.
  t.tap(key("tarvik.settings.about.licenses"));
  settings_views_testing::pumpUntil(t, [&] { return t.exists(engine::find::text("libboost1.81-dev")); });
  EXPECT_TRUE(t.exists(key("tarvik.settings.about.licenses.entries")));
}

}  // namespace tarvik::settings_page_test
