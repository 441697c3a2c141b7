// The members controller against devcloud on loopback: real HTTP, a fake clock. A relaying
// client can hold the next call back or lose an invite's reply after the server acted.

#include "app/customer/controllers/customer_ide_members_controller.hpp"

#include "app/cloud/cloud_test_support.hpp"
#include "app/customer/controllers/customer_controller_test_support.hpp"
#include "devcloud/devcloud_ide_members.hpp"
#include "devcloud/devcloud_ide_workspaces.hpp"
#include "platform/net/http_errors.hpp"


namespace tarvik::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAccessLost = "온라인에서 작업 공간 권한을 다시 확인해 주세요.";
constexpr const char* kWriteFailed = "변경 상태를 확인하지 못했어요. 다시 확인한 뒤 진행해 주세요.";
constexpr const char* kMemberChanged = "멤버 정보가 바뀌었어요. 다시 확인한 뒤 변경해 주세요.";

/// Relays the member calls to a real client. `holdNext` makes the next call wait until
/// `release`; `loseInviteReplies` drops that many invite replies after the server acted;
/// `askFor` reads another workspace's snapshot.
class RelayedMembers final : public UnconfiguredCustomerService {
 public:
  RelayedMembers(boost::asio::any_io_executor executor, UnconfiguredCustomerService& real)
      : executor_(std::move(executor)), real_(real) {}

  void holdNext() { gate_.arm(); }
  void release() { gate_.release(); }
  bool holding() const { return gate_.holding(); }

  awaitable<CustomerIdeMembers> ideMembers(std::string workspaceKey) override {
    co_await gate();
    co_return co_await real_.ideMembers(askFor.value_or(workspaceKey));
  }
  awaitable<CustomerIdeMembers> inviteIdeMembers(std::string workspaceKey, std::vector<std::string> emails,
                                                 std::string role, std::string requestKey) override {
    inviteKeys.push_back(requestKey);
    co_await gate();
    auto reply = co_await real_.inviteIdeMembers(workspaceKey, emails, role, requestKey);
    if (loseInviteReplies > 0) {
      --loseInviteReplies;
      throw platform::HttpClientError("connection reset");
    }
    co_return reply;
  }
  awaitable<CustomerIdeMembers> resendIdeInvitation(std::string workspaceKey, std::string invitationKey,
                                                    long long expectedVersion) override {
    co_return co_await real_.resendIdeInvitation(workspaceKey, invitationKey, expectedVersion);
  }
  awaitable<void> cancelIdeInvitation(std::string workspaceKey, std::string invitationKey,
                                      long long expectedVersion) override {
    co_await real_.cancelIdeInvitation(workspaceKey, invitationKey, expectedVersion);
  }
  awaitable<void> setIdeMember(std::string workspaceKey, std::string userId, long long expectedVersion,
                               std::string role, bool enabled) override {
    co_await real_.setIdeMember(workspaceKey, userId, expectedVersion, role, enabled);
  }

  int loseInviteReplies = 0;
  /// Reads this workspace's members instead of the one asked for.
  std::optional<std::string> askFor;
  std::vector<std::string> inviteKeys;

 private:
  awaitable<void> gate() { return gate_.pass(); }

  boost::asio::any_io_executor executor_;
  UnconfiguredCustomerService& real_;
  CallGate gate_{executor_};
};

