// The team-workspace controller against devcloud on loopback: real HTTP, a fake clock, a
// preferences file in the test's folder. A relaying client can hold a call back or lose
// its reply after the server acted.

#include "app/customer/controllers/customer_ide_workspace_controller.hpp"

#include "app/cloud/cloud_test_support.hpp"
#include "app/customer/controllers/customer_controller_test_support.hpp"
#include "devcloud/devcloud_ide_workspaces.hpp"
#include "platform/net/http_errors.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <sys/stat.h>


namespace tarvik::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kScope = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* kNameRefused = "작업 공간 이름을 1~80자로 입력해 주세요.";

/// Relays the team-workspace calls to a real client. `hold` makes the next list wait
/// until `release`; `loseCreateReplies` drops that many create replies after the server
/// made the workspace.
class RelayedWorkspaces final : public UnconfiguredCustomerService {
 public:
  RelayedWorkspaces(boost::asio::any_io_executor executor, UnconfiguredCustomerService& real)
      : gate_(std::move(executor)), real_(real) {}

  void hold() { gate_.arm(); }
  void release() { gate_.release(); }

  awaitable<CustomerIdeWorkspaces> listIdeWorkspaces() override {
    co_await gate_.pass();
    co_return co_await real_.listIdeWorkspaces();
  }
  awaitable<CustomerIdeWorkspaces> createIdeWorkspace(std::string name, std::string requestKey) override {
    keys.push_back(requestKey);
    names.push_back(name);
    auto reply = co_await real_.createIdeWorkspace(name, requestKey);
    if (loseCreateReplies > 0) {
      --loseCreateReplies;
      throw platform::HttpClientError("connection reset");
    }
    if (forgetCreatedId) reply.createdWorkspaceId.reset();
    co_return reply;
  }
  awaitable<CustomerIdeWorkspaces> selectIdeWorkspace(std::string workspaceKey, long long expectedRevision) override {
    co_return co_await real_.selectIdeWorkspace(workspaceKey, expectedRevision);
  }

  int loseCreateReplies = 0;
  bool forgetCreatedId = false;
  std::vector<std::string> keys;
  std::vector<std::string> names;

 private:
  CallGate gate_;
  UnconfiguredCustomerService& real_;
};

class IdeWorkspaces : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    client = &newClient();
    signInByMail(*client, "owner@example.com");
    userId = client->authenticatedUserId().value_or("");
    relay = std::make_unique<RelayedWorkspaces>(loop.executor(), *client);
    preferences = platform::PreferencesStore::openBlocking(loop.executor(), directory / "preferences.json");
  }
  void TearDown() override {
    relay.reset();
    preferences.reset();
    CloudFixture::TearDown();
  }

  std::unique_ptr<CustomerIdeWorkspaceController> controller() {
    auto made = std::make_unique<CustomerIdeWorkspaceController>(
        [this] { return online; }, *relay, [this] { return client->authenticatedUserId(); }, kScope, userId,
        *preferences, [this] { return "key" + std::to_string(++keysDrawn); });
    made->addListener([this] { ++notifications; }).release();
    return made;
  }

  devcloud::DevCloudIdeWorkspaces& seeds() { return cloud->ideWorkspaces(); }
  devcloud::Account account() { return *cloud->store().account(userId); }
  int switchRequests() { return cloud->requests("customerIdeWorkspace/switchWorkspace"); }

  /// A second workspace "팀" of which the user is an administrator; gives its id.
  std::string seedTeam() {
    const auto other = cloud->store().findOrCreateAccount("boss@example.com");
    const auto team = seeds().seedWorkspace("팀", other.id);
    seeds().seedMembership(team, userId, "admin");
    return team;
  }

  CustomerServerService* client = nullptr;
  std::string userId;
  std::unique_ptr<RelayedWorkspaces> relay;
  std::unique_ptr<platform::PreferencesStore> preferences;
  bool online = true;
  int keysDrawn = 0;
  int notifications = 0;
};

