#include "app/cloud/workspace/customer_login_view.hpp"

#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_login.hpp"
#include "app/cloud/workspace/customer_login_commands.hpp"
#include "app/cloud/workspace/customer_workspace_test_support.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "engine/editing/text_editing_value.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik {
namespace customer_login_view_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

constexpr Size kWindow{720, 860};

engine::Key keyOf(std::string_view name) { return engine::ValueKey(std::string(name)); }

struct Calls {
  std::vector<LoginProvider> logins;
  std::vector<std::string> opened;
  int cancels = 0;
  int browses = 0;
};

class LoginView : public ::testing::Test {
 protected:
  void show(const CustomerLoginModel& model) {
    tester.pumpWidget(views::look_test::lookRoot(
        CustomerLoginView({.model = model,
                           .emailController = &email,
                           .actions = {.login = [this](LoginProvider p) { calls.logins.push_back(p); },
                                       .cancelLogin = [this] { ++calls.cancels; },
                                       .browse = [this] { ++calls.browses; },
                                       .openUrl = [this](std::string url) { calls.opened.push_back(url); }}}),
        1.0, kWindow));
    tester.pump();
  }
  const views::TarvikButton::Props& button(std::string_view key) const {
    return tester.widget<views::TarvikButton>(find::byKey(keyOf(key))).props;
  }
  bool enabled(std::string_view key) const { return static_cast<bool>(button(key).onPressed); }
  void expectGolden(const std::string& name) {
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/customer_login_" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  }

  WidgetTester tester{kWindow};
  engine::TextEditingController email{"mina@example.com"};
  Calls calls;
};

const std::string kLegal(CustomerLoginView::kLegalLine);

TEST_F(LoginView, IdleStepSignsInAndBrowses) {
  show({});
  EXPECT_TRUE(tester.exists(find::text("타르빅에 로그인")));
  EXPECT_TRUE(tester.exists(find::text(kLegal)));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("login.error"))));
  EXPECT_EQ(button("login.continue").label, "이메일로 계속");
  for (const char* key : {"login.continue", "login.github", "login.google", "login.browse"}) tester.tap(find::byKey(keyOf(key)));
  EXPECT_EQ(calls.logins, (std::vector{LoginProvider::email, LoginProvider::github, LoginProvider::google}));
  EXPECT_EQ(calls.browses, 1);
  expectGolden("idle");
}

TEST_F(LoginView, CheckingDisablesEveryInput) {
  show({.loginState = CustomerLoginState::checking});
  EXPECT_EQ(button("login.continue").label, "계정 확인 중…");
  for (const char* key : {"login.continue", "login.github", "login.google", "login.browse"}) EXPECT_FALSE(enabled(key)) << key;
  EXPECT_FALSE(tester.widget<CustomerField>(find::byKey(keyOf("login.email"))).props.enabled);
  EXPECT_TRUE(tester.exists(find::text("서버에서 권한을 확인하고 있어요")));
  tester.tap(find::byKey(keyOf("login.github")));
  EXPECT_TRUE(calls.logins.empty());
  expectGolden("checking");
}

TEST_F(LoginView, AnEmailFailureMarksTheFieldAndOffersTheLinkAgain) {
  const std::string message = "이메일 주소를 확인해 주세요.";
  show({.provider = LoginProvider::email, .message = message});
  EXPECT_TRUE(tester.widget<CustomerField>(find::byKey(keyOf("login.email"))).props.invalid);
  EXPECT_TRUE(tester.exists(find::text("이메일을 확인하거나 링크를 다시 받아 주세요")));
  EXPECT_TRUE(tester.exists(find::text(message)));
  EXPECT_EQ(button("login.continue").label, "링크 다시 보내기");
  expectGolden("idle_error");

  // A link that failed is no fault of the field: the panel says so, the field stays as
  // it is, and the link can be asked for again.
  email.setText("");
  show({.provider = LoginProvider::email,
        .message = "이 컴퓨터에서 요청한 로그인 링크인지 확인하고, 만료됐다면 다시 요청해 주세요."});
  EXPECT_FALSE(tester.widget<CustomerField>(find::byKey(keyOf("login.email"))).props.invalid);
  EXPECT_FALSE(tester.exists(find::text("이메일을 확인하거나 링크를 다시 받아 주세요")));
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("login.error"))));
  EXPECT_FALSE(tester.exists(find::text("링크를 누르면 이 창이 자동으로 넘어가요")));
  EXPECT_EQ(button("login.continue").label, "링크 다시 보내기");
  expectGolden("idle_link_error");

  // A failure of a provider sign-in shows the panel but leaves the field alone.
  show({.provider = LoginProvider::google, .message = message});
  EXPECT_FALSE(tester.widget<CustomerField>(find::byKey(keyOf("login.email"))).props.invalid);
  EXPECT_EQ(button("login.continue").label, "이메일로 계속");
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("login.error"))));
}

