#pragma once

// A customer signed in to devcloud on loopback, on the headless tester's loop and fake
// clock: the client, its session controller, and devcloud's own tables for checks.

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_devcloud_test_support.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "devcloud/devcloud_server.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace tarvik::account_test {

namespace find = engine::find;

inline engine::Key keyOf(const std::string& name) { return engine::ValueKey(name); }

class OverDevcloud : public testing::CustomerDevcloudTest {
 protected:
  explicit OverDevcloud(engine::Size window = {1000, 720}) : CustomerDevcloudTest(window) {}

  void SetUp() override {
    views::registerTarvikIcons();
    startDevcloud("tarvik-account");
  }

  void TearDown() override {
    tester.pumpWidget(engine::SizedBox({}));
    tester.pump();
    closeController(controller);
    if (client) run(client->dispose());
    stopDevcloud();
  }

  /// Signs `email` in (an administrator when `admin`) and restores its session in a controller.
  void signIn(const std::string& email, bool admin = false) {
    if (admin) cloud->ensureAdmin(email);
    client = makeClient();
    ASSERT_TRUE(signInByEmail(*client, email));
    controller = restoredController(*client);
  }

  /// Runs the loop until `done` holds, then draws.
  bool until(const std::function<bool()>& done) {
    const bool reached = tester.runAsync(done);
    tester.pumpAndSettle();
    return reached;
  }

  void expectGolden(const std::string& name) {
    tester.pumpAndSettle();
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  }

  std::unique_ptr<CustomerServerService> client;
  std::unique_ptr<CustomerController> controller;
};

}  // namespace tarvik::account_test