class IdeMembers : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    client = &newClient();
    signInByMail(*client, "owner@example.com");
    userId = client->authenticatedUserId().value_or("");
    team = cloud->ideWorkspaces().seedWorkspace("팀", userId);
    relay = std::make_unique<RelayedMembers>(loop.executor(), *client);
  }
  void TearDown() override {
    relay.reset();
    CloudFixture::TearDown();
  }

  std::unique_ptr<CustomerIdeMembersController> controller() {
    auto made = std::make_unique<CustomerIdeMembersController>(
        *relay, team, userId,
        [this]() -> std::optional<std::string> {
          if (signedInAs) return signedInAs;
          return client->authenticatedUserId();
        },
        [this] { return allowed; },
        [this]() -> awaitable<void> {
          ++catalogueRefreshes;
          co_return;
        },
        [this] { return std::chrono::floor<std::chrono::microseconds>(clock.wallNow()); });
    made->addListener([this] { ++notifications; }).release();
    return made;
  }

  /// Adds an account to the team; gives its id.
  std::string seedMember(const std::string& email, const std::string& role, bool enabled = true) {
    const auto id = cloud->store().findOrCreateAccount(email).id;
    cloud->ideWorkspaces().seedMembership(team, id, role, enabled);
    return id;
  }

  template <class T>
  void start(awaitable<T> task, bool& done, std::optional<T>* result = nullptr) {
    startTask(loop.context(), std::move(task), done, result);
  }

  int requests(const std::string& method) { return cloud->requests("customerIdeMembers/" + method); }

  /// Invitation e-mails in the outbox, by address.
  std::map<std::string, int> invitationMails() {
    std::map<std::string, int> mails;
    for (const auto& entry : std::filesystem::directory_iterator(directory / "outbox")) {
      std::ifstream in(entry.path());
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find("Subject: Tarvik 작업 공간 초대") == std::string::npos) continue;
      mails[text.substr(4, text.find('\n') - 4)] += 1;
    }
    return mails;
  }

  CustomerServerService* client = nullptr;
  std::string userId;
  std::string team;
  std::unique_ptr<RelayedMembers> relay;
  std::optional<std::string> signedInAs;
  bool allowed = true;
  int catalogueRefreshes = 0;
  int notifications = 0;
};

TEST(IdeMembersEmailList, NormalisesAndRefusesFieldTexts) {
  using List = std::optional<std::vector<std::string>>;
  std::string twenty;
  std::vector<std::string> twentyList;
  for (int i = 0; i < 20; ++i) {
    twentyList.push_back("u" + std::to_string(i) + "@x.io");
    twenty += (i ? "," : "") + twentyList.back();
  }
  const std::string local254 = std::string(254 - 5, 'a') + "@x.io";
  const struct {
    std::string text;
    List want;
  } cases[] = {
      {" A@X.io ,a@x.io, b@y.co ", List{{"a@x.io", "b@y.co"}}},
      {"\u3000c@x.io\t", List{{"c@x.io"}}},
      {twenty, twentyList},
      {twenty + ",u0@x.io", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"a@x.io,", std::nullopt},
      {"a@xio", std::nullopt},
      {"a@.io", std::nullopt},
      {"a@x.", std::nullopt},
      {"a@@x.io", std::nullopt},
      {"a b@x.io", std::nullopt},
      {"a\x01@x.io", std::nullopt},
      {"a@x.io\x7f", std::nullopt},
      {"  " + local254 + " ", List{{local254}}},
      {"a" + local254, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CustomerIdeMembersController::emailList(c.text), c.want) << c.text;
  }
}

TEST_F(IdeMembers, ALoadTakesTheSnapshotAndNowFollowsTheServersClock) {
  serverSkew = -std::chrono::hours(3);
  const auto member = seedMember("member@example.com", "customer");
  auto members = controller();
  EXPECT_FALSE(members->writable());
  run(members->load());

  ASSERT_TRUE(members->members());
  EXPECT_TRUE(members->fresh());
  EXPECT_TRUE(members->writable());
  EXPECT_EQ(members->error(), std::nullopt);
  EXPECT_EQ(members->settleCount(), 1u);
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(members->members()->workspaceName, "팀");
  ASSERT_EQ(members->members()->members.size(), 2u);
  EXPECT_EQ(members->members()->find(member)->email, "member@example.com");
  EXPECT_EQ(members->members()->find(member)->enabledPermissions(), 1);

  // The server's clock runs three hours behind ours; `now` follows it.
  const auto observed = members->members()->observedAt;
  EXPECT_EQ(members->now(), observed);
  clock.advance(90s);
  EXPECT_EQ(members->now(), observed + 90s);

  // Without access a load sends nothing and drops the snapshot.
  allowed = false;
  run(members->load());
  EXPECT_EQ(members->members(), std::nullopt);
  EXPECT_EQ(members->error(), kAccessLost);
  EXPECT_EQ(requests("members"), 1);
}

