#include "app/customer/team/customer_ide_members_page.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/controllers/customer_controller_test_support.hpp"
#include "app/customer/controllers/customer_ide_members_controller.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/customer/team/team_test_support.hpp"
#include "app/design/components/form/select.hpp"
#include "app/design/components/form/toggle.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace tarvik {
namespace members_page_test {

using namespace std::chrono_literals;
using team_test::byKey;

constexpr const char* kAdmin = "u-admin";
constexpr const char* kWorkspace = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const Microseconds kNow{std::chrono::microseconds(1'760'000'000'000'000)};

CustomerIdeMember person(std::string id, std::string name, std::string role, std::optional<Microseconds> seen) {
  CustomerIdeMember m;
  m.userId = std::move(id);
  m.role = std::move(role);
  m.enabled = true;
  m.version = 2;
  m.name = std::move(name);
  m.email = m.userId + "@example.com";
  m.lastSeenAt = seen;
  for (const auto& [key, label] : kIdeMemberPermissions) m.permissions[std::string(key)] = m.role == "admin" || key == "builder";
  return m;
}

/// The member calls of the cloud client on a snapshot kept here; a read can be held.
class RosterCalls final : public UnconfiguredCustomerService {
 public:
  explicit RosterCalls(boost::asio::any_io_executor executor) : readGate(std::move(executor)) {
    snapshot.workspaceId = kWorkspace;
    snapshot.workspaceName = "본사";
    snapshot.userId = kAdmin;
    snapshot.observedAt = kNow;
    CustomerIdeMember off = person("u-3", "최휴면", "customer", std::nullopt);
    off.enabled = false;
    snapshot.members = {person(kAdmin, "김관리", "admin", kNow - 59s), person("u-2", "박고객", "customer", kNow - 25h),
                        off};
    CustomerIdeInvitation failed;
    failed.id = std::string(48, 'f');
    failed.email = "lost@example.com";
    failed.role = "customer";
    failed.createdAt = kNow - 9 * 24h;
    failed.expiresAt = kNow - 2 * 24h;
    failed.deliveryState = "failed";
    snapshot.invitations = {failed};
  }
  awaitable<CustomerIdeMembers> ideMembers(std::string) override {
    co_await readGate.pass();
    co_return snapshot;
  }
  awaitable<void> setIdeMember(std::string, std::string userId, long long, std::string role, bool enabled) override {
    changes.push_back(userId + ":" + role + ":" + (enabled ? "on" : "off"));
    co_return;
  }

  CustomerIdeMembers snapshot;
  std::vector<std::string> changes;
  testing::CallGate readGate;
};

class MembersPage : public team_test::TeamViewTest {
 protected:
  void SetUp() override {
    TeamViewTest::SetUp();
    controller = std::make_unique<CustomerIdeMembersController>(
        service, kWorkspace, kAdmin, [] { return std::optional<std::string>(kAdmin); }, [] { return true; },
        []() -> awaitable<void> { co_return; }, [] { return kNow; });
  }
  void TearDown() override {
    TeamViewTest::TearDown();
    controller->dispose();
  }
  void show(double width = 1048) {
    tester.host().setSize({width, 900}, 1.0);
    mount({}, CustomerIdeMembersPage({.controller = controller.get()}));
  }
  bool toggleEnabled(const std::string& id) {
    const auto& toggle = tester.widget<kit::Toggle>(byKey("ide.members.enabled." + id));
    return toggle.props.enabled.value_or(static_cast<bool>(toggle.props.onChanged));
  }

  RosterCalls service{tester.loop().executor()};
  std::unique_ptr<CustomerIdeMembersController> controller;
};

TEST(MembersLastSeen, WholeUnitsCutTowardsZero) {
  for (auto [ago, want] : {std::pair<std::chrono::microseconds, std::string>{-5s, "지금"},
                           {59s, "지금"},
                           {2min, "2분 전"},
                           {61min, "1시간 전"},
                           {25h, "어제"},
                           {47h, "어제"},
                           {49h, "2일 전"}}) {
    EXPECT_EQ(customerIdeLastSeen(kNow - ago, kNow), want) << ago.count();
  }
  EXPECT_EQ(customerIdeLastSeen(std::nullopt, kNow), "접속 기록 없음");
}

TEST_F(MembersPage, BeforeTheFirstSnapshotTheCaptionHasPlaceholders) {
  service.readGate.arm();
  show();
  EXPECT_EQ(text("ide.members.caption"), "팀 · —명");
  EXPECT_TRUE(tester.exists(byKey("ide.members.loading")));
  service.readGate.release();
  settle();
  EXPECT_EQ(text("ide.members.caption"), "본사 · 3명");
  EXPECT_EQ(text("ide.members.seen.u-admin"), "지금");
  EXPECT_EQ(text("ide.members.seen.u-2"), "어제");
  EXPECT_EQ(text("ide.members.seen.u-3"), "접속 기록 없음");
  EXPECT_TRUE(tester.exists(byKey("ide.members.inspector.u-admin")));
}

TEST_F(MembersPage, TheInspectorStandsBesideTheRosterFromABodyOfAThousand) {
  for (auto [width, beside] : {std::pair{1048.0, true}, {1047.0, false}}) {
    SCOPED_TRACE(width);
    unmount();
    show(width);
    const auto roster = tester.getRect(byKey("ide.members.roster"));
    const auto inspector = tester.getRect(byKey("ide.members.inspector.u-admin"));
    if (beside) {
      EXPECT_DOUBLE_EQ(inspector.top, roster.top);
      EXPECT_DOUBLE_EQ(inspector.width(), 360);
      EXPECT_DOUBLE_EQ(inspector.left, roster.right + 16);
    } else {
      EXPECT_DOUBLE_EQ(inspector.top, roster.bottom + 16);
      EXPECT_DOUBLE_EQ(inspector.width(), roster.width());
    }
  }
  unmount();
  show(1048);
  expectGolden("members_page");
}

TEST_F(MembersPage, TheSoleAdminIsLockedAndSwitchingOffWaitsForTheConfirmation) {
  show();
  EXPECT_FALSE(toggleEnabled(kAdmin));
  EXPECT_FALSE(tester.widget<kit::Select<std::string>>(
                         byKey("ide.members.role.u-admin.2." + std::to_string(controller->settleCount())))
                   .props.enabled);
  EXPECT_TRUE(toggleEnabled("u-2"));

  tester.tap(byKey("ide.members.enabled.u-2"));
  settle();
  EXPECT_TRUE(service.changes.empty());
  ASSERT_TRUE(tester.exists(byKey("ide.members.disable.dialog")));
  tester.tap(byKey("ide.members.disable.submit"));
  settle();
  EXPECT_EQ(service.changes, std::vector<std::string>{"u-2:customer:off"});
  EXPECT_FALSE(tester.exists(byKey("ide.members.disable.dialog")));

  // Switching a member on needs no confirmation.
  tester.tap(byKey("ide.members.enabled.u-3"));
  settle();
  EXPECT_EQ(service.changes, (std::vector<std::string>{"u-2:customer:off", "u-3:customer:on"}));
}

TEST_F(MembersPage, AFailedDeliveryShowsEvenAfterExpiry) {
  // Narrower than the invitation table, the tab scrolls it sideways.
  show(700);
  tester.tap(byKey("ide.members.tab.1"));
  settle();
  EXPECT_TRUE(shows("lost@example.com"));
  // The card keeps to the page; only the table inside it scrolls.
  EXPECT_LE(tester.getRect(byKey("ide.members.invitations")).right, 700 - 24);
  EXPECT_TRUE(tester.exists(byKey("ide.members.invitations.header")));
  expectGolden("members_invitations_narrow");
  show();
  settle();
  EXPECT_TRUE(shows("전송 실패"));
  EXPECT_TRUE(shows("lost@example.com"));
  // The headings stand over their columns.
  EXPECT_EQ(tester.getRect(engine::find::text("역할")).left, tester.getRect(engine::find::text("고객")).left);
  expectGolden("members_invitations");
  tester.tap(byKey("ide.members.tab.2"));
  settle();
  EXPECT_TRUE(tester.exists(byKey("ide.members.customer.u-2")));
  EXPECT_TRUE(shows("고객 계정은 작업 공간에 공유한 앱만 확인할 수 있어요"));
  show(700);
  settle();
  expectGolden("members_customers_narrow");
}

/// A catalogue of two workspaces (an admin one and a customer one) and a member read per
/// workspace, counted.
class TeamCalls final : public UnconfiguredCustomerService {
 public:
  TeamCalls() {
    catalog = {.userId = kAdmin,
               .revision = 1,
               .selectedWorkspaceId = kWorkspace,
               .createdWorkspaceId = std::nullopt,
               .workspaces = {{.id = kWorkspace, .name = "본사", .role = "admin", .memberCount = 1},
                              {.id = std::string(48, 'b'), .name = "가게", .role = "admin", .memberCount = 1},
                              {.id = std::string(48, 'c'), .name = "협력사", .role = "customer", .memberCount = 1}}};
  }
  awaitable<CustomerIdeWorkspaces> listIdeWorkspaces() override { co_return catalog; }
  awaitable<CustomerIdeWorkspaces> selectIdeWorkspace(std::string key, long long) override {
    catalog.selectedWorkspaceId = key;
    ++catalog.revision;
    co_return catalog;
  }
  awaitable<CustomerIdeMembers> ideMembers(std::string key) override {
    reads.push_back(key);
    CustomerIdeMembers m;
    m.workspaceId = key;
    m.workspaceName = catalog.find(key)->name;
    m.userId = kAdmin;
    m.observedAt = kNow;
    m.members = {person(kAdmin, "김관리", "admin", std::nullopt)};
    co_return m;
  }
  std::optional<std::string> authenticatedUserId() const override { return kAdmin; }

  CustomerIdeWorkspaces catalog;
  std::vector<std::string> reads;
};

TEST_F(MembersPage, OnlyAnAdminOfTheOpenWorkspaceSeesItsMembersAndASwitchStartsAfresh) {
  static std::atomic<int> counter{0};
  const auto folder = std::filesystem::temp_directory_path() /
                      ("tarvik-members-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  std::filesystem::create_directories(folder);
  auto preferences = platform::PreferencesStore::openBlocking(tester.loop().executor(), folder / "preferences.json");
  TeamCalls team;
  CustomerIdeWorkspaceController workspaces([] { return true; }, team, [] { return std::optional<std::string>(kAdmin); },
                                            std::string(64, '0'), kAdmin, *preferences);
  auto run = [&](awaitable<void> task) {
    bool done = false;
    testing::startTask(tester.loop().context(), std::move(task), done);
    tester.runAsync([&] { return done; }, 5s);
    settle();
  };
  run(workspaces.initialize(false));
  tester.host().setSize({1048, 900}, 1.0);
  mount({}, CustomerIdeMembersWorkspacePage({.workspaces = &workspaces}));
  EXPECT_EQ(text("ide.members.caption"), "본사 · 1명");
  tester.tap(byKey("ide.members.tab.1"));
  settle();

  run([](CustomerIdeWorkspaceController& w) -> awaitable<void> {
    co_await w.selectWorkspace(std::string(48, 'b'));
  }(workspaces));
  EXPECT_EQ(text("ide.members.caption"), "가게 · 1명");
  // A new page: back on the members tab.
  EXPECT_TRUE(tester.exists(byKey("ide.members.roster")));
  EXPECT_EQ(team.reads, (std::vector<std::string>{kWorkspace, std::string(48, 'b')}));

  run([](CustomerIdeWorkspaceController& w) -> awaitable<void> {
    co_await w.selectWorkspace(std::string(48, 'c'));
  }(workspaces));
  EXPECT_TRUE(shows("관리자 권한을 확인해 주세요."));
  EXPECT_FALSE(tester.exists(byKey("ide.members.caption")));

  unmount();
  workspaces.dispose();
  tester.runAsync([] { return false; }, std::chrono::milliseconds(50));
  preferences.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace members_page_test
}  // namespace tarvik
