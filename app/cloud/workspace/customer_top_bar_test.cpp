#include "app/cloud/workspace/customer_top_bar.hpp"

#include "app/cloud/workspace/customer_workspace_test_support.hpp"
#include "app/views/tarvik_account_header.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "engine/overlays/overlay.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace customer_top_bar_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

engine::Key keyOf(const char* name) { return engine::ValueKey(std::string(name)); }

void pumpBar(WidgetTester& tester, CustomerController& controller, double width, CustomerBreadcrumbInput crumb = {}) {
  views::registerTarvikIcons();
  tester.pumpWidget(views::look_test::lookRoot(
      engine::Align({.alignment = engine::Alignment::topLeft(),
                     .child = engine::SizedBox(
                         {.width = width,
                          .child = CustomerTopBar({.controller = &controller,
                                                   .onToggleSidebar = [] {},
                                                   .breadcrumb = std::move(crumb),
                                                   .onSearch = [] {},
                                                   .onAccountMenu = [] {}})})}),
      1.0, {width, 64}));
  tester.pump();
}

void signIn(CustomerController& controller, std::string business, std::string display, CustomerRole role) {
  CustomerSnapshot snapshot;
  snapshot.account.email = "mina@example.com";
  snapshot.account.businessName = std::move(business);
  snapshot.account.displayName = std::move(display);
  snapshot.account.role = role;
  controller.setSnapshot(std::move(snapshot));
  controller.navigate(CustomerPage::home);
}

TEST(CustomerTopBar, ItemsDropOutAsTheBarNarrows) {
  const struct {
    double width;
    bool search, toggle, badge;
    double workspaceMax;
  } cases[] = {{1280, true, true, true, 240}, {1000, false, true, true, 240}, {650, false, false, true, 180},
               {590, false, false, false, 180}};
  for (const auto& c : cases) {
    WidgetTester tester(Size{c.width, 64});
    testing::OfflineCustomerController controller(tester.loop(), tester.clock());
    signIn(*controller, "아주 긴 이름을 가진 민아네 동네 카페와 베이커리", "김민아", CustomerRole::free);
    pumpBar(tester, *controller, c.width);
    SCOPED_TRACE(c.width);
    EXPECT_EQ(tester.exists(find::byKey(keyOf("customer.search"))), c.search);
    EXPECT_EQ(tester.exists(find::byKey(keyOf("customer.sidebar.toggle"))), c.toggle);
    EXPECT_EQ(tester.exists(find::text("홈")), c.toggle);  // the breadcrumb goes with the toggle
    EXPECT_EQ(tester.exists(find::byKey(keyOf("customer.role"))), c.badge);
    EXPECT_LE(tester.getSize(find::byKey(keyOf("customer.workspace"))).width, c.workspaceMax);
    EXPECT_TRUE(tester.exists(find::byKey(keyOf("customer.account"))));
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/customer_top_bar_" +
                                             std::to_string(static_cast<int>(c.width)) + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

TEST(CustomerTopBar, AdminBadgeAndAvatarFallbacks) {
  WidgetTester tester(Size{1280, 64});
  testing::OfflineCustomerController controller(tester.loop(), tester.clock());
  signIn(*controller, " ", "  ", CustomerRole::admin);
  pumpBar(tester, *controller, 1280);
  EXPECT_TRUE(tester.exists(find::text("Admin")));
  EXPECT_TRUE(tester.exists(find::text(views::TarvikAccountHeader::avatarLetter(""))));
  signIn(*controller, " ", "김민아", CustomerRole::pro);
  pumpBar(tester, *controller, 1280);
  EXPECT_TRUE(tester.exists(find::text("고객")));
  EXPECT_TRUE(tester.exists(find::text("김")));
}

TEST(CustomerTopBar, PublishingBackOnlyForTheCurrentProject) {
  WidgetTester tester(Size{1280, 64});
  testing::OfflineCustomerController controller(tester.loop(), tester.clock());
  signIn(*controller, "민아네 카페", "김민아", CustomerRole::free);
  controller->navigate(CustomerPage::share);
  int back = 0;
  const CustomerPublishingLocation location{.projectId = "p1", .page = CustomerPublishingPage::domain, .back = [&] { ++back; }};
  pumpBar(tester, *controller, 1280, {.publishing = &location, .currentProjectId = "p1"});
  tester.tap(find::byKey(keyOf("customer.publishing.back")));
  EXPECT_EQ(back, 1);
  pumpBar(tester, *controller, 1280, {.publishing = &location, .currentProjectId = "p2"});
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("customer.publishing.back"))));
  EXPECT_TRUE(tester.exists(find::text("공유 · 출시")));
}

TEST(CustomerTopBar, ThePublishingBackButtonSaysWhereItLeads) {
  views::registerTarvikIcons();
  WidgetTester tester(Size{1280, 120});
  testing::OfflineCustomerController controller(tester.loop(), tester.clock());
  signIn(*controller, "민아네 카페", "김민아", CustomerRole::free);
  controller->navigate(CustomerPage::share);
  const CustomerPublishingLocation location{.projectId = "p1", .page = CustomerPublishingPage::domain, .back = [] {}};
  CustomerController* c = &*controller;
  auto entry = std::make_shared<engine::OverlayEntry>([c, &location](engine::BuildContext&) -> engine::WidgetRef {
    return engine::Align({.alignment = engine::Alignment::topLeft(),
                          .child = engine::SizedBox(
                              {.width = 1280,
                               .child = CustomerTopBar({.controller = c,
                                                        .breadcrumb = {.publishing = &location, .currentProjectId = "p1"}})})});
  });
  tester.pumpWidget(views::look_test::lookRoot(engine::Overlay({.initialEntries = {entry}}), 1.0, {1280, 120}));
  tester.pump();
  const auto button = tester.getRect(find::byKey(keyOf("customer.publishing.back")));
  tester.hover(button.center());
  tester.pump(std::chrono::milliseconds(400));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("공유 · 출시로 돌아가기")));
  // The bar is at the window's top, so the bubble opens below the button.
  EXPECT_GT(tester.getRect(find::text("공유 · 출시로 돌아가기")).top, button.bottom);
  const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/customer_top_bar_back_tooltip_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

}  // namespace customer_top_bar_test
}  // namespace tarvik
