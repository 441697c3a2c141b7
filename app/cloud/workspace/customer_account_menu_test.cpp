#include "app/cloud/workspace/customer_account_menu.hpp"

#include "app/cloud/workspace/customer_workspace_test_support.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik {
namespace customer_account_menu_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

TEST(CustomerBreadcrumb, FirstMatchingRuleWins) {
  const CustomerPublishingLocation here{.projectId = "p1", .page = CustomerPublishingPage::domain};
  const CustomerPublishingLocation store{.projectId = "p1", .page = CustomerPublishingPage::review};
  const CustomerPublishingLocation elsewhere{.projectId = "p2", .page = CustomerPublishingPage::domain};
  const struct {
    CustomerBreadcrumbInput input;
    const char* label;
  } cases[] = {
      {{.browsing = true, .page = CustomerPage::fullstack, .exampleName = "카페"}, "둘러보기 / 예시 · 카페"},
      {{.page = CustomerPage::home, .showsStart = true, .newAppDraft = true}, "새 앱"},
      {{.page = CustomerPage::home, .showsStart = true}, "홈"},
      {{.page = CustomerPage::fullstack, .remoteTitle = "주문 서버"}, "내 앱 / 주문 서버"},
      {{.page = CustomerPage::share, .publishing = &here, .currentProjectId = "p1"}, "공유 · 출시 / 내 도메인"},
      {{.page = CustomerPage::share, .publishing = &store, .currentProjectId = "p1"}, "공유 · 출시 / 스토어"},
      {{.page = CustomerPage::share, .publishing = &elsewhere, .currentProjectId = "p1"}, "공유 · 출시"},
      {{.page = CustomerPage::share}, "공유 · 출시"},
      {{.page = CustomerPage::apps}, "내 앱"},
      {{.page = CustomerPage::editor}, "내 앱"},
      {{.page = CustomerPage::knowledge}, "지식"},
      {{.page = CustomerPage::settings}, "설정"},
      {{.page = CustomerPage::feedback}, "버그 · 개선 제안"},
  };
  for (const auto& c : cases) EXPECT_EQ(customerBreadcrumbLabel(c.input), c.label) << c.label;
}

TEST(CustomerWorkspaceName, BlankBusinessNameFallsBackToTheDisplayName) {
  CustomerAccount account;
  account.displayName = "김민아";
  account.businessName = "  ";
  EXPECT_EQ(customerWorkspaceName(&account, false), "김민아");
  account.businessName = "민아네 카페";
  EXPECT_EQ(customerWorkspaceName(&account, false), "민아네 카페");
  EXPECT_EQ(customerWorkspaceName(&account, true), "예시 앱");
  EXPECT_EQ(customerWorkspaceName(nullptr, false), "");
}

class AccountMenu : public ::testing::Test {
 protected:
  void signIn() {
    CustomerSnapshot snapshot;
    snapshot.account.email = "mina@example.com";
    snapshot.account.displayName = "김민아";
    snapshot.account.businessName = "민아네 카페";
    controller->setSnapshot(std::move(snapshot));
  }
  void show(bool withInvitations) {
    CustomerAccountMenu::Props props{.controller = controller.get(),
                                     .onNavigate = [this](CustomerPage) { events.push_back("settings"); },
                                     .onHelp = [this] { events.push_back("help"); },
                                     .onSignOut = [this] { events.push_back("sign-out"); },
                                     .onUpdates = [this] { events.push_back("updates"); }};
    if (withInvitations) props.onInvitations = [this] { events.push_back("invitations"); };
    tester.pumpWidget(views::look_test::lookPage(CustomerAccountMenu(std::move(props)), 1.0, kWindow));
    tester.pump();
  }

  static constexpr Size kWindow{330, 330};
  WidgetTester tester{kWindow};
  testing::OfflineCustomerController controller{tester.loop(), tester.clock()};
  std::vector<std::string> events;
};

TEST_F(AccountMenu, EntriesInOrderAndInvitationsOnlyWhenOffered) {
  show(true);
  EXPECT_FALSE(tester.exists(find::text("계정 설정")));  // no account yet
  signIn();
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("민아네 카페 김민아")));
  for (const char* label : {"계정 설정", "도움말", "받은 초대", "업데이트 확인", "로그아웃"}) tester.tap(find::text(label));
  EXPECT_EQ(events, (std::vector<std::string>{"settings", "help", "invitations", "updates", "sign-out"}));
  const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/customer_account_menu_dark.png");
  EXPECT_TRUE(result.matches) << result.message;

  show(false);
  EXPECT_FALSE(tester.exists(find::byKey(engine::ValueKey(std::string("customer.account-menu.invitations")))));
  EXPECT_TRUE(tester.exists(find::byKey(engine::ValueKey(std::string("customer.account-menu.updates")))));
}

TEST(CustomerHelp, FeedbackAndClose) {
  const Size window{640, 420};
  WidgetTester tester(window);
  std::vector<std::string> events;
  tester.pumpWidget(views::look_test::lookRoot(CustomerHelp({.onFeedback = [&] { events.push_back("feedback"); },
                                                             .onClose = [&] { events.push_back("close"); }}),
                                               1.0, window));
  tester.pump();
  tester.tap(find::byKey(engine::ValueKey(std::string("customer.help.feedback"))));
  tester.tap(find::text("닫기"));
  EXPECT_EQ(events, (std::vector<std::string>{"feedback", "close"}));
  const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/customer_help_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

}  // namespace customer_account_menu_test
}  // namespace tarvik