TEST_F(LoginView, TheResendButtonCountsDownAndOpensOnlyAtZero) {
  const CustomerLoginModel mailed{.loginState = CustomerLoginState::emailSent, .email = "mina@example.com", .resendSeconds = 7};
  show(mailed);
  EXPECT_TRUE(tester.exists(find::text("메일을 확인해 주세요")));
  EXPECT_TRUE(tester.exists(find::text("mina@example.com 으로 로그인 링크를 보냈어요. 링크는 15분 동안 쓸 수 있어요.")));
  EXPECT_FALSE(tester.exists(find::text(kLegal)));
  EXPECT_EQ(button("login.resend").label, "링크 다시 보내기 · 0:07");
  EXPECT_FALSE(enabled("login.resend"));
  expectGolden("mailed");

  auto ready = mailed;
  ready.resendSeconds = 0;
  ready.message = "메일을 보내지 못했어요.";
  show(ready);
  EXPECT_EQ(button("login.resend").label, "링크 다시 보내기");
  for (const char* key : {"login.resend", "login.mail-app", "login.other-email"}) tester.tap(find::byKey(keyOf(key)));
  EXPECT_EQ(calls.logins, std::vector{LoginProvider::email});
  EXPECT_EQ(calls.opened, std::vector<std::string>{"mailto:"});
  EXPECT_EQ(calls.cancels, 1);
  expectGolden("mailed_error");

  for (const auto& [seconds, label] : {std::pair{60, "링크 다시 보내기 · 0:60"}, {10, "링크 다시 보내기 · 0:10"},
                                       {1, "링크 다시 보내기 · 0:01"}}) {
    EXPECT_EQ(CustomerLoginModel{.resendSeconds = seconds}.resendLabel(), label);
  }
}

TEST_F(LoginView, BrowserStepReopensTheProviderPage) {
  const CustomerLoginModel browser{.loginState = CustomerLoginState::browser,
                                   .provider = LoginProvider::github,
                                   .challengeUrl = "https://github.com/login/oauth/authorize?state=s"};
  show(browser);
  EXPECT_TRUE(tester.exists(find::text("브라우저에서 로그인을 마쳐 주세요")));
  EXPECT_TRUE(tester.exists(find::text("GitHub 승인 기다리는 중")));
  EXPECT_FALSE(tester.exists(find::text(kLegal)));
  expectGolden("browser");

  auto failed = browser;
  failed.message = std::string(CustomerLoginCommands::kOpenFailed);
  show(failed);
  EXPECT_TRUE(tester.exists(find::text("창을 열지 못했어요. 다시 열기를 눌러 주세요.")));
  tester.tap(find::byKey(keyOf("login.reopen")));
  tester.tap(find::byKey(keyOf("login.cancel")));
  EXPECT_EQ(calls.opened, std::vector<std::string>{"https://github.com/login/oauth/authorize?state=s"});
  EXPECT_EQ(calls.cancels, 1);
  expectGolden("browser_error");

  auto noPage = browser;
  noPage.provider = LoginProvider::google;
  noPage.challengeUrl.reset();
  show(noPage);
  EXPECT_FALSE(enabled("login.reopen"));
  EXPECT_TRUE(tester.exists(find::text("Google 승인 기다리는 중")));
}

TEST(CustomerLogin, FollowsTheControllerOnEveryNotification) {
  WidgetTester tester(kWindow);
  testing::OfflineCustomerController controller(tester.loop(), tester.clock());
  tester.pumpWidget(views::look_test::lookRoot(
      CustomerLogin({.controller = controller.get(),
                     .openUrl = [](std::string) -> awaitable<bool> { co_return false; },
                     .executor = tester.loop().executor()}),
      1.0, kWindow));
  tester.pump();
  ASSERT_EQ(controller->loginState(), CustomerLoginState::checking);  // before the stored session is read
  EXPECT_TRUE(tester.exists(find::text("계정 확인 중…")));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("login.error"))));

  controller->setMessage(std::string(CustomerLoginCommands::kOpenFailed));
  controller->emit();
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text(std::string(CustomerLoginCommands::kOpenFailed))));
}

}  // namespace customer_login_view_test
}  // namespace tarvik