TEST_F(IdeMembers, AnInviteWhoseReplyWasLostIsRetriedWithTheSameKeyAfterAReload) {
  auto members = controller();
  run(members->load());

  relay->loseInviteReplies = 1;
  EXPECT_FALSE(run(members->invite({"New@Example.com ", "new@example.com", "second@example.com"}, "customer")));
  EXPECT_EQ(members->error(), kWriteFailed);
  EXPECT_FALSE(members->writable());
  EXPECT_TRUE(members->members());
  EXPECT_EQ(catalogueRefreshes, 1);
  ASSERT_TRUE(members->pendingInvite());
  EXPECT_EQ(members->pendingInvite()->fingerprint, "customer|new@example.com,second@example.com");
  EXPECT_EQ(members->pendingInvite()->requestKey.size(), 48u);
  EXPECT_EQ(members->pendingInvite()->requestKey.find_first_not_of("0123456789abcdef"), std::string::npos);

  // Nothing is sent until a load confirms the snapshot again.
  EXPECT_FALSE(run(members->invite({"new@example.com", "second@example.com"}, "customer")));
  EXPECT_EQ(relay->inviteKeys.size(), 1u);
  run(members->load());
  EXPECT_TRUE(members->writable());
  // The first invite did reach the server.
  EXPECT_EQ(members->members()->invitations.size(), 2u);

  EXPECT_TRUE(run(members->invite({" NEW@example.com", "second@example.com"}, "customer")));
  ASSERT_EQ(relay->inviteKeys.size(), 2u);
  EXPECT_EQ(relay->inviteKeys[1], relay->inviteKeys[0]);
  EXPECT_EQ(members->pendingInvite(), std::nullopt);
  EXPECT_EQ(catalogueRefreshes, 2);
  ASSERT_EQ(members->members()->invitations.size(), 2u);
  for (const auto& invitation : members->members()->invitations) {
    EXPECT_EQ(invitation.deliveryState, "sent");
    EXPECT_EQ(invitation.daysLeft(members->now()), 7);
  }
  EXPECT_EQ(invitationMails(), (std::map<std::string, int>{{"new@example.com", 1}, {"second@example.com", 1}}));

  // After a success, and for another role or another set, the key is new.
  EXPECT_TRUE(run(members->invite({"third@example.com"}, "customer")));
  relay->loseInviteReplies = 1;
  EXPECT_FALSE(run(members->invite({"fourth@example.com"}, "customer")));
  run(members->load());
  EXPECT_TRUE(run(members->invite({"fourth@example.com"}, "admin")));
  ASSERT_EQ(relay->inviteKeys.size(), 5u);
  EXPECT_EQ(std::set<std::string>(relay->inviteKeys.begin(), relay->inviteKeys.end()).size(), 4u);
  EXPECT_EQ(members->members()->invitations.back().role, "admin");
}

