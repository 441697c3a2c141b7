// The authentication gate against devcloud on loopback, on the tester's loop and fake clock.

#include "app/cloud/workspace/customer_auth_gate.hpp"

#include "app/cloud/customer_records.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/cloud/workspace/customer_devcloud_test_support.hpp"
#include "app/cloud/workspace/customer_session_scope.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_navigation_item.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace tarvik {
namespace customer_auth_gate_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

engine::Key keyOf(std::string name) { return engine::ValueKey(std::move(name)); }

class Gate : public testing::CustomerDevcloudTest {
 protected:
  Gate() : CustomerDevcloudTest({1280, 720}) {}

  void SetUp() override {
    views::registerTarvikIcons();
    startDevcloud("tarvik-gate-test");
  }

  void TearDown() override {
    if (gateShown) {
      tester.pumpWidget(engine::SizedBox({}));
      EXPECT_TRUE(tester.runAsync([&] { return closed; }));
    }
    stopDevcloud();
  }

  /// Leaves a stored session of `email` in the vault, signed in by another client.
  void storeSession(const std::string& email) { ASSERT_TRUE(signInByEmail(newClient(), email)); }

  /// A pending e-mail sign-in of `email` in the vault; its link.
  std::string mailLink(const std::string& email) {
    run(newClient().beginLogin(LoginProvider::email, email));
    return lastLink();
  }

  void showGate() {
    gateShown = true;
    tester.pumpWidget(CustomerAuthGate({.client = &newClient(),
                                        .loginLinks = &links,
                                        .adminBuilder =
                                            [this](engine::BuildContext& context, const CustomerAccount& account,
                                                   CustomerAuthGate::SignOut signOut) {
                                              adminController = CustomerSessionScope::maybeOf(context);
                                              adminName = account.displayName.empty() ? account.email : account.displayName;
                                              return customerAdminPlaceholder(context, account, std::move(signOut));
                                            },
                                        .openUrl = [](std::string) -> awaitable<bool> { co_return false; },
                                        .executor = tester.loop().executor(),
                                        .clock = &tester.clock(),
                                        .onClosed = [this] { closed = true; }}));
  }

  /// The controller the gate shows, read from the view that shows it.
  CustomerController* controller() {
    auto& element = tester.element(find::byType<CustomerWorkspace>());
    return CustomerSessionScope::maybeOf(element);
  }

  std::string signedInEmail() {
    CustomerController* c = controller();
    return c && c->snapshot() ? c->snapshot()->account.email : std::string();
  }

  /// Whether `finder` matches once the frames asked for so far are drawn.
  bool drawn(const engine::Finder& finder) {
    tester.pump();
    return tester.exists(finder);
  }

  bool until(const std::function<bool()>& done) {
    const bool reached = tester.runAsync(done);
    tester.pumpAndSettle();
    return reached;
  }

  platform::Stream<std::string> links;
  CustomerController* adminController = nullptr;
  std::string adminName;
  bool gateShown = false;
  bool closed = false;
};

TEST_F(Gate, AStoredSessionWinsOverAStartLink) {
  storeSession("mina@example.com");
  links.add(mailLink("juno@example.com"));
  showGate();
  ASSERT_TRUE(until([&] { return drawn(find::byType<CustomerWorkspace>()) && !signedInEmail().empty(); }));
  // The link waited for the restore, which signed the stored account in; it is ignored.
  ASSERT_TRUE(until([&] { return links.pending() == 0 && !controller()->completingLink(); }));
  EXPECT_EQ(signedInEmail(), "mina@example.com");
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("customer.sidebar"))));
}

TEST_F(Gate, WithoutAStoredSessionTheLinkSignsInPastAStreamError) {
  links.addError(std::make_exception_ptr(std::runtime_error("the link plug-in failed")));
  links.add(mailLink("juno@example.com"));
  showGate();
  ASSERT_TRUE(until([&] { return signedInEmail() == "juno@example.com"; }));
  EXPECT_EQ(controller()->loginState(), CustomerLoginState::signedIn);
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("customer.workspace.juno@example.com"))));
}

