#include "app/customer/team/customer_ide_invitation_inbox.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/controllers/customer_controller_test_support.hpp"
#include "app/customer/records/customer_ide_members.hpp"
#include "app/customer/team/team_test_support.hpp"
#include "app/views/tarvik_button.hpp"
#include "platform/net/http_errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace inbox_test {

using namespace std::chrono_literals;
using team_test::byKey;

constexpr const char* kUser = "u-1";
const Microseconds kObserved{std::chrono::microseconds(1'760'000'000'000'000)};

/// The two inbox calls of the cloud client, logged; a read can be held until `release`.
class InboxService final : public UnconfiguredCustomerService {
 public:
  explicit InboxService(boost::asio::any_io_executor executor) : gate(std::move(executor)) {}
  awaitable<CustomerIdeInvitations> ideInvitations() override {
    log.push_back("read");
    co_await gate.pass();
    if (failReads) throw platform::HttpClientError("connection reset");
    co_return inbox;
  }
  awaitable<void> acceptIdeInvitation(std::string key) override {
    log.push_back("accept " + key);
    if (failAccepts) throw platform::HttpClientError("connection reset");
    std::erase_if(inbox.invitations, [&](const CustomerIdeInvitation& i) { return i.id == key; });
    co_return;
  }

  CustomerIdeInvitations inbox{.userId = kUser, .observedAt = kObserved, .invitations = {}};
  std::vector<std::string> log;
  testing::CallGate gate;
  bool failReads = false;
  bool failAccepts = false;
};

CustomerIdeInvitation invitation(std::string id, std::string workspace, std::string role,
                                 std::chrono::microseconds left) {
  return {.id = std::move(id),
          .workspaceId = "w-" + workspace,
          .email = "me@example.com",
          .role = std::move(role),
          .createdAt = kObserved - 24h,
          .expiresAt = kObserved + left,
          .version = 1,
          .deliveryState = "sent",
          .workspaceName = std::move(workspace)};
}

class Inbox : public team_test::TeamViewTest {
 protected:
  void SetUp() override {
    TeamViewTest::SetUp();
    service.inbox.invitations = {invitation("a1", "디자인팀", "admin", 24h + 1s),
                                 invitation("b2", "마케팅", "member", 0s)};
  }

  /// Opens the inbox as the workspace menu does; `withAccepted` passes a refresh.
  void open(bool withAccepted = true) {
    std::function<awaitable<void>()> accepted;
    if (withAccepted) {
      accepted = [this]() -> awaitable<void> {
        service.log.push_back("refresh");
        co_return;
      };
    }
    mount([this, accepted](engine::BuildContext& context) {
      tester.binding().spawn([](engine::BuildContext& c, Inbox* self,
                                std::function<awaitable<void>()> onAccepted) -> awaitable<void> {
        co_await showCustomerIdeInvitations(
            c, &self->changes, [self] { return self->online; }, self->service,
            [self] { return self->signedIn; }, kUser, std::move(onAccepted));
        self->closed = true;
      }(context, this, accepted));
    });
    settle();
  }

  bool enabled(const std::string& key) { return static_cast<bool>(tester.widget<views::TarvikButton>(byKey(key)).props.onPressed); }

  InboxService service{tester.loop().executor()};
  team_test::Changes changes;
  bool online = true;
  std::optional<std::string> signedIn = kUser;
  bool closed = false;
};

TEST_F(Inbox, ExpiryIsJudgedAtTheServerTimeOfTheRead) {
  open();
  ASSERT_TRUE(tester.exists(byKey("ide.invitations.inbox")));
  EXPECT_EQ(text("ide.invitations.expiry.a1"), "Admin · 2일 남음");
  EXPECT_EQ(text("ide.invitations.expiry.b2"), "고객 · 만료됨");
  EXPECT_TRUE(enabled("ide.invitations.accept.a1"));
  EXPECT_FALSE(enabled("ide.invitations.accept.b2"));
  EXPECT_TRUE(enabled("ide.invitations.refresh"));
  expectGolden("invitation_inbox");
}

TEST_F(Inbox, AcceptingJoinsRefreshesTheCatalogueAndReadsTheInboxAgain) {
  for (bool withAccepted : {true, false}) {
    SCOPED_TRACE(withAccepted);
    service.log.clear();
    service.inbox.invitations = {invitation("a1", "디자인팀", "admin", 72h)};
    open(withAccepted);
    tester.tap(byKey("ide.invitations.accept.a1"));
    settle();
    const std::vector<std::string> want = withAccepted
                                              ? std::vector<std::string>{"read", "accept a1", "refresh", "read"}
                                              : std::vector<std::string>{"read", "accept a1", "read"};
    EXPECT_EQ(service.log, want);
    EXPECT_EQ(text("ide.invitations.message"), CustomerIdeInvitationInbox::kJoined);
    EXPECT_TRUE(shows("대기 중인 초대가 없어요."));
    unmount();
  }
}

TEST_F(Inbox, AFailedCallOrAnotherUsersInboxShowsNoList) {
  struct Case {
    const char* name;
    bool failAccepts;
    bool failReads;
    const char* replyUser;
    bool accept;
  };
  for (const Case& c : {Case{"read fails", false, true, kUser, false},
                        Case{"another user's inbox", false, false, "u-2", false},
                        Case{"accept fails", true, false, kUser, true}}) {
    SCOPED_TRACE(c.name);
    service.failReads = false;
    service.failAccepts = c.failAccepts;
    service.inbox.userId = kUser;
    open();
    service.failReads = c.failReads;
    service.inbox.userId = c.replyUser;
    if (c.accept) {
      tester.tap(byKey("ide.invitations.accept.a1"));
    } else {
      tester.tap(byKey("ide.invitations.refresh"));
    }
    settle();
    EXPECT_EQ(text("ide.invitations.message"), CustomerIdeInvitationInbox::kFailed);
    EXPECT_FALSE(tester.exists(byKey("ide.invitations.accept.a1")));
    EXPECT_TRUE(enabled("ide.invitations.refresh"));
    unmount();
  }
}

TEST_F(Inbox, SigningOutHidesTheListAndDisablesEveryCall) {
  open();
  signedIn = std::nullopt;
  changes.changed();
  settle();
  EXPECT_EQ(text("ide.invitations.message"), CustomerIdeInvitationInbox::kSignedOut);
  EXPECT_FALSE(tester.exists(byKey("ide.invitations.accept.a1")));
  EXPECT_FALSE(enabled("ide.invitations.refresh"));
  expectGolden("invitation_inbox_signed_out");

  // Coming back online does not read again by itself.
  signedIn = kUser;
  changes.changed();
  settle();
  EXPECT_EQ(service.log, std::vector<std::string>{"read"});
  EXPECT_TRUE(enabled("ide.invitations.refresh"));
}

TEST_F(Inbox, AReadThatReturnsAfterAccessWasLostChangesNothing) {
  service.gate.arm();
  open();
  ASSERT_TRUE(tester.exists(byKey("ide.invitations.loading")));
  online = false;
  changes.changed();
  settle();
  service.gate.release();
  settle();
  EXPECT_EQ(text("ide.invitations.message"), CustomerIdeInvitationInbox::kSignedOut);
  EXPECT_FALSE(tester.exists(byKey("ide.invitations.accept.a1")));
  EXPECT_FALSE(tester.exists(byKey("ide.invitations.loading")));
}

TEST_F(Inbox, OnlyCloseEndsTheDialogAndALateReadIsDropped) {
  open();
  tester.tapAt({6, 6});
  settle();
  EXPECT_TRUE(tester.exists(byKey("ide.invitations.inbox")));
  EXPECT_FALSE(closed);

  service.gate.arm();
  tester.tap(byKey("ide.invitations.refresh"));
  settle();
  tester.tap(byKey("ide.invitations.close"));
  settle();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(tester.exists(byKey("ide.invitations.inbox")));
  service.gate.release();
  settle();
}

}  // namespace inbox_test
}  // namespace tarvik
