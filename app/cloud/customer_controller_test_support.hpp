#pragma once

// The session controller's test fixture: devcloud on loopback, the fake clock, and clients
// whose restores are counted.

#include "app/cloud/cloud_test_support.hpp"
#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_errors.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::testing {

/// A client whose restores are counted, and can be made to fail with an HTTP status.
class CountingService final : public CustomerServerService {
 public:
  using CustomerServerService::CustomerServerService;

  awaitable<std::optional<CustomerSnapshot>> restore() override {
    ++started;
    struct Finished {
      int& count;
      ~Finished() { ++count; }
    } finishedOnExit{finished};
    if (refuseWith) throw CustomerApiException(*refuseWith);
    co_return co_await CustomerServerService::restore();
  }

  /// Change the replies of `deleteProject` and `startFromBase` before the controller sees them.
  awaitable<CustomerSnapshot> deleteProject(std::string projectId, std::string confirmationName) override {
    auto reply = co_await CustomerServerService::deleteProject(std::move(projectId), std::move(confirmationName));
    if (alterReply) alterReply(reply);
    co_return reply;
  }
  awaitable<CustomerSnapshot> startFromBase() override {
    auto reply = co_await CustomerServerService::startFromBase();
    if (alterReply) alterReply(reply);
    co_return reply;
  }

  int started = 0;
  int finished = 0;
  std::optional<int> refuseWith;
  std::function<void(CustomerSnapshot&)> alterReply;
};

class Controller : public CloudFixture {
 public:
  void TearDown() override {
    for (auto& controller : controllers) {
      controller->dispose();
      run(controller->closed());
    }
    controllers.clear();
    CloudFixture::TearDown();
  }

  CountingService& countingClient(std::optional<std::string> apiBase = std::nullopt) {
    const auto base = apiBase.value_or(cloud ? cloud->apiBase() : std::string());
    CustomerServiceEnvironment environment;
    environment.executor = loop.executor();
    environment.clock = &clock;
    environment.loginPort = 0;
    auto client = std::make_unique<CountingService>(
        std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(vault, base), base,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::offline), nullptr,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::session),
        cloud ? std::optional<std::string>(cloud->webOrigin()) : std::nullopt);
    auto& held = *client;
    clients.push_back(std::move(client));
    return held;
  }

  CustomerController& controllerFor(CustomerServerService& client) {
    controllers.push_back(std::make_unique<CustomerController>(client, loop.executor(), clock));
    return *controllers.back();
  }

  /// Leaves a stored session of `email` in the vault, signed in by another client.
  void storeSession(const std::string& email) {
    auto& other = newClient();
    run(other.beginLogin(LoginProvider::email, email));
    ASSERT_TRUE(run(other.completeLoginFromLink(lastMail().appLink)));
    disposeClient(other);
  }

  /// Signs `email` in through the controller: restore, e-mail sign-in, the mailed link.
  void signIn(CustomerController& controller, const std::string& email) {
    run(controller.restoreSession());
    run(controller.login(LoginProvider::email, email));
    run(controller.receiveLoginLink(lastMail().appLink));
    ASSERT_EQ(controller.loginState(), CustomerLoginState::signedIn);
  }

  /// Moves fake time on a second at a time, letting devcloud answer between steps, until
  /// `done` or `maxSeconds`.
  bool drive(const std::function<bool()>& done, int maxSeconds = 120) {
    for (int second = 0; second <= maxSeconds; ++second) {
      runFor(std::chrono::milliseconds(15));
      if (done()) return true;
      clock.advance(std::chrono::seconds(1));
    }
    return done();
  }

  /// Starts an app from the base app and returns its id.
  std::string startApp(CustomerController& controller) {
    run(controller.startFromBase());
    EXPECT_TRUE(controller.createdProjectId());
    return controller.createdProjectId().value_or("");
  }

  static std::string strangerLink() {
    return "tarvik://desktop/auth/email#token=" + std::string(43, 'A') + "&state=" + std::string(43, 'B');
  }

  std::vector<std::unique_ptr<CustomerController>> controllers;
};

}  // namespace tarvik::testing