TEST_F(IdeMembers, StaleVersionsFailTheWriteAndOnlyALoadEnablesChangesAgain) {
  const auto memberId = seedMember("member@example.com", "customer");
  auto members = controller();
  run(members->load());
  ASSERT_TRUE(run(members->invite({"guest@example.com"}, "customer")));

  // What the page shows, and another admin's change on the server after it was shown.
  CustomerIdeInvitation shownInvitation;
  CustomerIdeMember shownMember;
  const auto resendElsewhere = [&] {
    run(client->resendIdeInvitation(team, shownInvitation.id, shownInvitation.version));
  };
  const auto changeElsewhere = [&] { cloud->ideWorkspaces().seedMembership(team, memberId, "customer"); };
  const struct {
    const char* method;
    std::function<void()> elsewhere;
    std::function<awaitable<bool>()> write;
  } conflicts[] = {
      {"resend", resendElsewhere, [&] { return members->resend(shownInvitation); }},
      {"cancelInvitation", resendElsewhere, [&] { return members->cancel(shownInvitation); }},
      {"setMember", changeElsewhere, [&] { return members->setMember(shownMember, std::nullopt, false); }},
  };
  for (const auto& conflict : conflicts) {
    SCOPED_TRACE(conflict.method);
    run(members->load());
    shownInvitation = members->members()->invitations.at(0);
    shownMember = *members->members()->find(memberId);
    conflict.elsewhere();
    const auto sent = requests(conflict.method);
    const auto settled = members->settleCount();
    const auto refreshes = catalogueRefreshes;

    EXPECT_FALSE(run(conflict.write()));
    EXPECT_EQ(requests(conflict.method), sent + 1);
    EXPECT_EQ(members->error(), kWriteFailed);
    EXPECT_FALSE(members->fresh());
    EXPECT_FALSE(members->writable());
    EXPECT_TRUE(members->members());
    EXPECT_EQ(members->settleCount(), settled + 2);
    EXPECT_EQ(catalogueRefreshes, refreshes + 1);
    // Refused here while unconfirmed: nothing is sent.
    EXPECT_FALSE(run(conflict.write()));
    EXPECT_EQ(requests(conflict.method), sent + 1);
  }

  // After a reload the member as shown before it is older than the snapshot: refused here.
  run(members->load());
  EXPECT_TRUE(members->writable());
  EXPECT_FALSE(run(members->setMember(shownMember, "admin")));
  EXPECT_EQ(members->error(), kMemberChanged);
  EXPECT_EQ(requests("setMember"), 1);
  EXPECT_TRUE(members->writable());

  const auto current = *members->members()->find(memberId);
  EXPECT_TRUE(run(members->setMember(current, "admin")));
  EXPECT_EQ(members->error(), std::nullopt);
  EXPECT_EQ(members->members()->find(memberId)->role, "admin");
  EXPECT_TRUE(members->members()->find(memberId)->enabled);
  EXPECT_EQ(members->members()->find(memberId)->version, current.version + 1);

  EXPECT_TRUE(run(members->cancel(members->members()->invitations.at(0))));
  EXPECT_TRUE(members->members()->invitations.empty());
}

TEST_F(IdeMembers, TheLastActiveAdminCanNeitherBeDemotedNorSwitchedOff) {
  const auto customer = seedMember("customer@example.com", "customer");
  const auto disabledAdmin = seedMember("off@example.com", "admin", false);
  const auto blocked = seedMember("blocked@example.com", "admin");
  cloud->ideMembers().setBlocked(team, blocked, true);
  auto members = controller();
  run(members->load());
  const auto& snapshot = *members->members();
  EXPECT_FALSE(members->canChange(*snapshot.find(userId)));
  EXPECT_TRUE(members->canChange(*snapshot.find(customer)));
  EXPECT_TRUE(members->canChange(*snapshot.find(disabledAdmin)));
  EXPECT_FALSE(members->canChange(*snapshot.find(blocked)));

  ASSERT_TRUE(run(members->setMember(*members->members()->find(disabledAdmin), std::nullopt, true)));
  EXPECT_TRUE(members->canChange(*members->members()->find(userId)));
  // Demoting oneself goes through, but the snapshot after it is no longer this admin's to
  // read: the write counts as failed.
  EXPECT_FALSE(run(members->setMember(*members->members()->find(userId), "customer")));
  EXPECT_EQ(members->error(), kWriteFailed);
  EXPECT_FALSE(members->writable());
}

