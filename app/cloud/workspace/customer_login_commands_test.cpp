#include "app/cloud/workspace/customer_login_commands.hpp"

#include "app/cloud/workspace/customer_login_view.hpp"

#include "app/cloud/customer_controller_test_support.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik::testing {
namespace {

/// The session controller against devcloud, with a URL opener that records what it was
/// given and answers as told.
class LoginCommands : public Controller {
 protected:
  CustomerLoginCommands& commandsFor(CustomerController& controller) {
    commands = std::make_unique<CustomerLoginCommands>(
        controller,
        [this](std::string uri) -> awaitable<bool> {
          opened.push_back(uri);
          if (openerThrows) throw std::runtime_error("no opener");
          co_return answer;
        },
        loop.executor());
    return *commands;
  }
  void TearDown() override {
    if (commands) run(commands->drain());
    commands.reset();
    Controller::TearDown();
  }

  std::vector<std::string> opened;
  bool answer = true;
  bool openerThrows = false;
  std::unique_ptr<CustomerLoginCommands> commands;
};

TEST_F(LoginCommands, AProviderPageThatCannotOpenLeavesTheRetryMessage) {
  for (const bool throws : {false, true}) {
    auto& controller = controllerFor(newClient());
    run(controller.restoreSession());
    auto& login = commandsFor(controller);
    answer = false;
    openerThrows = throws;
    int notified = 0;
    auto listening = controller.addListener([&] { ++notified; });
    login.login(LoginProvider::github, "ignored@example.com");
    run(login.drain());
    ASSERT_EQ(controller.loginState(), CustomerLoginState::browser);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.back(), *controller.challenge()->providerPage);
    EXPECT_EQ(controller.message(), std::string(CustomerLoginCommands::kOpenFailed)) << throws;
    EXPECT_GT(notified, 0);

    // "브라우저 다시 열기" tries the same page again; a page that opens leaves no new message.
    answer = true;
    openerThrows = false;
    controller.setMessage(std::nullopt);
    login.openUrl(opened.back());
    run(login.drain());
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(controller.message(), std::nullopt);
    run(controller.cancelLogin());
    opened.clear();
  }
}

TEST_F(LoginCommands, AnEmailSignInOpensNothingAndACommandAfterTheScreenWentIsDropped) {
  auto& controller = controllerFor(newClient());
  run(controller.restoreSession());
  auto& login = commandsFor(controller);
  login.login(LoginProvider::email, "mina@example.com");
  run(login.drain());
  EXPECT_EQ(controller.loginState(), CustomerLoginState::emailSent);
  EXPECT_EQ(controller.email(), "mina@example.com");
  EXPECT_TRUE(opened.empty());
  // The screen's resend countdown follows the controller's clock.
  clock.advance(std::chrono::seconds(53));
  EXPECT_EQ(CustomerLoginModel::of(controller).resendLabel(), "링크 다시 보내기 · 0:07");
  clock.advance(std::chrono::seconds(7));
  EXPECT_EQ(CustomerLoginModel::of(controller).resendLabel(), "링크 다시 보내기");

  answer = false;
  login.openUrl("mailto:");
  commands.reset();  // the screen goes before the opener answers
  runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(controller.message(), std::nullopt);
}

}  // namespace
}  // namespace tarvik::testing
