#include "app/customer/team/customer_ide_member_dialogs.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/controllers/customer_controller_test_support.hpp"
#include "app/customer/controllers/customer_ide_members_controller.hpp"
#include "app/customer/team/team_test_support.hpp"
#include "app/views/tarvik_button.hpp"
#include "platform/net/http_errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace member_dialogs_test {

using namespace std::chrono_literals;
using team_test::byKey;

constexpr const char* kAdmin = "u-admin";
constexpr const char* kWorkspace = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const Microseconds kObserved{std::chrono::microseconds(1'760'000'000'000'000)};

CustomerIdeMember member(std::string id, std::string name, std::string role, std::string business = {}) {
  CustomerIdeMember m;
  m.userId = std::move(id);
  m.role = std::move(role);
  m.enabled = true;
  m.version = 3;
  m.name = std::move(name);
  m.email = m.userId + "@example.com";
  m.businessName = std::move(business);
  return m;
}

/// The member calls of the cloud client on a snapshot kept here; an invite can be held.
class MemberCalls final : public UnconfiguredCustomerService {
 public:
  explicit MemberCalls(boost::asio::any_io_executor executor) : inviteGate(std::move(executor)) {
    snapshot.workspaceId = kWorkspace;
    snapshot.workspaceName = "본사";
    snapshot.userId = kAdmin;
    snapshot.observedAt = kObserved;
    snapshot.members = {member(kAdmin, "김관리", "admin"), member("u-2", "박고객", "customer")};
  }
  awaitable<CustomerIdeMembers> ideMembers(std::string) override { co_return snapshot; }
  awaitable<CustomerIdeMembers> inviteIdeMembers(std::string, std::vector<std::string> emails, std::string role,
                                                 std::string) override {
    invites.push_back(role + ":" + [&] {
      std::string joined;
      for (const auto& e : emails) joined += (joined.empty() ? "" : ",") + e;
      return joined;
    }());
    co_await inviteGate.pass();
    if (failInvites) throw platform::HttpClientError("connection reset");
    co_return snapshot;
  }
  awaitable<void> setIdeMember(std::string, std::string userId, long long, std::string role, bool enabled) override {
    changes.push_back(userId + ":" + role + ":" + (enabled ? "on" : "off"));
    co_return;
  }

  CustomerIdeMembers snapshot;
  std::vector<std::string> invites;
  std::vector<std::string> changes;
  testing::CallGate inviteGate;
  bool failInvites = false;
};

class MemberDialogs : public team_test::TeamViewTest {
 protected:
  void SetUp() override {
    TeamViewTest::SetUp();
    controller = std::make_unique<CustomerIdeMembersController>(
        service, kWorkspace, kAdmin, [] { return std::optional<std::string>(kAdmin); }, [] { return true; },
        []() -> awaitable<void> { co_return; }, [] { return kObserved; },
        [this] { return "key" + std::to_string(++keys); });
    bool loaded = false;
    testing::startTask(tester.loop().context(), controller->load(), loaded);
    tester.runAsync([&] { return loaded; }, 5s);
    ASSERT_TRUE(controller->writable());
  }
  void TearDown() override {
    TeamViewTest::TearDown();
    controller->dispose();
  }

  /// Shows what `dialog` makes while `shown`; its close callback clears `shown`.
  void show(std::function<engine::WidgetRef(std::function<void()>)> dialog) {
    unmount();
    shown = true;
    mount({}, engine::ListenableBuilder({.listenable = &page, .builder = [this, dialog](engine::BuildContext&, const engine::WidgetRef&) {
                                           if (!shown) return engine::WidgetRef(engine::SizedBox({}));
                                           return dialog([this] {
                                             shown = false;
                                             page.changed();
                                           });
                                         }}));
  }

  std::string label(const std::string& key) { return tester.widget<views::TarvikButton>(byKey(key)).props.label; }
  bool enabled(const std::string& key) { return static_cast<bool>(tester.widget<views::TarvikButton>(byKey(key)).props.onPressed); }
  void type(const std::string& text) {
    tester.enterText(byKey("ide.members.invite.emails"), text);
    settle();
  }

  MemberCalls service{tester.loop().executor()};
  std::unique_ptr<CustomerIdeMembersController> controller;
  team_test::Changes page;
  bool shown = false;
  int keys = 0;
};

TEST_F(MemberDialogs, TheInviteButtonCountsDistinctAddressesAndRefusesBadLists) {
  show([this](auto close) { return customerIdeInviteDialog(*controller, close); });
  ASSERT_TRUE(tester.exists(byKey("ide.members.invite.dialog")));
  std::string many;
  for (int i = 0; i < 21; ++i) many += "p" + std::to_string(i) + "@example.com,";
  many.pop_back();
  struct Case {
    std::string text;
    std::string label;
    bool enabled;
  };
  for (const Case& c : {Case{"", "0명 초대", false},
                        Case{"a@example.com,", "0명 초대", false},
                        Case{many, "0명 초대", false},
                        Case{"A@example.com, a@example.com ,b@example.com", "2명 초대", true}}) {
    SCOPED_TRACE(c.text);
    type(c.text);
    EXPECT_EQ(label("ide.members.invite.submit"), c.label);
    EXPECT_EQ(enabled("ide.members.invite.submit"), c.enabled);
  }
  tester.tap(byKey("ide.members.invite.role.customer"));
  settle();
  expectGolden("member_invite");
}

TEST_F(MemberDialogs, AnInviteLocksTheDialogWhileItRunsAndClosesOnSuccess) {
  show([this](auto close) { return customerIdeInviteDialog(*controller, close); });
  type("new@example.com");
  tester.tap(byKey("ide.members.invite.role.customer"));
  settle();
  service.inviteGate.arm();
  tester.tap(byKey("ide.members.invite.submit"));
  settle();
  ASSERT_TRUE(controller->busy());
  EXPECT_FALSE(enabled("ide.members.invite.submit"));
  EXPECT_FALSE(enabled("ide.members.invite.cancel"));
  tester.tap(byKey("ide.members.invite.role.admin"));
  settle();
  service.inviteGate.release();
  settle();
  EXPECT_EQ(service.invites, std::vector<std::string>{"customer:new@example.com"});
  EXPECT_FALSE(shown);
  EXPECT_FALSE(tester.exists(byKey("ide.members.invite.dialog")));
}

TEST_F(MemberDialogs, AFailedInviteStaysOpenWithItsTextAndNoSecondTry) {
  service.failInvites = true;
  show([this](auto close) { return customerIdeInviteDialog(*controller, close); });
  type("new@example.com");
  tester.tap(byKey("ide.members.invite.submit"));
  settle();
  EXPECT_TRUE(shown);
  EXPECT_EQ(text("ide.members.invite.error"), "초대 상태를 확인해 주세요. 다시 확인 후 재시도할 수 있어요.");
  EXPECT_EQ(label("ide.members.invite.submit"), "1명 초대");
  EXPECT_FALSE(enabled("ide.members.invite.submit"));
  EXPECT_TRUE(enabled("ide.members.invite.cancel"));
}

TEST_F(MemberDialogs, DisablingHappensOnlyAfterConfirming) {
  const CustomerIdeMember customer = service.snapshot.members[1];
  show([this, customer](auto close) { return customerIdeDisableDialog(*controller, customer, close); });
  EXPECT_TRUE(shows("박고객 님을 비활성화할까요?"));
  EXPECT_TRUE(service.changes.empty());
  expectGolden("member_disable");
  tester.tap(byKey("ide.members.disable.cancel"));
  settle();
  EXPECT_FALSE(shown);
  EXPECT_TRUE(service.changes.empty());

  show([this, customer](auto close) { return customerIdeDisableDialog(*controller, customer, close); });
  tester.tap(byKey("ide.members.disable.submit"));
  settle();
  EXPECT_EQ(service.changes, std::vector<std::string>{"u-2:customer:off"});
  EXPECT_FALSE(shown);
}

TEST_F(MemberDialogs, SharedAppsNameTheBusinessOrElseThePerson) {
  CustomerIdeMember customer = member("u-2", "박고객", "customer");
  show([customer](auto close) { return customerIdeSharedAppsDialog(customer, close); });
  EXPECT_TRUE(shows("박고객 · 공유 앱"));
  EXPECT_TRUE(shows("공유된 앱이 없어요."));

  customer.businessName = "박씨네 꽃집";
  customer.projects = {{.id = "p1", .name = "꽃 예약"}, {.id = "p2", .name = "정기 배송"}};
  show([customer](auto close) { return customerIdeSharedAppsDialog(customer, close); });
  EXPECT_TRUE(shows("박씨네 꽃집 · 공유 앱"));
  EXPECT_TRUE(tester.exists(byKey("ide.members.shared.p2")));
  expectGolden("member_shared_apps");
  tester.tap(byKey("ide.members.shared.close"));
  settle();
  EXPECT_FALSE(shown);
}

}  // namespace member_dialogs_test
}  // namespace tarvik
