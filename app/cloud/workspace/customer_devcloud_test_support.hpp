#pragma once

// The customer tests' devcloud: on loopback, on the headless tester's loop and fake clock,
// its database and outbox in a folder of the test's own and its builds run by a scripted
// builder; clients of it keep their sessions in an in-memory vault and sign in by e-mail
// through the link devcloud writes to its outbox. Fixtures derive from it and say which
// clients and controllers they hold and how they are shut down.

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "devcloud/builder.hpp"
#include "devcloud/devcloud_server.hpp"

#include "engine/headless/widget_tester.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace tarvik::testing {

class CustomerDevcloudTest : public ::testing::Test {
 protected:
  explicit CustomerDevcloudTest(engine::Size window) : tester(window) {}

  /// Starts devcloud in a fresh folder named after `folderPrefix`, the process and the test;
  /// its builds follow `builds` unless a test queues others on `builder`.
  void startDevcloud(const std::string& folderPrefix, devcloud::BuildScript builds = {}) {
    directory = std::filesystem::temp_directory_path() /
                (folderPrefix + "-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    builder = std::make_shared<devcloud::ScriptedBuilder>([this] { return tester.clock().wallNow(); });
    builder->setDefaultScript(std::move(builds));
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

  /// Disposes the clients of `newClient`, closes devcloud once its connections have ended,
  /// and removes its folder. Clients and controllers held elsewhere are the fixture's to end
  /// first.
  void stopDevcloud() {
    for (auto& client : clients) run(client->dispose());
    if (cloud) {
      cloud->close();
      run(cloud->drained());
    }
    std::filesystem::remove_all(directory);
  }

  /// A client of devcloud, signed out, with its stores in `vault`.
  std::unique_ptr<CustomerServerService> makeClient() {
    const std::string base = cloud->apiBase();
    CustomerServiceEnvironment environment;
    environment.executor = tester.loop().executor();
    environment.clock = &tester.clock();
    environment.loginPort = 0;
    return std::make_unique<CustomerServerService>(
        std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(vault, base), base,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::offline), nullptr,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::session),
        std::optional<std::string>(cloud->webOrigin()));
  }

  /// A client kept in `clients` until `stopDevcloud`.
  CustomerServerService& newClient() {
    clients.push_back(makeClient());
    return *clients.back();
  }

  /// Signs `email` in on `client` through the newest link of the outbox; the snapshot the
  /// sign-in ends with, none when it failed.
  std::optional<CustomerSnapshot> signInByEmail(CustomerServerService& client, const std::string& email) {
    run(client.beginLogin(LoginProvider::email, email));
    return run(client.completeLoginFromLink(lastLink()));
  }

  /// A session controller over `client` that has restored the session stored in `vault`.
  std::unique_ptr<CustomerController> restoredController(CustomerServerService& client) {
    auto controller = std::make_unique<CustomerController>(client, tester.loop().executor(), tester.clock());
    run(controller->restoreSession());
    return controller;
  }

  /// Disposes `controller`, when there is one, and waits until it has closed.
  void closeController(std::unique_ptr<CustomerController>& controller) {
    if (!controller) return;
    controller->dispose();
    run(controller->closed());
    controller.reset();
  }

  /// Runs real I/O and moves fake time on a second at a time, for `seconds` at the most,
  /// until `done`; then lets the frames settle. A busy machine may answer a request only
  /// after the fake seconds are spent: real I/O then runs for up to 5 s more.
  bool passTimeUntil(const std::function<bool()>& done, int seconds) {
    using namespace std::chrono_literals;
    const auto settled = [&] {
      tester.runAsync([] { return false; }, 30ms);
      tester.pumpAndSettle();
      return done();
    };
    for (int i = 0; i <= seconds; ++i) {
      tester.runAsync(done, 150ms);
      if (done()) return settled();
      tester.clock().advance(1s);
      tester.pump();
    }
    tester.runAsync(done, 5s);
    return done() && settled();
  }

  template <class T>
  T run(awaitable<T> task) {
    return tester.loop().runUntilComplete(std::move(task));
  }

  /// The sign-in link of the outbox's newest message; empty when it has none.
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

  engine::WidgetTester tester;
  std::filesystem::path directory;
  std::shared_ptr<devcloud::ScriptedBuilder> builder;
  std::unique_ptr<devcloud::DevCloudServer> cloud;
  InMemoryCredentialVault vault;
  std::vector<std::unique_ptr<CustomerServerService>> clients;
};

}  // namespace tarvik::testing
