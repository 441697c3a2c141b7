#pragma once

// devcloud on loopback for the apps folder's tests: on the tester's loop and fake clock,
// with its builds run by a scripted builder, and signed-in controllers over it.

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "app/views/tarvik_icons.hpp"
#include "devcloud/builder.hpp"
#include "devcloud/devcloud_server.hpp"

#include "engine/animation/reduced_motion.hpp"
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

namespace tarvik::testing {

class AppsOverDevcloud : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace std::chrono_literals;
    views::registerTarvikIcons();
    directory = std::filesystem::temp_directory_path() /
                ("tarvik-apps-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    builder = std::make_shared<devcloud::ScriptedBuilder>([this] { return tester.clock().wallNow(); });
    builder->setDefaultScript({.runningFor = 600s});
    devcloud::DevCloudOptions options;
    options.apiPort = 0;
    options.webPort = 0;
    options.databasePath = (directory / "devcloud.sqlite").string();
    options.outboxDirectory = (directory / "outbox").string();
    options.now = [this] { return tester.clock().wallNow(); };
    options.builder = builder;
    cloud = std::make_unique<devcloud::DevCloudServer>(tester.loop().executor(), options);
    cloud->start();
  }

  void TearDown() override {
    tester.pumpWidget(engine::SizedBox({}));
    if (controller) {
      controller->dispose();
      run(controller->closed());
      controller.reset();
    }
    for (auto& client : clients) run(client->dispose());
    cloud->close();
    run(cloud->drained());
    std::filesystem::remove_all(directory);
  }

  template <class T>
  T run(awaitable<T> task) {
    return tester.loop().runUntilComplete(std::move(task));
  }

  CustomerServerService& newClient() {
    const std::string base = cloud->apiBase();
    CustomerServiceEnvironment environment;
    environment.executor = tester.loop().executor();
    environment.clock = &tester.clock();
    environment.loginPort = 0;
    clients.push_back(std::make_unique<CustomerServerService>(
        std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(vault, base), base,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::offline), nullptr,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::session),
        std::optional<std::string>(cloud->webOrigin())));
    return *clients.back();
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

  /// A signed-in controller with `apps` apps made from the base app.
  void signIn(int apps) {
    auto& other = newClient();
    run(other.beginLogin(LoginProvider::email, "owner@example.com"));
    ASSERT_TRUE(run(other.completeLoginFromLink(lastLink())));
    controller = std::make_unique<CustomerController>(newClient(), tester.loop().executor(), tester.clock());
    run(controller->restoreSession());
    ASSERT_TRUE(controller->snapshot());
    for (int i = 0; i < apps; ++i) run(controller->startFromBase());
    ASSERT_EQ(controller->snapshot()->projects.size(), static_cast<std::size_t>(apps));
  }

  /// Runs real I/O and moves fake time on a second at a time until `done`.
  bool until(const std::function<bool()>& done, int seconds = 20) {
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

  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester tester{engine::Size{1100, 760}};
  std::filesystem::path directory;
  std::shared_ptr<devcloud::ScriptedBuilder> builder;
  std::unique_ptr<devcloud::DevCloudServer> cloud;
  InMemoryCredentialVault vault;
  std::vector<std::unique_ptr<CustomerServerService>> clients;
  std::unique_ptr<CustomerController> controller;
};

}  // namespace tarvik::testing
