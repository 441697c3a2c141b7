#include "app/customer/account/customer_settings.hpp"

#include "app/contracts/wire/iso_time.hpp"
#include "app/customer/account/customer_account_test_support.hpp"
#include "app/customer/account/customer_file_dialogs.hpp"
#include "app/design/components/form/switch_field.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/views/tarvik_button.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace customer_settings_test {

using namespace account_test;

TEST(CustomerSettingsAvatar, ShowsTheWholeFirstCharacter) {
  const struct {
    const char* business;
    const char* shown;
  } cases[] = {{"", "?"},
               {" \t ", "?"},
               {"빵집", "빵"},
               {"  빵집", "빵"},
               {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD shop", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},  // thumbs up, skin tone
               {"e\xCC\x81toile", "e\xCC\x81"},                                               // e + combining acute
               {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8 가게", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"}};  // jamo syllable
  for (const auto& c : cases) EXPECT_EQ(CustomerSettings::avatarText(c.business), c.shown) << c.business;
}

TEST(CustomerSettingsJoined, MonthAndDayOfTheStoredDateWithoutLeadingZeros) {
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {{"2026-03-05T23:30:00Z", "가입 3월 5일"},
               {"2026-12-31T00:00:00Z", "가입 12월 31일"},
               {"2024-02-29T12:00:00Z", "가입 2월 29일"},
               {"2026-01-01T08:30:00+09:00", "가입 12월 31일"}};  // the day before, as stored
  for (const auto& c : cases) EXPECT_EQ(CustomerSettings::joinedText(*parseIsoWallTime(c.stored)), c.shown) << c.stored;
}

class SettingsPage : public OverDevcloud {
 protected:
  void show(double width = 1000) {
    CustomerController* c = controller.get();
    tester.pumpWidget(views::look_test::lookRoot(
        engine::Align({.alignment = engine::Alignment::topLeft(),
                       .child = engine::SizedBox(
                           {.width = width,
                            .child = engine::ListenableBuilder(
                                {.listenable = c,
                                 .builder = [this, c](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
                                   return CustomerSettings({.controller = c,
                                                            .openUrl = [this](std::string uri) -> awaitable<bool> {
                                                              opened.push_back(uri);
                                                              co_return openResult;
                                                            },
                                                            .executor = tester.loop().executor()});
                                 }})})}),
        1.0, engine::Size{1000, 720}));
    tester.pumpAndSettle();
  }
  bool enabled(const std::string& key) {
    return static_cast<bool>(tester.widget<views::TarvikButton>(find::byKey(keyOf(key))).props.onPressed);
  }
  /// Types into the kit field that shows `hint` while empty.
  void type(const std::string& hint, const std::string& text) {
    tester.enterText(find::byPredicate(
                         [hint](const engine::Widget& w) {
                           const auto* field = dynamic_cast<const kit::TextField*>(&w);
                           return field && field->props.hintText == hint;
                         },
                         hint),
                     text);
    tester.pumpAndSettle();
  }
  bool idle() { return !controller->busy(); }

  std::vector<std::string> opened;
  bool openResult = true;
};

TEST_F(SettingsPage, TabsMoveToASideColumnFrom760) {
  signIn("mina@example.com");
  show(759);
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("customer.settings.side"))));
  const auto first = tester.getRect(find::byKey(keyOf("customer.settings.tab.0")));
  const auto second = tester.getRect(find::byKey(keyOf("customer.settings.tab.1")));
  EXPECT_EQ(first.top, second.top);
  expectGolden("customer_settings_narrow");
  show(760);
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("customer.settings.side"))));
  EXPECT_LT(tester.getRect(find::byKey(keyOf("customer.settings.tab.0"))).top,
            tester.getRect(find::byKey(keyOf("customer.settings.tab.1"))).top);
}

TEST_F(SettingsPage, SavesTrimmedNamesAndRefusesBlanks) {
  signIn("mina@example.com");
  show();
  const auto stored = controller->snapshot()->account;
  // The stored name with blanks around it is no change.
  type("이름", "  " + stored.displayName + " ");
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("customer.settings.save"))));

  type("이름", "민지");
  type("사업장 이름", "   ");
  tester.tap(find::byKey(keyOf("customer.settings.save")));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("이름과 사업장 이름을 입력해 주세요.")));
  EXPECT_EQ(controller->snapshot()->account.businessName, stored.businessName);

  type("사업장 이름", " 동네 빵집 ");
  expectGolden("customer_settings_account_changed");
  tester.tap(find::byKey(keyOf("customer.settings.save")));
  ASSERT_TRUE(until([&] { return idle() && controller->snapshot()->account.businessName == "동네 빵집"; }));
  EXPECT_EQ(controller->snapshot()->account.displayName, "민지");
  EXPECT_TRUE(tester.exists(find::text("저장했어요.")));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("customer.settings.save"))));
  EXPECT_TRUE(tester.exists(find::text("동")));  // the avatar follows the saved business name
  expectGolden("customer_settings_account_saved");

  tester.tap(find::byKey(keyOf("customer.settings.tab.1")));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::text("저장했어요.")));
}