TEST_F(Gate, AnAdminGetsTheAdminViewAndSignsOutToTheLoginScreenWithTheSameController) {
  cloud->store().ensureAdmin("admin@example.com");
  storeSession("admin@example.com");
  showGate();
  ASSERT_TRUE(until([&] { return drawn(find::byKey(keyOf("customer.admin.sign-out"))); }));
  EXPECT_FALSE(adminName.empty());
  EXPECT_TRUE(tester.exists(find::text(adminName)));
  EXPECT_FALSE(tester.exists(find::byType<CustomerWorkspace>()));
  ASSERT_TRUE(adminController);

  tester.tap(find::byType<views::TarvikButton>());
  ASSERT_TRUE(until([&] { return drawn(find::byType<CustomerLogin>()); }));
  EXPECT_EQ(tester.widget<CustomerLogin>(find::byType<CustomerLogin>()).props.controller, adminController);
  EXPECT_EQ(controller(), adminController);
}

TEST_F(Gate, AnotherCustomerGetsAFreshWorkspace) {
  storeSession("mina@example.com");
  showGate();
  ASSERT_TRUE(until([&] { return signedInEmail() == "mina@example.com"; }));
  tester.tap(find::byType<views::TarvikSidebarToggle>());
  tester.pumpAndSettle();
  EXPECT_EQ(tester.getSize(find::byKey(keyOf("customer.sidebar"))).width, CustomerWorkspace::kCollapsedSidebarWidth);

  CustomerController* first = controller();
  ASSERT_TRUE(run(first->signOut()));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::byType<CustomerLogin>()));
  run(first->login(LoginProvider::email, "juno@example.com"));
  links.add(lastLink());
  ASSERT_TRUE(until([&] { return signedInEmail() == "juno@example.com"; }));
  EXPECT_EQ(controller(), first);
  // The new account's workspace starts over: its sidebar is expanded again.
  EXPECT_EQ(tester.getSize(find::byKey(keyOf("customer.sidebar"))).width, CustomerWorkspace::kSidebarWidth);
}

TEST_F(Gate, TheInvitationsEntryShowsOnlyWhileTheServiceCanBeUsed) {
  storeSession("mina@example.com");
  showGate();
  ASSERT_TRUE(until([&] { return signedInEmail() == "mina@example.com"; }));
  auto menuOffersInvitations = [&] {
    tester.tap(find::byKey(keyOf("customer.account")));
    tester.pumpAndSettle();
    const bool offered = tester.exists(find::byKey(keyOf("customer.account-menu.invitations")));
    tester.sendKeyEvent(engine::LogicalKeyboardKey::escape);
    tester.pumpAndSettle();
    return offered;
  };
  EXPECT_TRUE(menuOffersInvitations());

  CustomerController* c = controller();
  CustomerSnapshot offline = *c->snapshot();
  offline.offline = true;
  c->setSnapshot(std::move(offline));
  c->emit();
  tester.pumpAndSettle();
  EXPECT_FALSE(menuOffersInvitations());
}

// Without a cloud service the gate asks the unconfigured service, shows what it fails with
// and why, inside the menu wrapper, and closes without a client.
TEST(GateWithoutService, SaysWhyAndClosesWithoutAClient) {
  views::registerTarvikIcons();
  WidgetTester tester({720, 720});
  UnconfiguredCustomerService service;
  bool wrapped = false;
  bool closed = false;
  const std::string detail = "TARVIK_CLOUD_API에 클라우드 서비스 주소가 설정되어 있지 않아요.";
  tester.pumpWidget(CustomerAuthGate({.unconfigured = &service,
                                      .unavailableDetail = detail,
                                      .menuBuilder =
                                          [&](engine::BuildContext&, engine::WidgetRef workspace) {
                                            wrapped = true;
                                            return workspace;
                                          },
                                      .executor = tester.loop().executor(),
                                      .clock = &tester.clock(),
                                      .onClosed = [&] { closed = true; }}));
  ASSERT_TRUE(tester.runAsync([&] {
    tester.pump();
    return tester.exists(find::byKey(keyOf("customer.unavailable")));
  }));
  tester.pumpAndSettle();
  EXPECT_TRUE(wrapped);
  // Nothing was tried: the notice names the setting to fix, not a wait.
  EXPECT_FALSE(tester.exists(find::text("서비스에 연결할 수 없어요. 잠시 후 다시 시도해 주세요.")));
  EXPECT_TRUE(tester.exists(find::text("클라우드 주소 설정(TARVIK_CLOUD_API)을 고쳐 주세요")));
  EXPECT_TRUE(tester.exists(find::text(detail)));
  const auto golden = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/customer_service_unavailable_dark.png");
  EXPECT_TRUE(golden.matches) << golden.message;
  tester.pumpWidget(engine::SizedBox({}));
  EXPECT_TRUE(tester.runAsync([&] { return closed; }));
}

}  // namespace customer_auth_gate_test
}  // namespace tarvik
