#pragma once

// A customer signed in to devcloud on loopback, on the headless tester's loop and fake
// clock: the client, its session controller, and devcloud's own tables for checks.

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "devcloud/devcloud_server.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <unistd.h>

namespace tarvik::account_test {

namespace find = engine::find;

inline engine::Key keyOf(const std::string& name) { return engine::ValueKey(name); }

class OverDevcloud : public ::testing::Test {
 protected:
  explicit OverDevcloud(engine::Size window = {1000, 720}) : tester(window) {}

  void SetUp() override {
    views::registerTarvikIcons();
    directory = std::filesystem::temp_directory_path() /
                ("tarvik-account-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    devcloud::DevCloudOptions options;
    options.apiPort = 0;
    options.webPort = 0;
    options.databasePath = (directory / "devcloud.sqlite").string();
    options.outboxDirectory = (directory / "outbox").string();
    options.now = [this] { return tester.clock().wallNow(); };
    cloud = std::make_unique<devcloud::DevCloudServer>(tester.loop().executor(), options);
    cloud->start();
  }

  void TearDown() override {
    tester.pumpWidget(engine::SizedBox({}));
    tester.pump();
    if (controller) {
      controller->dispose();
      run(controller->closed());
      controller.reset();
    }
    if (client) run(client->dispose());
    cloud->close();
    run(cloud->drained());
    std::filesystem::remove_all(directory);
  }

  template <class T>
  T run(awaitable<T> task) {
    return tester.loop().runUntilComplete(std::move(task));
  }

  /// Signs `email` in (an administrator when `admin`) and restores its session in a controller.
  void signIn(const std::string& email, bool admin = false) {
    if (admin) cloud->ensureAdmin(email);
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
    run(client->beginLogin(LoginProvider::email, email));
    ASSERT_TRUE(run(client->completeLoginFromLink(lastLink())));
    controller = std::make_unique<CustomerController>(*client, tester.loop().executor(), tester.clock());
    run(controller->restoreSession());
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

  engine::WidgetTester tester;
  std::filesystem::path directory;
  std::unique_ptr<devcloud::DevCloudServer> cloud;
  InMemoryCredentialVault vault;
  std::unique_ptr<CustomerServerService> client;
  std::unique_ptr<CustomerController> controller;
};

}  // namespace tarvik::account_test