TEST_F(SettingsPage, TheSwitchMovesOnlyAfterTheServiceAccepted) {
  signIn("mina@example.com");
  show();
  tester.tap(find::byKey(keyOf("customer.settings.tab.1")));
  tester.pumpAndSettle();
  const auto value = [&] { return tester.widget<kit::SwitchField>(find::byKey(keyOf("customer.settings.notifications"))).props.value; };
  ASSERT_TRUE(value());
  // A build under way stays in the snapshot that the change makes.
  auto building = *controller->snapshot();
  CustomerBuildJob job;
  job.id = "job-1";
  job.projectId = "p-1";
  building.activeBuild = job;
  controller->setSnapshot(building);
  tester.widget<kit::SwitchField>(find::byKey(keyOf("customer.settings.notifications"))).props.onChanged(false);
  ASSERT_TRUE(until([&] { return idle(); }));
  EXPECT_FALSE(value());
  EXPECT_FALSE(controller->snapshot()->account.notificationsEnabled);
  ASSERT_TRUE(controller->snapshot()->activeBuild);
  EXPECT_EQ(controller->snapshot()->activeBuild->id, "job-1");
  expectGolden("customer_settings_notifications");

  // A refused change leaves the switch where it was.
  cloud->close();
  run(cloud->drained());
  tester.widget<kit::SwitchField>(find::byKey(keyOf("customer.settings.notifications"))).props.onChanged(true);
  ASSERT_TRUE(until([&] { return idle(); }));
  EXPECT_FALSE(value());
  EXPECT_TRUE(controller->message().has_value());
}

TEST_F(SettingsPage, ExportOpensTheSavedFileAndACancelSaysNothing) {
  signIn("mina@example.com");
  std::optional<std::string> saveAs;
  std::string savedText;
  client->setAccountExportSaver([&](std::string text) -> awaitable<std::optional<std::string>> {
    savedText = text;
    co_return saveAs;
  });
  show();
  tester.tap(find::byKey(keyOf("customer.settings.tab.2")));
  tester.pumpAndSettle();
  expectGolden("customer_settings_export");

  tester.tap(find::byKey(keyOf("customer.settings.export")));
  ASSERT_TRUE(until([&] { return !savedText.empty() && idle(); }));
  EXPECT_NE(savedText.find("mina@example.com"), std::string::npos);
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(controller->message().has_value());

  saveAs = "file:///tmp/tarvik-account.json";
  openResult = false;
  tester.tap(find::byKey(keyOf("customer.settings.export")));
  ASSERT_TRUE(until([&] { return !opened.empty() && idle(); }));
  EXPECT_EQ(opened, std::vector<std::string>{"file:///tmp/tarvik-account.json"});
  EXPECT_TRUE(controller->message().has_value());
}

TEST_F(SettingsPage, TheAccountLineCarriesTheStartDateTheServiceKeeps) {
  signIn("mina@example.com");
  show();
  ASSERT_TRUE(controller->snapshot()->account.createdAt);
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("customer.settings.joined"))));
  EXPECT_TRUE(tester.exists(find::text(CustomerSettings::joinedText(tester.clock().wallNow()))));
}

TEST_F(SettingsPage, AnExportWithoutASaveDialogSaysWhatIsMissingOnThePageOnly) {
  signIn("mina@example.com");
  bool asked = false;
  client->setAccountExportSaver([&asked](std::string) -> awaitable<std::optional<std::string>> {
    asked = true;
    throw CustomerFileDialogUnavailable("no portal");
    co_return std::nullopt;
  });
  show();
  tester.tap(find::byKey(keyOf("customer.settings.tab.2")));
  tester.pumpAndSettle();
  tester.tap(find::byKey(keyOf("customer.settings.export")));
  ASSERT_TRUE(until([&] { return asked && idle(); }));
  ASSERT_TRUE(tester.exists(find::byKey(keyOf("customer.settings.export.no-dialog"))));
  EXPECT_TRUE(tester.exists(find::text(kCustomerSaveDialogUnavailableText)));
  EXPECT_FALSE(controller->message().has_value());
  EXPECT_TRUE(opened.empty());
  expectGolden("customer_settings_export_no_dialog");
  tester.tap(find::byKey(keyOf("customer.settings.tab.0")));
  tester.tap(find::byKey(keyOf("customer.settings.tab.2")));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("customer.settings.export.no-dialog"))));
}

}  // namespace customer_settings_test
}  // namespace tarvik