TEST_F(IdeMembers, ResultsThatArriveAfterAccessMovedChangeNothingOrDropTheSnapshot) {
  // What moves under a running invite, and what the invite's late reply then finds.
  enum class Move { deselected, otherUser, disposed, quietlyDisallowed };
  for (const auto move : {Move::deselected, Move::otherUser, Move::disposed, Move::quietlyDisallowed}) {
    SCOPED_TRACE(static_cast<int>(move));
    allowed = true;
    signedInAs.reset();
    auto members = controller();
    run(members->load());
    relay->holdNext();
    bool done = false;
    std::optional<bool> invited;
    start(members->invite({"late@example.com"}, "customer"), done, &invited);
    ASSERT_TRUE(runUntil([&] { return relay->holding(); }));
    EXPECT_TRUE(members->busy());

    switch (move) {
      case Move::deselected:
        allowed = false;
        members->accessChanged();
        break;
      case Move::otherUser:
        signedInAs = "00000000-0000-4000-8000-000000000000";
        members->accessChanged();
        break;
      case Move::disposed: members->dispose(); break;
      case Move::quietlyDisallowed: allowed = false; break;
    }
    const auto notified = notifications;
    const auto generation = members->generation();
    if (move != Move::quietlyDisallowed) {
      EXPECT_EQ(members->members(), std::nullopt);
    }
    if (move == Move::deselected || move == Move::otherUser) {
      EXPECT_FALSE(members->busy());
    }
    relay->release();
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(invited, false);
    EXPECT_EQ(members->members(), std::nullopt);
    EXPECT_EQ(members->generation(), generation);
    if (move == Move::disposed) {
      EXPECT_EQ(members->error(), std::nullopt);
      EXPECT_EQ(notifications, notified);
    } else if (move == Move::quietlyDisallowed) {
      // Nobody told the controller: the reply finds access gone and ends the write.
      EXPECT_EQ(members->error(), kAccessLost);
      EXPECT_FALSE(members->busy());
      EXPECT_EQ(notifications, notified + 1);
    } else {
      EXPECT_EQ(members->error(), kAccessLost);
      EXPECT_EQ(members->pendingInvite(), std::nullopt);
      EXPECT_EQ(notifications, notified);
    }
  }
}

TEST_F(IdeMembers, ALateReplyOfAnOlderLoadLeavesTheNewerSnapshotAlone) {
  auto members = controller();
  relay->holdNext();
  bool done = false;
  std::optional<bool> ignored;
  start([](CustomerIdeMembersController& c) -> awaitable<bool> {
    co_await c.load();
    co_return true;
  }(*members), done, &ignored);
  ASSERT_TRUE(runUntil([&] { return relay->holding(); }));
  allowed = false;
  members->accessChanged();
  allowed = true;
  run(members->load());
  ASSERT_TRUE(members->members());
  const auto notified = notifications;
  const auto settled = members->settleCount();

  relay->release();
  ASSERT_TRUE(runUntil([&] { return done; }));
  EXPECT_TRUE(members->members());
  EXPECT_TRUE(members->writable());
  EXPECT_EQ(members->error(), std::nullopt);
  EXPECT_EQ(members->settleCount(), settled);
  EXPECT_EQ(notifications, notified);
}

TEST_F(IdeMembers, ASnapshotOfAnotherWorkspaceIsAFailedLoad) {
  auto members = controller();
  run(members->load());
  relay->askFor = cloud->ideWorkspaces().seedWorkspace("다른 팀", userId);
  run(members->load());
  EXPECT_EQ(members->error(), "멤버 정보를 확인하지 못했어요. 다시 확인해 주세요.");
  EXPECT_FALSE(members->writable());
  ASSERT_TRUE(members->members());
  EXPECT_EQ(members->members()->workspaceId, team);
  EXPECT_EQ(catalogueRefreshes, 1);

  relay->askFor.reset();
  run(members->load());
  EXPECT_TRUE(members->writable());
  EXPECT_EQ(members->error(), std::nullopt);
}

}  // namespace
}  // namespace tarvik::testing