TEST_F(IdeWorkspaces, RefreshTakesTheServiceSelectionAndCachesTheCatalogueForAnOfflineStart) {
  ASSERT_EQ(userId.size(), 36u);
  auto first = controller();
  run(first->initialize(false));
  ASSERT_TRUE(first->loaded());
  EXPECT_EQ(first->error(), std::nullopt);
  ASSERT_EQ(first->catalog()->workspaces.size(), 1u);
  EXPECT_TRUE(first->catalog()->workspaces[0].isDefault);
  EXPECT_EQ(first->selectedId(), first->catalog()->workspaces[0].id);
  // A customer account is a customer in its own workspace too.
  EXPECT_EQ(first->selected()->role, "customer");
  EXPECT_FALSE(first->offline());
  EXPECT_FALSE(first->busy());
  ASSERT_TRUE(preferences->getString(first->cacheKey()));
  EXPECT_EQ(*preferences->getString(first->cacheKey()), first->catalog()->encode());

  online = false;
  auto second = controller();
  run(second->initialize(true));
  EXPECT_TRUE(second->loaded());
  EXPECT_TRUE(second->offline());
  EXPECT_EQ(second->catalog(), first->catalog());
  EXPECT_EQ(second->selected(), first->selected());
  EXPECT_EQ(second->error(), std::nullopt);
}

