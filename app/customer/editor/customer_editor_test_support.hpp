#pragma once

// A customer signed in to devcloud on loopback, on the headless tester's loop and fake
// clock, with the scripted builder running the builds: the fixture of the editors' tests.

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_devcloud_test_support.hpp"
#include "app/customer/editor/customer_editor_composer.hpp"
#include "app/views/tarvik_icons.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace tarvik::editor_test {

namespace find = engine::find;

inline engine::Finder byKey(const std::string& name) { return find::byKey(engine::ValueKey(name)); }

class EditorDevcloudTest : public testing::CustomerDevcloudTest {
 protected:
  explicit EditorDevcloudTest(engine::Size window = {1280, 800}) : CustomerDevcloudTest(window) {}

  /// Starts devcloud and signs the owner in through the client; `withApp` makes the first
  /// app from the base app before the session controller reads the workspace.
  void startSignedIn(bool withApp) {
    using namespace std::chrono_literals;
    ::setenv("TZ", "KST-9", 1);
    ::tzset();
    views::registerTarvikIcons();
    startDevcloud("tarvik-customer-editor", {.runningFor = 2s});
    client = makeClient();
    ASSERT_TRUE(signInByEmail(*client, "owner@example.com"));
    if (withApp) run(client->startFromBase());
    controller = restoredController(*client);
    ASSERT_TRUE(controller->snapshot());
  }

  void TearDown() override {
    using namespace std::chrono_literals;
    tester.pumpWidget(engine::SizedBox({}));
    tester.pumpAndSettle();
    // A stopped build's poll may still sleep: let it see the end.
    for (int i = 0; i < 5; ++i) {
      tester.clock().advance(1s);
      tester.runAsync([] { return false; }, 40ms);
    }
    closeController(controller);
    stopDevcloud();
  }

  /// Runs real I/O and moves fake time on a second at a time until `done`.
  bool until(const std::function<bool()>& done, int seconds = 40) { return passTimeUntil(done, seconds); }

  bool shows(const std::string& text) { return tester.exists(find::text(text)); }
  bool showsKey(const std::string& key) { return tester.exists(byKey(key)); }

  const CustomerEditorComposer& composer() {
    return tester.widget<CustomerEditorComposer>(find::byType<CustomerEditorComposer>());
  }
  std::string composerText() { return composer().props.controller->text(); }

  void type(const std::string& text) {
    // The composer's own typing and input-method handling have their tests; here the text
    // arrives as typing leaves it, in the composer's controller.
    composer().props.controller->setText(text);
    tester.pumpAndSettle();
  }

  void send() {
    tester.tap(byKey(std::string(CustomerEditorComposer::kSendKey)));
    tester.pump();
  }

  bool idle() { return !controller->busy() && !controller->building(); }

  std::size_t startedWith(const std::string& instruction) {
    std::size_t n = 0;
    for (const auto& r : builder->started()) n += r.instruction == instruction ? 1 : 0;
    return n;
  }

  std::unique_ptr<CustomerServerService> client;
  std::unique_ptr<CustomerController> controller;
};

}  // namespace tarvik::editor_test
