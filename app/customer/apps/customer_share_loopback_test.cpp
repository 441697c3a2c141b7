// The share page against devcloud on loopback, on the tester's loop and fake clock.

#include "app/customer/apps/customer_share.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/customer/apps/customer_share_qr.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "devcloud/devcloud_server.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/text.hpp"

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

namespace tarvik {
namespace customer_share_loopback_test {

using namespace std::chrono_literals;
using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

class ShareOverDevcloud : public ::testing::Test {
 protected:
  void SetUp() override {
    views::registerTarvikIcons();
    directory = std::filesystem::temp_directory_path() / ("tarvik-share-test-" + std::to_string(::getpid()));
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

  /// A signed-in controller with one app made from the base app.
  void signInWithOneApp() {
    auto& other = newClient();
    run(other.beginLogin(LoginProvider::email, "owner@example.com"));
    ASSERT_TRUE(run(other.completeLoginFromLink(lastLink())));
    controller = std::make_unique<CustomerController>(newClient(), tester.loop().executor(), tester.clock());
    run(controller->restoreSession());
    ASSERT_TRUE(controller->snapshot());
    run(controller->startFromBase());
    ASSERT_TRUE(controller->project());
  }

  void show() {
    const Size size{1100, 760};
    tester.pumpWidget(views::look_test::lookRoot(CustomerShare({.controller = controller.get()}), 1.0, size));
    tester.pumpAndSettle();
  }
  void tapKey(const std::string& key) {
    tester.tap(byKey(key));
    tester.pump();
  }
  bool enabled(const std::string& key) const {
    return static_cast<bool>(tester.widget<CustomerButton>(byKey(key)).props.onPressed);
  }
  std::string boxText() const { return tester.widget<engine::Text>(byKey("share.link")).props.text; }
  /// Taps `key` and lets the request it starts finish: until `done` holds of the app.
  void request(const std::string& key, const std::function<bool(const CustomerProject&)>& done) {
    tapKey(key);
    ASSERT_TRUE(tester.runAsync([&] { return !controller->busy() && controller->project() && done(*controller->project()); }));
    tester.pumpAndSettle();
  }

  engine::ReducedMotion::Scope motion{true};
  WidgetTester tester{Size{1100, 760}};
  std::filesystem::path directory;
  std::unique_ptr<devcloud::DevCloudServer> cloud;
  InMemoryCredentialVault vault;
  std::vector<std::unique_ptr<CustomerServerService>> clients;
  std::unique_ptr<CustomerController> controller;
};

TEST_F(ShareOverDevcloud, ALinkIsMadeRenewedAndClosed) {
  signInWithOneApp();
  show();
  tapKey("publication.link-card");
  tester.pumpAndSettle();
  ASSERT_EQ(boxText(), "아직 공유 링크가 없어요");

  request("share.create", [](const CustomerProject& p) { return p.shareUrl.has_value(); });
  const CustomerProject made = *controller->project();
  ASSERT_TRUE(made.shareUrl);
  ASSERT_TRUE(made.shareUrl->starts_with("http://127.0.0.1:"));
  // devcloud's links are loopback http: shown whole, with the scheme.
  EXPECT_EQ(boxText(), *made.shareUrl);
  EXPECT_TRUE(tester.exists(find::text("열림 · 7일")));
  EXPECT_EQ(tester.widget<CustomerShareQr>(byKey("share.qr")).props.link, *made.shareUrl);
  EXPECT_EQ(tester.widget<CustomerButton>(byKey("share.create")).props.label, "링크 다시 만들기");

  tapKey("share.copy");
  tester.pumpAndSettle();
  EXPECT_EQ(dynamic_cast<engine::MemoryClipboard&>(tester.dispatcher().clipboard()).text(), *made.shareUrl);
  EXPECT_TRUE(tester.exists(find::text("링크를 복사했어요.")));

  // Renewing a little later keeps the address and moves the expiry; it clears the message.
  tester.pump(5000ms);
  request("share.create", [&](const CustomerProject& p) { return p.shareExpiresAt != made.shareExpiresAt; });
  const CustomerProject renewed = *controller->project();
  EXPECT_EQ(renewed.shareUrl, made.shareUrl);
  ASSERT_TRUE(renewed.shareExpiresAt && made.shareExpiresAt);
  EXPECT_GE(*renewed.shareExpiresAt - *made.shareExpiresAt, 4s);
  EXPECT_TRUE(tester.exists(find::text("열림 · 7일")));
  EXPECT_FALSE(tester.exists(find::text("링크를 복사했어요.")));

  request("share.close", [](const CustomerProject& p) { return !p.shareUrl; });
  EXPECT_FALSE(controller->project()->shareUrl);
  EXPECT_EQ(boxText(), "아직 공유 링크가 없어요");
  EXPECT_TRUE(tester.exists(find::text("닫힘")));
  EXPECT_TRUE(tester.exists(byKey("share.qr-placeholder")));
  EXPECT_FALSE(enabled("share.close"));
}

}  // namespace customer_share_loopback_test
}  // namespace tarvik
