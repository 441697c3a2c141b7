#pragma once

// Shared fixture of the cloud client's tests: a devcloud on ephemeral loopback ports, a
// fake clock, an in-memory vault, and a "browser" made of the HTTP client.

#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "devcloud/devcloud_server.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/net/http_client.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <unistd.h>

namespace tarvik::testing {

using namespace std::chrono_literals;

class CloudFixture : public ::testing::Test {
 public:
  void SetUp() override {
    directory = std::filesystem::temp_directory_path() /
                ("tarvik-cloud-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter()));
    std::filesystem::create_directories(directory);
    startCloud();
  }

  void TearDown() override {
    for (auto& client : clients) {
      if (client) run(client->dispose());
    }
    clients.clear();
    stopCloud();
    std::filesystem::remove_all(directory);
  }

  static int& counter() {
    static int value = 0;
    return value;
  }

  void startCloud(std::uint16_t apiPort = 0) {
    devcloud::DevCloudOptions options;
    options.apiPort = apiPort;
    options.webPort = 0;
    options.databasePath = (directory / "devcloud.sqlite").string();
    options.outboxDirectory = (directory / "outbox").string();
    options.accessTokenLifetime = std::chrono::seconds(600);
    options.now = [this] { return clock.wallNow() + serverSkew; };
    options.builder = builder;
    cloud = std::make_unique<devcloud::DevCloudServer>(loop.executor(), options);
    cloud->start();
  }

  void stopCloud() {
    if (!cloud) return;
    cloud->close();
    run(cloud->drained());
    cloud.reset();
  }

  CustomerServerService& newClient(std::function<void()> aiLimit = nullptr) {
    return newClientFor(cloud->apiBase(), std::move(aiLimit));
  }

  CustomerServerService& newClientFor(const std::string& apiBase, std::function<void()> aiLimit = nullptr) {
    CustomerServiceEnvironment environment;
    environment.executor = loop.executor();
    environment.clock = &clock;
    environment.loginPort = 0;
    clients.push_back(std::make_unique<CustomerServerService>(
        std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(vault, apiBase), apiBase,
        std::make_unique<DesktopCustomerSessionStore>(vault, apiBase, CustomerSessionEntry::offline),
        std::move(aiLimit), std::make_unique<DesktopCustomerSessionStore>(vault, apiBase, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(vault, apiBase, CustomerSessionEntry::session),
        cloud ? std::optional<std::string>(cloud->webOrigin()) : std::nullopt));
    return *clients.back();
  }

  void disposeClient(CustomerServerService& client) {
    run(client.dispose());
    for (auto& held : clients) {
      if (held.get() == &client) held.reset();
    }
  }

  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }

  /// Runs the loop (real I/O, fake time standing still) until `done` or 10 s.
  bool runUntil(const std::function<bool()>& done) {
    auto& context = loop.context();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (context.stopped()) context.restart();
      context.run_one_for(20ms);
    }
    return done();
  }

  /// Runs the loop for `duration` of real time (fake time stands still).
  void runFor(std::chrono::milliseconds duration) {
    auto& context = loop.context();
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
      if (context.stopped()) context.restart();
      context.run_one_for(10ms);
    }
  }

  /// Plays the browser: one request, no redirect followed.
  platform::HttpResponse browse(const std::string& method, const std::string& url, std::string form = {}) {
    platform::HttpRequest request;
    request.method = method;
    request.url = url;
    if (!form.empty()) request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    request.body = form;
    return run(browser.send(std::move(request)));
  }

  struct MailedLink {
    std::string token;
    std::string state;
    std::string appLink;
  };

  /// The newest sign-in message of the outbox.
  MailedLink lastMail() {
    std::filesystem::path newest;
    for (const auto& entry : std::filesystem::directory_iterator(directory / "outbox")) {
      if (newest.empty() || entry.path().filename() > newest.filename()) newest = entry.path();
    }
    std::ifstream in(newest);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch match;
    static const std::regex link("tarvik://desktop/auth/email#token=([A-Za-z0-9_-]{43})&state=([A-Za-z0-9_-]{43})");
    if (!std::regex_search(text, match, link)) return {};
    return {match[1], match[2], match[0]};
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  std::chrono::seconds serverSkew{0};
  /// Decides the course of devcloud's builds; kept across restarts of devcloud.
  std::shared_ptr<devcloud::ScriptedBuilder> builder =
      std::make_shared<devcloud::ScriptedBuilder>([this] { return clock.wallNow() + serverSkew; });
  std::filesystem::path directory;
  std::unique_ptr<devcloud::DevCloudServer> cloud;
  InMemoryCredentialVault vault;
  std::vector<std::unique_ptr<CustomerServerService>> clients;
  platform::HttpClient browser{loop.executor(), clock};
};

}  // namespace tarvik::testing
