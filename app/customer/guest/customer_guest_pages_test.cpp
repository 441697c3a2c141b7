#include "app/customer/guest/customer_guest_pages.hpp"

#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_login.hpp"
#include "app/cloud/workspace/customer_workspace.hpp"
#include "app/cloud/workspace/customer_workspace_test_support.hpp"
#include "app/customer/guest/customer_browse_editor.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik {
namespace customer_guest_pages_test {

namespace find = engine::find;

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

TEST(CustomerGuestPages, TheShellShowsTheBrowserAndTakesItsTwoActions) {
  engine::ReducedMotion::Scope motion(true);
  views::registerTarvikIcons();
  const engine::Size window{1280, 720};
  engine::WidgetTester tester(window);
  testing::OfflineCustomerController controller(tester.loop(), tester.clock());
  tester.loop().runUntilComplete(controller->restoreSession());
  tester.loop().runUntilComplete(controller->browse());
  ASSERT_TRUE(controller->browsing());

  CustomerWorkspacePages pages;
  pages.browseEditor = customerBrowseEditorPage();
  tester.pumpWidget(kit::KuvoApp({.home = CustomerWorkspace({.server = &controller->client(),
                                                             .controller = controller.get(),
                                                             .pages = std::move(pages),
                                                             .openUrl = [](std::string) -> awaitable<bool> { co_return false; },
                                                             .executor = tester.loop().executor(),
                                                             .clock = &tester.clock()}),
                                  .theme = views::TarvikTheme::dark(),
                                  .darkTheme = views::TarvikTheme::dark(),
                                  .themeMode = CoreThemeMode::dark}));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::byType<CustomerBrowseEditor>()));
  EXPECT_TRUE(tester.exists(find::text("둘러보기 / 예시 · 피부과 예약")));
  const auto golden = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/browse_in_shell_dark.png");
  EXPECT_TRUE(golden.matches) << golden.message;

  tester.tap(byKey("browse.example.2"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("둘러보기 / 예시 · 매장 예약 · 쿠폰")));
  tester.tap(byKey("browse.example.0"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("둘러보기 / 예시 · 피부과 예약")));

  tester.tap(byKey("browse.sign-up"));
  tester.runAsync([&] { return !controller->browsing() && controller->loginState() == CustomerLoginState::idle; });
  tester.pumpAndSettle();
  EXPECT_FALSE(controller->browsing());
  EXPECT_TRUE(tester.exists(find::byType<CustomerLogin>()));
  EXPECT_FALSE(tester.exists(find::byType<CustomerBrowseEditor>()));
}

}  // namespace customer_guest_pages_test
}  // namespace tarvik
