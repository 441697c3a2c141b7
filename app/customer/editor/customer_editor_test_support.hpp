#pragma once

// A customer signed in to devcloud on loopback, on the headless tester's loop and fake
// clock, with the scripted builder running the builds: the fixture of the editors' tests.

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "app/customer/editor/customer_editor_composer.hpp"
#include "app/views/tarvik_icons.hpp"
#include "devcloud/builder.hpp"
#include "devcloud/devcloud_server.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarvik::editor_test {

namespace find = engine::find;

inline engine::Finder byKey(const std::string& name) { return find::byKey(engine::ValueKey(name)); }

class EditorDevcloudTest : public ::testing::Test {
 protected:
  explicit EditorDevcloudTest(engine::Size window = {1280, 800}) : tester(window) {}

  /// Starts devcloud and signs the owner in through the client; `withApp` makes the first
  /// app from the base app before the session controller reads the workspace.
  void startSignedIn(bool withApp) {
    using namespace std::chrono_literals;
    ::setenv("TZ", "KST-9", 1);
    ::tzset();
    views::registerTarvikIcons();
    directory = std::filesystem::temp_directory_path() /
                ("tarvik-customer-editor-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    builder = std::make_shared<devcloud::ScriptedBuilder>([this] { return tester.clock().wallNow(); });
    builder->setDefaultScript({.runningFor = 2s});
    devcloud::DevCloudOptions options;
    options.apiPort = 0;
    options.webPort = 0;
    options.databasePath = (directory / "devcloud.sqlite").string();
    options.outboxDirectory = (directory / "outbox").string();
    options.now = [this] { return tester.clock().wallNow(); };
    options.builder = builder;
    cloud = std::make_unique<devcloud::DevCloudServer>(tester.loop().executor(), options);
    cloud->start();

    const std::string base = cloud->apiBase();
    CustomerServiceEnvironment environment;
    environment.executor = tester.loop().executor();
    environment.clock = &tester.clock();
    environment.loginPort = 0;
    client = std::make_unique<CustomerServerService>(
        std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(vault, base), base,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::offline), nullptr,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::session),
        std::optional<std::string>(cloud->webOrigin()));
    run(client->beginLogin(LoginProvider::email, "owner@example.com"));
    ASSERT_TRUE(run(client->completeLoginFromLink(lastLink())));
    if (withApp) run(client->startFromBase());
    controller = std::make_unique<CustomerController>(*client, tester.loop().executor(), tester.clock());
    run(controller->restoreSession());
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
    if (controller) {
      controller->dispose();
      run(controller->closed());
      controller.reset();
    }
    if (cloud) {
      cloud->close();
      run(cloud->drained());
    }
    std::filesystem::remove_all(directory);
  }

  template <class T>
  T run(awaitable<T> task) {
    return tester.loop().runUntilComplete(std::move(task));
  }

  std::string lastLink() {
    std::filesystem::path newest;
    for (const auto& entry : std::filesystem::directory_iterator(directory / "outbox")) {
      if (newest.empty() || entry.path().filename() > newest.filename()) newest = entry.path();
    }
    std::ifstream in(newest);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::regex link("tarvik://desktop/auth/email#token=[A-Za-z0-9_-]{43}&state=[A-Za-z0-9_-]{43}");
    std::smatch match;
    return std::regex_search(text, match, link) ? match[0].str() : std::string();
  }

  /// Runs real I/O and moves fake time on a second at a time until `done`.
  bool until(const std::function<bool()>& done, int seconds = 40) {
    using namespace std::chrono_literals;
    for (int i = 0; i <= seconds; ++i) {
      tester.runAsync(done, 150ms);
      if (done()) {
        tester.runAsync([] { return false; }, 30ms);
        tester.pumpAndSettle();
        return done();
      }
      tester.clock().advance(1s);
      tester.pump();
    }
    return false;
  }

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

  engine::WidgetTester tester;
  std::filesystem::path directory;
  std::shared_ptr<devcloud::ScriptedBuilder> builder;
  std::unique_ptr<devcloud::DevCloudServer> cloud;
  InMemoryCredentialVault vault;
  std::unique_ptr<CustomerServerService> client;
  std::unique_ptr<CustomerController> controller;
};

}  // namespace tarvik::editor_test
