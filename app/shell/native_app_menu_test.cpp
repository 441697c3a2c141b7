// The application menu against devcloud on loopback, on the tester's loop and fake clock.

#include "app/shell/native_app_menu.hpp"

#include "app/cloud/workspace/customer_devcloud_test_support.hpp"
#include "app/cloud/workspace/customer_session_scope.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "platform/prefs/preferences_store.hpp"

#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarvik {
namespace native_app_menu_test {

namespace find = engine::find;

class AppMenu : public testing::CustomerDevcloudTest {
 protected:
  AppMenu() : CustomerDevcloudTest({1000, 700}) {}

  void SetUp() override {
    views::registerTarvikIcons();
    startDevcloud("tarvik-app-menu-test");
    preferences = platform::PreferencesStore::openBlocking(tester.loop().executor(), directory / "preferences.json");
  }

  void TearDown() override {
    tester.pumpWidget(engine::SizedBox({}));
    closeController(controller);
    stopDevcloud();
  }

  void show(CustomerServerService* client) {
    engine::WidgetRef menu = CustomerNativeAppMenu({.service = client,
                                                    .apiBase = client ? client->apiBaseAddress() : std::string(),
                                                    .preferences = client ? preferences.get() : nullptr,
                                                    .showUpdates = [this](engine::BuildContext&) { ++updates; },
                                                    .child = engine::SizedBox({})});
    if (controller) menu = CustomerSessionScope({.notifier = controller.get(), .child = std::move(menu)});
    tester.pumpWidget(kit::KuvoApp({.home = std::move(menu),
                                    .theme = views::TarvikTheme::dark(),
                                    .darkTheme = views::TarvikTheme::dark()}));
    tester.pumpAndSettle();
  }

  /// Opens the menu at the top left; whether `label` is in it once the frames settle.
  bool opensWith(const std::string& label) {
    tester.tap(find::byKey(engine::ValueKey(std::string("tarvik.app-menu"))));
    return passTimeUntil([&] { return tester.exists(find::text(label)); }, 5);
  }

  void closeMenu() {
    tester.sendKeyEvent(engine::LogicalKeyboardKey::escape);
    tester.pumpAndSettle();
  }

  std::unique_ptr<platform::PreferencesStore> preferences;
  std::unique_ptr<CustomerController> controller;
  int updates = 0;
};

TEST_F(AppMenu, WithoutAServiceOrAnAccountItOnlyChecksForUpdates) {
  show(nullptr);
  EXPECT_TRUE(tester.exists(find::text("Tarvik")));
  ASSERT_TRUE(opensWith("업데이트 확인"));
  EXPECT_FALSE(tester.exists(find::text("받은 초대")));
  tester.tap(find::text("업데이트 확인"));
  tester.pumpAndSettle();
  EXPECT_EQ(updates, 1);
}

// A workspace made after the menu read its list shows once the menu is opened again, and
// choosing it switches the account's selection on the service.
TEST_F(AppMenu, ASignedInCustomerSeesTheWorkspacesAndSwitches) {
  CustomerServerService& client = newClient();
  ASSERT_TRUE(signInByEmail(client, "mina@example.com"));
  controller = restoredController(client);
  show(&client);
  ASSERT_TRUE(tester.exists(find::text("작업 공간")));
  ASSERT_TRUE(opensWith("사용 중"));
  EXPECT_TRUE(tester.exists(find::text("받은 초대")));
  EXPECT_TRUE(tester.exists(find::text("업데이트 확인")));
  closeMenu();

  const CustomerIdeWorkspaces created = run(client.createIdeWorkspace("Bakery team", "bakery-team-key"));
  ASSERT_TRUE(created.createdWorkspaceId);
  ASSERT_TRUE(opensWith("Bakery team"));
  tester.tap(find::text("Bakery team"));
  ASSERT_TRUE(passTimeUntil(
      [&] { return run(client.listIdeWorkspaces()).selectedWorkspaceId == created.createdWorkspaceId; }, 5));
}

}  // namespace native_app_menu_test
}  // namespace tarvik
