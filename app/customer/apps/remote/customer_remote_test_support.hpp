#pragma once

// The full-stack screens' tests: devcloud on loopback on the tester's loop and fake clock,
// a signed-in client, and a relay in front of it that can fail the snapshot or hand out
// another preview address.

#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_devcloud_test_support.hpp"
#include "app/customer/controllers/customer_remote_controller.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "devcloud/devcloud_remote.hpp"
#include "platform/net/http_errors.hpp"

#include "app/design/components/kuvo_app.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::remote_test {

using namespace std::chrono_literals;
namespace find = engine::find;

inline engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

class RemoteRelay final : public UnconfiguredCustomerService {
 public:
  explicit RemoteRelay(UnconfiguredCustomerService& real) : real_(real) {}

  awaitable<CustomerRemoteSnapshot> remoteSnapshot() override {
    if (failSnapshots > 0) {
      --failSnapshots;
      throw platform::HttpClientError("connection refused");
    }
    return real_.remoteSnapshot();
  }
  awaitable<CustomerRemoteTurn> createRemoteProject(std::string name, std::string requestKey) override {
    return real_.createRemoteProject(std::move(name), std::move(requestKey));
  }
  awaitable<CustomerRemoteSnapshot> deleteRemoteProject(std::string projectId, std::string confirmationName) override {
    deleteNames.push_back(confirmationName);
    return real_.deleteRemoteProject(std::move(projectId), std::move(confirmationName));
  }
  awaitable<CustomerRemoteSession> openRemoteSession(std::string projectId, std::string requestKey) override {
    co_return readdressed(co_await real_.openRemoteSession(std::move(projectId), std::move(requestKey)));
  }
  awaitable<CustomerRemoteSession> remoteSessionStatus(std::string sessionId) override {
    co_return readdressed(co_await real_.remoteSessionStatus(std::move(sessionId)));
  }
  awaitable<CustomerRemoteSession> closeRemoteSession(std::string sessionId) override {
    return real_.closeRemoteSession(std::move(sessionId));
  }
  awaitable<CustomerRemoteTurn> sendRemoteTurn(std::string projectId, std::string instruction, std::string requestKey,
                                               std::optional<std::string> conversationId) override {
    return real_.sendRemoteTurn(std::move(projectId), std::move(instruction), std::move(requestKey), std::move(conversationId));
  }
  awaitable<CustomerRemoteTurn> remoteTurnStatus(std::string turnId, long long afterSeq) override {
    return real_.remoteTurnStatus(std::move(turnId), afterSeq);
  }
  awaitable<CustomerRemoteTurn> cancelRemoteTurn(std::string turnId) override { return real_.cancelRemoteTurn(std::move(turnId)); }
  awaitable<CustomerRemoteTurn> revertRemoteProject(std::string projectId, std::string commit,
                                                    std::string requestKey) override {
    return real_.revertRemoteProject(std::move(projectId), std::move(commit), std::move(requestKey));
  }
  awaitable<CustomerRemoteHistory> remoteHistory(std::string projectId) override {
    return real_.remoteHistory(std::move(projectId));
  }

  /// Snapshots that fail as a lost connection before they leave.
  int failSnapshots = 0;
  /// Ready sessions report this preview address instead of devcloud's.
  std::optional<std::string> previewAddress;
  std::vector<std::string> deleteNames;

 private:
  CustomerRemoteSession readdressed(CustomerRemoteSession session) const {
    if (previewAddress && session.previewUrl) session.previewUrl = previewAddress;
    return session;
  }

  UnconfiguredCustomerService& real_;
};

class RemoteOverDevcloud : public testing::CustomerDevcloudTest {
 protected:
  RemoteOverDevcloud() : CustomerDevcloudTest({1100, 760}) {}

  void SetUp() override {
    ::setenv("TZ", "KST-9", 1);
    ::tzset();
    views::registerTarvikIcons();
    startDevcloud("tarvik-remote-screens", {.runningFor = 2s});
    client = makeClient();
    ASSERT_TRUE(signInByEmail(*client, "maker@example.com"));
    relay = std::make_unique<RemoteRelay>(*client);
    controller = std::make_unique<CustomerRemoteController>(*relay, tester.loop().executor(), tester.clock());
  }

  void TearDown() override {
    tester.pumpWidget(engine::SizedBox({}));
    tester.pump();
    controller->dispose();
    for (int i = 0; i < 3; ++i) {
      tester.clock().advance(1s);
      tester.runAsync([] { return false; }, 30ms);
    }
    controller.reset();
    relay.reset();
    run(client->dispose());
    stopDevcloud();
  }

  /// `child` in the product's dark app root, at `size`.
  /// Later calls replace `child` in the same tree, so its state carries over.
  void show(engine::WidgetRef child, engine::Size size = {1100, 760}) {
    tester.host().setSize(size, 1.0);
    shown.setValue(std::move(child));
    if (!rooted) {
      rooted = true;
      tester.pumpWidget(kit::KuvoApp(
          {.home = engine::ColoredBox(
               {.color = engine::Color(0xFF0D0F12u),
                .child = engine::ListenableBuilder({.listenable = &shown,
                                                    .builder = [this](engine::BuildContext&, const engine::WidgetRef&) {
                                                      return shown.value();
                                                    }})}),
           .theme = views::TarvikTheme::dark(),
           .darkTheme = views::TarvikTheme::dark(),
           .themeMode = CoreThemeMode::dark}));
    }
    settle();
  }

  /// Lets real I/O and the frames run without moving fake time.
  void settle() {
    tester.runAsync([] { return false; }, 40ms);
    tester.pump();
    tester.pump(16ms);
  }

  /// Runs real I/O and moves fake time on a second at a time until `done`.
  bool until(const std::function<bool()>& done, int seconds = 40) {
    for (int i = 0; i <= seconds; ++i) {
      tester.runAsync(done, 150ms);
      tester.pump();
      if (done()) {
        settle();
        return done();
      }
      tester.clock().advance(1s);
      tester.pump();
    }
    return false;
  }

  bool shows(const std::string& text) { return tester.exists(find::text(text)); }
  bool showsKey(const std::string& key) { return tester.exists(byKey(key)); }

  /// An app built straight through the client, ready to be opened.
  std::string builtApp(const std::string& name) {
    auto turn = run(client->createRemoteProject(name, "seed-" + std::to_string(++seeded)));
    tester.clock().advance(5s);
    (void)run(client->remoteSnapshot());
    return turn.projectId;
  }

  void expectGolden(const std::string& name) {
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  }

  engine::ReducedMotion::Scope motion{true};
  std::unique_ptr<CustomerServerService> client;
  std::unique_ptr<RemoteRelay> relay;
  std::unique_ptr<CustomerRemoteController> controller;
  int seeded = 0;
  engine::ValueNotifier<engine::WidgetRef> shown{engine::WidgetRef(engine::SizedBox({}))};
  bool rooted = false;
};

}  // namespace tarvik::remote_test