TEST_F(IdeWorkspaces, TheCachedCatalogueIsWrittenOnlyWhenTheListChanged) {
  const auto file = directory / "preferences.json";
  // A write replaces the file, so a file that kept its inode was not written.
  auto inode = [&]() -> ino_t {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  run(controller()->initialize(false));
  const auto written = inode();
  ASSERT_NE(written, 0u);

  // The same list on the next start leaves the file as it was.
  auto same = controller();
  run(same->initialize(false));
  EXPECT_EQ(same->error(), std::nullopt);
  EXPECT_EQ(inode(), written);

  // Another workspace makes another list, which replaces the cached one.
  seedTeam();
  run(same->refresh());
  EXPECT_EQ(same->error(), std::nullopt);
  ASSERT_EQ(same->catalog()->workspaces.size(), 2u);
  EXPECT_EQ(preferences->getString(same->cacheKey()), same->catalog()->encode());
}

TEST_F(IdeWorkspaces, AnOfflineStartWithoutACacheRecordWaitsForTheConnection) {
  online = false;
  auto workspaces = controller();
  run(workspaces->initialize(true));
  EXPECT_FALSE(workspaces->loaded());
  EXPECT_EQ(workspaces->error(), "이 계정의 작업 공간 기록을 열지 못했어요. 연결 후 다시 확인해 주세요.");

  run(workspaces->refresh());
  EXPECT_FALSE(workspaces->loaded());
  EXPECT_EQ(workspaces->error(),
            "작업 공간을 확인하지 못했어요. 지금은 서버를 쓸 수 없는 상태예요. 연결과 로그인을 확인해 주세요.");

  online = true;
  run(workspaces->refresh());
  EXPECT_TRUE(workspaces->loaded());
  EXPECT_FALSE(workspaces->offline());
  EXPECT_EQ(workspaces->error(), std::nullopt);
  EXPECT_EQ(workspaces->selectedId(), workspaces->catalog()->selectedWorkspaceId);
}

TEST_F(IdeWorkspaces, ARefreshKeepsTheOpenWorkspaceWhenItsRoleChangedOrItWasTakenAway) {
  const auto team = seedTeam();
  auto workspaces = controller();
  run(workspaces->initialize(false));
  ASSERT_TRUE(run(workspaces->selectWorkspace(team)));
  EXPECT_EQ(workspaces->selected()->memberCount, 2);

  // Same role, one more member: the open record follows.
  seeds().seedMembership(team, cloud->store().findOrCreateAccount("third@example.com").id, "customer");
  run(workspaces->refresh());
  EXPECT_EQ(workspaces->selected()->memberCount, 3);
  EXPECT_FALSE(workspaces->accessRevoked());

  seeds().seedMembership(team, userId, "customer");
  run(workspaces->refresh());
  EXPECT_EQ(workspaces->selectedId(), team);
  EXPECT_EQ(workspaces->selected()->role, "admin");
  EXPECT_EQ(workspaces->catalog()->find(team)->role, "customer");
  EXPECT_TRUE(workspaces->accessRevoked());

  // Re-selecting the open workspace while revoked reopens it with its new role.
  ASSERT_TRUE(run(workspaces->selectWorkspace(team)));
  EXPECT_EQ(workspaces->selected()->role, "customer");
  EXPECT_FALSE(workspaces->accessRevoked());

  seeds().removeMembership(team, userId);
  run(workspaces->refresh());
  EXPECT_EQ(workspaces->selectedId(), team);
  EXPECT_TRUE(workspaces->accessRevoked());
}

TEST_F(IdeWorkspaces, TheDepartureDecidesWhetherASwitchIsSentAndRaisesTheEpoch) {
  const auto team = seedTeam();
  auto workspaces = controller();
  run(workspaces->initialize(false));
  const auto home = *workspaces->selectedId();

  std::vector<std::string> asked;
  bool agree = false;
  workspaces->attachDeparture(this, [&](std::string name) -> awaitable<bool> {
    asked.push_back(name);
    co_return agree;
  });

  EXPECT_FALSE(run(workspaces->selectWorkspace(home)));
  EXPECT_TRUE(asked.empty());

  EXPECT_FALSE(run(workspaces->selectWorkspace(team)));
  EXPECT_EQ(asked, std::vector<std::string>{"팀"});
  EXPECT_EQ(switchRequests(), 0);
  EXPECT_EQ(workspaces->switchEpoch(), 0);
  EXPECT_EQ(workspaces->error(), std::nullopt);
  EXPECT_EQ(workspaces->selectedId(), home);

  agree = true;
  EXPECT_TRUE(run(workspaces->selectWorkspace(team)));
  EXPECT_EQ(workspaces->selectedId(), team);
  EXPECT_EQ(workspaces->switchEpoch(), 1);
  EXPECT_FALSE(workspaces->switching());
  EXPECT_EQ(CustomerIdeWorkspaces::fromJson(Json::parse(*preferences->getString(workspaces->cacheKey()))).selectedWorkspaceId,
            team);

  // Detaching another state keeps the callback; detaching ours drops it, and a switch
  // without one leaves the epoch alone.
  int other = 0;
  workspaces->detachDeparture(&other);
  EXPECT_TRUE(run(workspaces->selectWorkspace(home)));
  EXPECT_EQ(workspaces->switchEpoch(), 2);
  workspaces->detachDeparture(this);
  EXPECT_TRUE(run(workspaces->selectWorkspace(team)));
  EXPECT_EQ(workspaces->switchEpoch(), 2);
}

TEST_F(IdeWorkspaces, AStaleRevisionAfterAnAgreedDepartureFailsAndStillRaisesTheEpoch) {
  const auto team = seedTeam();
  auto workspaces = controller();
  run(workspaces->initialize(false));
  const auto home = *workspaces->selectedId();
  workspaces->attachDeparture(this, [](std::string) -> awaitable<bool> { co_return true; });

  // Another window of the same user switches first.
  auto elsewhere = controller();
  run(elsewhere->initialize(false));
  ASSERT_TRUE(run(elsewhere->selectWorkspace(team)));

  EXPECT_FALSE(run(workspaces->selectWorkspace(team)));
  EXPECT_EQ(workspaces->error(), "작업 공간을 바꾸지 못했어요. (서버 응답 409) 기존 작업 기록을 다시 엽니다.");
  EXPECT_EQ(workspaces->switchEpoch(), 1);
  EXPECT_EQ(workspaces->selectedId(), home);
  EXPECT_FALSE(workspaces->departureFailed());

  run(workspaces->refresh());
  EXPECT_TRUE(run(workspaces->selectWorkspace(team)));
  EXPECT_EQ(workspaces->switchEpoch(), 2);
}

TEST_F(IdeWorkspaces, AThrowingDepartureBlocksUntilALaterOneAgrees) {
  const auto team = seedTeam();
  auto workspaces = controller();
  run(workspaces->initialize(false));
  bool fail = true;
  workspaces->attachDeparture(this, [&](std::string) -> awaitable<bool> {
    if (fail) throw std::runtime_error("project still open");
    co_return true;
  });

  EXPECT_FALSE(run(workspaces->selectWorkspace(team)));
  EXPECT_TRUE(workspaces->departureFailed());
  EXPECT_EQ(workspaces->error(), "실행 중인 작업의 종료를 확인하지 못했어요. 전환을 다시 시도해 주세요.");
  EXPECT_EQ(workspaces->switchEpoch(), 0);
  EXPECT_EQ(switchRequests(), 0);

  fail = false;
  EXPECT_TRUE(run(workspaces->selectWorkspace(team)));
  EXPECT_FALSE(workspaces->departureFailed());
  EXPECT_EQ(workspaces->error(), std::nullopt);
}

TEST_F(IdeWorkspaces, ACreateWhoseReplyWasLostIsRetriedWithTheSameKey) {
  auto workspaces = controller();
  run(workspaces->initialize(false));
  const auto home = workspaces->selectedId();

  relay->loseCreateReplies = 1;
  EXPECT_EQ(run(workspaces->createWorkspace("  디자인 팀 ")), std::nullopt);
  EXPECT_EQ(workspaces->error(), "작업 공간을 만들지 못했어요. 서버에 닿지 못했어요. 연결을 확인해 주세요.");

  const auto created = run(workspaces->createWorkspace("디자인 팀"));
  ASSERT_TRUE(created);
  EXPECT_EQ(created->name, "디자인 팀");
  EXPECT_EQ(created->role, "admin");
  EXPECT_EQ(relay->names, (std::vector<std::string>{"디자인 팀", "디자인 팀"}));
  EXPECT_EQ(relay->keys, (std::vector<std::string>{"key1", "key1"}));
  EXPECT_EQ(workspaces->catalog()->workspaces.size(), 2u);
  EXPECT_EQ(workspaces->selectedId(), home);
  EXPECT_EQ(workspaces->error(), std::nullopt);

  ASSERT_TRUE(run(workspaces->createWorkspace("디자인 팀")));
  EXPECT_EQ(relay->keys.back(), "key2");
  EXPECT_EQ(workspaces->catalog()->workspaces.size(), 3u);
}

TEST_F(IdeWorkspaces, ACreateReplyThatNamesNoNewWorkspaceFailsAndKeepsItsKey) {
  auto workspaces = controller();
  run(workspaces->initialize(false));
  relay->forgetCreatedId = true;
  EXPECT_EQ(run(workspaces->createWorkspace("팀")), std::nullopt);
  EXPECT_EQ(workspaces->error(), "작업 공간을 만들지 못했어요. 같은 이름으로 재시도하면 같은 요청을 확인합니다.");
  relay->forgetCreatedId = false;
  ASSERT_TRUE(run(workspaces->createWorkspace("팀")));
  EXPECT_EQ(relay->keys, (std::vector<std::string>{"key1", "key1"}));
}

TEST_F(IdeWorkspaces, NamesOutsideTheRulesAreRefusedWithoutARequest) {
  auto workspaces = controller();
  run(workspaces->initialize(false));
  std::string longest;
  for (int i = 0; i < 80; ++i) longest += "가";
  for (const std::string& name : {std::string(""), std::string(" \t "), longest + "나", std::string("a\nb"),
                                 std::string("a\x7f")}) {
    EXPECT_EQ(run(workspaces->createWorkspace(name)), std::nullopt) << name;
    EXPECT_EQ(workspaces->error(), kNameRefused) << name;
  }
  EXPECT_TRUE(relay->keys.empty());
  EXPECT_TRUE(run(workspaces->createWorkspace(longest)));
}

TEST_F(IdeWorkspaces, NothingChangesOrNotifiesAfterDispose) {
  auto workspaces = controller();
  relay->hold();
  bool done = false;
  startTask(loop.context(), workspaces->refresh(), done);
  ASSERT_TRUE(runUntil([&] { return workspaces->busy(); }));
  workspaces->dispose();
  const auto before = notifications;
  relay->release();
  ASSERT_TRUE(runUntil([&] { return done; }));
  EXPECT_EQ(notifications, before);
  EXPECT_EQ(workspaces->catalog(), std::nullopt);
  EXPECT_EQ(workspaces->error(), std::nullopt);

  run(workspaces->initialize(false));
  EXPECT_FALSE(run(workspaces->selectWorkspace("x")));
  EXPECT_EQ(run(workspaces->createWorkspace("팀")), std::nullopt);
  EXPECT_EQ(notifications, before);
}

TEST_F(IdeWorkspaces, ACacheScopeOtherThan64LowerCaseHexDigitsIsRefused) {
  for (const std::string& scope : {std::string(""), std::string(63, 'a'), std::string(64, 'A'), std::string(65, 'a')}) {
    EXPECT_THROW(CustomerIdeWorkspaceController([] { return true; }, *relay, [] { return std::nullopt; }, scope,
                                                userId, *preferences),
                 platform::FormatError)
        << scope;
  }
}

}  // namespace
}  // namespace tarvik::testing
