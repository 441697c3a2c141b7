#include "app/cloud/workspace/customer_account_dialog.hpp"

#include "app/cloud/workspace/customer_workspace_test_support.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik {
namespace customer_account_dialog_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

constexpr Size kWindow{720, 520};
const std::string kUnreachable = "서비스에 연결하지 못했어요. 인터넷 연결을 확인하고 다시 시도해 주세요.";

engine::Key keyOf(std::string_view name) { return engine::ValueKey(std::string(name)); }

TEST(CustomerAccountDialog, DeletionNeedsTheExactAddress) {
  const std::optional<std::string> account = "Mina@Example.com";
  const struct {
    const char* typed;
    bool confirms;
  } cases[] = {{"Mina@Example.com", true},  {"  Mina@Example.com\t", true}, {"mina@example.com", false},
               {"Mina@Example.co", false},  {"Mina @Example.com", false},   {"", false}};
  for (const auto& c : cases) EXPECT_EQ(CustomerAccountDialog::confirms(c.typed, account), c.confirms) << c.typed;
  EXPECT_FALSE(CustomerAccountDialog::confirms("", std::nullopt));
  EXPECT_FALSE(CustomerAccountDialog::confirms("", std::string()));
}

/// The dialog over the product theme, with a sign-out whose answer the test gives.
class AccountDialog : public ::testing::Test {
 protected:
  void show(bool deleting) {
    tester.pumpWidget(views::look_test::lookRoot(
        CustomerAccountDialog({.deleting = deleting,
                               .accountEmail = "mina@example.com",
                               .signOut = [this](std::optional<std::string> email) -> awaitable<bool> {
                                 requests.push_back(email);
                                 const auto answer = pending;
                                 co_return co_await answer.get();
                               },
                               .failureMessage = [this] { return message; },
                               .onClose = [this] { ++closed; },
                               .executor = tester.loop().executor()}),
        1.0, kWindow));
    tester.pump();
  }
  const views::TarvikButton::Props& button(std::string_view key) const {
    return tester.widget<views::TarvikButton>(find::byKey(keyOf(key))).props;
  }
  bool enabled(std::string_view key) const { return static_cast<bool>(button(key).onPressed); }
  void settle() {
    for (int i = 0; i < 5; ++i) tester.pump(std::chrono::milliseconds(16));
  }
  void expectGolden(const std::string& name) {
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  }

  WidgetTester tester{kWindow};
  platform::SharedResult<bool> pending;
  std::vector<std::optional<std::string>> requests;
  std::optional<std::string> message;
  int closed = 0;
};

TEST_F(AccountDialog, DeletionLocksWhileWorkingAndShowsTheFailure) {
  show(true);
  EXPECT_TRUE(tester.exists(find::text("계정을 삭제할까요?")));
  EXPECT_FALSE(enabled("customer.account.confirm"));
  tester.enterText(find::byKey(keyOf("customer.account.confirmation")), "Mina@example.com");
  tester.pump();
  EXPECT_FALSE(enabled("customer.account.confirm"));
  tester.enterText(find::byKey(keyOf("customer.account.confirmation")), " mina@example.com ");
  tester.pump();
  ASSERT_TRUE(enabled("customer.account.confirm"));
  expectGolden("customer_account_delete");

  tester.tap(find::byKey(keyOf("customer.account.confirm")));
  settle();
  EXPECT_EQ(requests, std::vector<std::optional<std::string>>{std::string("mina@example.com")});
  EXPECT_EQ(button("customer.account.confirm").label, "처리 중…");
  EXPECT_FALSE(enabled("customer.account.confirm"));
  EXPECT_FALSE(enabled("customer.account.cancel"));
  EXPECT_FALSE(tester.widget<kit::TextField>(find::byKey(keyOf("customer.account.confirmation"))).props.enabled);

  message = kUnreachable;
  pending.set(false);
  settle();
  EXPECT_TRUE(tester.exists(find::text(kUnreachable)));
  EXPECT_EQ(button("customer.account.confirm").label, "계정 삭제");
  EXPECT_TRUE(enabled("customer.account.confirm"));
  EXPECT_TRUE(enabled("customer.account.cancel"));
  EXPECT_EQ(closed, 0);
  expectGolden("customer_account_delete_failed");

}

TEST_F(AccountDialog, SignOutSendsNoAddressRetriesAndClosesWhenDone) {
  show(false);
  EXPECT_TRUE(tester.exists(find::text("로그아웃할까요?")));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("customer.account.confirmation"))));
  expectGolden("customer_account_sign_out");
  tester.tap(find::byKey(keyOf("customer.account.cancel")));
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(requests.empty());

  tester.tap(find::byKey(keyOf("customer.account.confirm")));
  settle();
  message = kUnreachable;
  pending.set(false);
  settle();
  EXPECT_TRUE(tester.exists(find::text(kUnreachable)));
  EXPECT_EQ(closed, 1);

  pending = {};
  tester.tap(find::byKey(keyOf("customer.account.confirm")));
  settle();
  EXPECT_FALSE(tester.exists(find::text(kUnreachable)));
  pending.set(true);
  settle();
  EXPECT_EQ(requests, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
  EXPECT_EQ(closed, 2);
}

TEST(CustomerAccountDialogRoute, ATapBesideTheDialogNeverClosesIt) {
  WidgetTester tester(kWindow);
  testing::OfflineCustomerController controller(tester.loop(), tester.clock());
  const engine::Key anchor = keyOf("page");
  tester.pumpWidget(kit::KuvoApp({.home = engine::SizedBox::expand(engine::SizedBox({.key = anchor})),
                                  .theme = views::TarvikTheme::dark(),
                                  .darkTheme = views::TarvikTheme::dark(),
                                  .themeMode = CoreThemeMode::dark}));
  tester.pumpAndSettle();
  bool closed = false;
  auto show = [&]() -> awaitable<void> {
    co_await showCustomerAccountDialog(tester.element(find::byKey(anchor)), *controller, false);
    closed = true;
  };
  platform::spawn(tester.loop().executor(), show(), "tarvik.test.account_dialog");
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("로그아웃할까요?")));
  tester.tapAt({6, 6});
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("로그아웃할까요?")));
  EXPECT_FALSE(closed);

  tester.tap(find::byKey(keyOf("customer.account.cancel")));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::text("로그아웃할까요?")));
  EXPECT_TRUE(closed);
}

}  // namespace customer_account_dialog_test
}  // namespace tarvik
