#pragma once

// devcloud on loopback for the apps folder's tests: on the tester's loop and fake clock,
// with its builds run by a scripted builder, and signed-in controllers over it.

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/workspace/customer_devcloud_test_support.hpp"
#include "app/views/tarvik_icons.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace tarvik::testing {

class AppsOverDevcloud : public CustomerDevcloudTest {
 protected:
  AppsOverDevcloud() : CustomerDevcloudTest({1100, 760}) {}

  void SetUp() override {
    using namespace std::chrono_literals;
    views::registerTarvikIcons();
    startDevcloud("tarvik-apps-test", {.runningFor = 600s});
  }

  void TearDown() override {
    tester.pumpWidget(engine::SizedBox({}));
    closeController(controller);
    stopDevcloud();
  }

  /// A signed-in controller with `apps` apps made from the base app.
  void signIn(int apps) {
    ASSERT_TRUE(signInByEmail(newClient(), "owner@example.com"));
    controller = restoredController(newClient());
    ASSERT_TRUE(controller->snapshot());
    for (int i = 0; i < apps; ++i) run(controller->startFromBase());
    ASSERT_EQ(controller->snapshot()->projects.size(), static_cast<std::size_t>(apps));
  }

  /// Runs real I/O and moves fake time on a second at a time until `done`.
  bool until(const std::function<bool()>& done, int seconds = 20) { return passTimeUntil(done, seconds); }

  engine::ReducedMotion::Scope motion{true};
  std::unique_ptr<CustomerController> controller;
};

}  // namespace tarvik::testing
