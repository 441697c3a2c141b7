// The share page against devcloud on loopback, on the tester's loop and fake clock.

#include "app/customer/apps/customer_share.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/workspace/customer_devcloud_test_support.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/customer/apps/customer_share_qr.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tarvik {
namespace customer_share_loopback_test {

using namespace std::chrono_literals;
using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

class ShareOverDevcloud : public testing::CustomerDevcloudTest {
 protected:
  ShareOverDevcloud() : CustomerDevcloudTest({1100, 760}) {}

  void SetUp() override {
    views::registerTarvikIcons();
    startDevcloud("tarvik-share-test");
  }

  void TearDown() override {
    tester.pumpWidget(engine::SizedBox({}));
    closeController(controller);
    stopDevcloud();
  }

  /// A signed-in controller with one app made from the base app.
  void signInWithOneApp() {
    ASSERT_TRUE(signInByEmail(newClient(), "owner@example.com"));
    controller = restoredController(newClient());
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
