#include "app/customer/team/customer_ide_workspace_menu.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/controllers/customer_controller_test_support.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/customer/team/team_test_support.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/menu/menu_item.hpp"
#include "app/views/tarvik_button.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

namespace tarvik {
namespace workspace_menu_test {

using team_test::byKey;

constexpr const char* kUser = "0f8e2c1a-4b6d-4e8f-9a1b-2c3d4e5f6a7b";
constexpr const char* kScope = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string hexId(char digit) { return std::string(48, digit); }

/// The team-workspace calls answered from a catalogue kept here; a list can be held.
class MenuWorkspaces final : public UnconfiguredCustomerService {
 public:
  explicit MenuWorkspaces(boost::asio::any_io_executor executor) : listGate(executor), selectGate(executor) {}
  awaitable<CustomerIdeWorkspaces> listIdeWorkspaces() override {
    co_await listGate.pass();
    co_return catalog;
  }
  awaitable<CustomerIdeWorkspaces> createIdeWorkspace(std::string name, std::string) override {
    catalog.workspaces.push_back({.id = hexId('c'), .name = name, .role = "admin", .memberCount = 1});
    CustomerIdeWorkspaces reply = catalog;
    reply.createdWorkspaceId = hexId('c');
    co_return reply;
  }
  awaitable<CustomerIdeWorkspaces> selectIdeWorkspace(std::string key, long long) override {
    selected.push_back(key);
    if (onSelect) onSelect();
    co_await selectGate.pass();
    catalog.selectedWorkspaceId = key;
    ++catalog.revision;
    co_return catalog;
  }
  std::optional<std::string> authenticatedUserId() const override { return kUser; }

  CustomerIdeWorkspaces catalog;
  std::vector<std::string> selected;
  std::function<void()> onSelect;
  testing::CallGate listGate;
  testing::CallGate selectGate;
};

class WorkspaceMenu : public team_test::TeamViewTest {
 protected:
  void SetUp() override {
    TeamViewTest::SetUp();
    static std::atomic<int> counter{0};
    folder = std::filesystem::temp_directory_path() /
             ("tarvik-menu-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(folder);
    preferences = platform::PreferencesStore::openBlocking(tester.loop().executor(), folder / "preferences.json");
    service.catalog = {.userId = kUser,
                       .revision = 1,
                       .selectedWorkspaceId = hexId('a'),
                       .createdWorkspaceId = std::nullopt,
                       .workspaces = {{.id = hexId('a'), .name = "본사", .role = "admin", .memberCount = 12, .appCount = 4},
                                      {.id = hexId('b'), .name = "👩‍👩‍👧 가족 가게", .role = "customer", .memberCount = 3,
                                       .appCount = 1}}};
  }
  void TearDown() override {
    TeamViewTest::TearDown();
    if (controller) controller->dispose();
    controller.reset();
    // Lets a cache write that is still on its way land, and the switch that waits for it
    // end, before the folder goes (a reload waits for the write in flight).
    if (preferences) tester.loop().runUntilComplete(preferences->reload());
    tester.runAsync([] { return false; }, std::chrono::milliseconds(50));
    preferences.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  void start(bool offline = false, std::optional<int> openWorkspaceAppCount = std::nullopt) {
    controller = std::make_unique<CustomerIdeWorkspaceController>([this] { return online; }, service,
                                                                  [] { return std::optional<std::string>(kUser); },
                                                                  kScope, kUser, *preferences);
    run(controller->initialize(offline));
    mount({}, engine::Align({.alignment = engine::Alignment::topLeft(),
                             .child = engine::Padding({.padding = engine::EdgeInsets::all(16),
                                                       .child = CustomerIdeWorkspaceMenu(
                                                           {.controller = controller.get(),
                                                            .openWorkspaceAppCount = openWorkspaceAppCount})})}));
  }

  void run(awaitable<void> task) {
    bool done = false;
    testing::startTask(tester.loop().context(), std::move(task), done);
    tester.runAsync([&] { return done; }, std::chrono::seconds(5));
    settle();
  }

  void openMenu() {
    tester.tap(byKey("ide.workspace.menu"));
    // The pointer leaves, so that the trigger's tooltip does not cover the list.
    tester.hover({700, 560});
    settle();
    tester.pump(std::chrono::milliseconds(400));
    settle();
  }
  bool itemEnabled(const std::string& key) { return tester.widget<kit::MenuItem>(byKey(key)).isEnabled(); }
  /// Settles until `done` holds: the switch after a creation waits for cache writes that
  /// run off the loop, in their own time.
  bool settleUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      settle();
    }
    return true;
  }

  bool buttonEnabled(const std::string& key) {
    return static_cast<bool>(tester.widget<views::TarvikButton>(byKey(key)).props.onPressed);
  }

  std::filesystem::path folder;
  std::unique_ptr<platform::PreferencesStore> preferences;
  MenuWorkspaces service{tester.loop().executor()};
  std::unique_ptr<CustomerIdeWorkspaceController> controller;
  bool online = true;
};

TEST(FirstGrapheme, KeepsAWholeEmojiSequenceOrACombinedLetter) {
  for (auto [name, want] : {std::pair<std::string, std::string>{"본사", "본"},
                            {"👩‍👩‍👧 가족", "👩‍👩‍👧"},
                            {"e\xCC\x81quipe", "e\xCC\x81"},
                            {"🇰🇷팀", "🇰🇷"}}) {
    EXPECT_EQ(firstGraphemeOf(name), want) << name;
  }
}

TEST_F(WorkspaceMenu, ListsTheCatalogueWithRolesCountsAndTheOpenWorkspace) {
  start();
  EXPECT_EQ(text("ide.workspace.menu.name"), "본사");
  openMenu();
  ASSERT_TRUE(tester.exists(byKey("ide.workspace.memberships")));
  const auto& first = tester.widget<kit::MenuItem>(byKey("ide.workspace.select." + hexId('a')));
  EXPECT_TRUE(first.props.selected);
  EXPECT_TRUE(first.props.trailing);
  const auto& second = tester.widget<kit::MenuItem>(byKey("ide.workspace.select." + hexId('b')));
  EXPECT_FALSE(second.props.selected);
  EXPECT_TRUE(shows("Admin 12명 · 앱 4"));
  EXPECT_TRUE(shows("고객 3명 · 앱 1"));
  EXPECT_TRUE(shows("사용 중"));
  EXPECT_FALSE(tester.exists(byKey("ide.workspace.offline")));
  expectGolden("workspace_menu_open");

  // The open workspace can be chosen like any other; the controller decides.
  tester.tap(byKey("ide.workspace.select." + hexId('b')));
  settle();
  EXPECT_FALSE(tester.exists(byKey("ide.workspace.memberships")));
  EXPECT_EQ(service.selected, std::vector<std::string>{hexId('b')});
  EXPECT_EQ(text("ide.workspace.menu.name"), "👩‍👩‍👧 가족 가게");
}

// The trigger sits at the top of the window, so its tooltip turns below it, where the
// list opens: while the list is open the trigger has no tooltip.
TEST_F(WorkspaceMenu, TheTooltipKeepsOffTheOpenListAndTheOpenWorkspaceCountsThisComputersApps) {
  start(false, 3);
  auto rest = [&] {
    settle();
    tester.pump(std::chrono::milliseconds(400));
    settle();
  };
  tester.hover(tester.getCenter(byKey("ide.workspace.menu")));
  rest();
  EXPECT_TRUE(shows("회사·팀 작업 공간 전환"));
  // Opened with the pointer left resting on the trigger.
  tester.tap(byKey("ide.workspace.menu"));
  rest();
  ASSERT_TRUE(tester.exists(byKey("ide.workspace.memberships")));
  EXPECT_FALSE(shows("회사·팀 작업 공간 전환"));
  EXPECT_TRUE(shows("Admin 12명 · 앱 3")) << "the open workspace counts the apps this computer lists";
  EXPECT_TRUE(shows("고객 3명 · 앱 1")) << "the others keep the catalogue's count";
  expectGolden("workspace_menu_open_pointer_on_trigger");

  // Closed again, the trigger's tooltip is back for a pointer that comes to rest on it.
  tester.tap(byKey("ide.workspace.menu"));
  tester.hover({700, 560});
  rest();
  EXPECT_FALSE(tester.exists(byKey("ide.workspace.memberships")));
  tester.hover(tester.getCenter(byKey("ide.workspace.menu")));
  rest();
  EXPECT_TRUE(shows("회사·팀 작업 공간 전환"));
}

TEST_F(WorkspaceMenu, WhatIsEnabledWhileOfflineRefreshingOrSwitching) {
  start();
  openMenu();
  const std::string a = "ide.workspace.select." + hexId('a');
  EXPECT_TRUE(itemEnabled(a));
  EXPECT_TRUE(itemEnabled("ide.workspace.invitations"));
  EXPECT_TRUE(itemEnabled("ide.workspace.create"));

  // The menu reads the test again at its next rebuild.
  online = false;
  run(controller->refresh());
  EXPECT_FALSE(itemEnabled(a));
  EXPECT_FALSE(itemEnabled("ide.workspace.invitations"));
  EXPECT_FALSE(itemEnabled("ide.workspace.create"));
  EXPECT_TRUE(tester.exists(byKey("ide.workspace.select." + hexId('b'))));

  online = true;
  service.listGate.arm();
  bool refreshed = false;
  testing::startTask(tester.loop().context(), controller->refresh(), refreshed);
  settle();
  ASSERT_TRUE(controller->busy());
  EXPECT_FALSE(itemEnabled(a));
  EXPECT_TRUE(itemEnabled("ide.workspace.invitations"));
  EXPECT_FALSE(itemEnabled("ide.workspace.create"));
  service.listGate.release();
  tester.runAsync([&] { return refreshed; }, std::chrono::seconds(5));
  settle();

  service.selectGate.arm();
  tester.tap(byKey("ide.workspace.select." + hexId('b')));
  settle();
  ASSERT_TRUE(controller->switching());
  EXPECT_FALSE(tester.widget<kit::Button>(byKey("ide.workspace.menu")).props.onPressed);
  service.selectGate.release();
  settle();
}

TEST_F(WorkspaceMenu, WithoutACatalogueOnlyTheInboxAndCreateShow) {
  online = false;
  start(true);
  ASSERT_FALSE(controller->catalog());
  EXPECT_EQ(text("ide.workspace.menu.name"), "작업 공간 선택");
  openMenu();
  EXPECT_TRUE(tester.exists(byKey("ide.workspace.invitations")));
  EXPECT_TRUE(tester.exists(byKey("ide.workspace.create")));
  EXPECT_FALSE(tester.exists(byKey("ide.workspace.select." + hexId('a'))));
  EXPECT_TRUE(tester.exists(byKey("ide.workspace.error")));
}

TEST_F(WorkspaceMenu, ACachedCatalogueShowsTheOfflineNote) {
  start();
  unmount();
  controller->dispose();
  controller.reset();
  online = false;
  start(true);
  ASSERT_TRUE(controller->offline());
  openMenu();
  EXPECT_TRUE(tester.exists(byKey("ide.workspace.select." + hexId('b'))));
  EXPECT_TRUE(tester.exists(byKey("ide.workspace.offline")));
  expectGolden("workspace_menu_offline");
}

TEST_F(WorkspaceMenu, CreatingRefusesABlankNameAndClosesBeforeTheSwitch) {
  start();
  openMenu();
  tester.tap(byKey("ide.workspace.create"));
  settle();
  ASSERT_TRUE(tester.exists(byKey("ide.workspace.create.dialog")));
  tester.tap(byKey("ide.workspace.create.submit"));
  settle();
  ASSERT_TRUE(tester.exists(byKey("ide.workspace.create.dialog")));
  EXPECT_EQ(text("ide.workspace.create.error"), "작업 공간 이름을 1~80자로 입력해 주세요.");
  expectGolden("workspace_create_refused");

  bool dialogShownAtSwitch = true;
  service.onSelect = [&] { dialogShownAtSwitch = tester.exists(byKey("ide.workspace.create.submit")) &&
                                                 buttonEnabled("ide.workspace.create.submit"); };
  tester.enterText(byKey("ide.workspace.create.name"), "  새 지점 ");
  settle();
  tester.tap(byKey("ide.workspace.create.submit"));
  ASSERT_TRUE(settleUntil([&] { return !service.selected.empty() && text("ide.workspace.menu.name") == "새 지점"; }))
      << "no switch to the new workspace";
  EXPECT_EQ(service.selected, std::vector<std::string>{hexId('c')});
  EXPECT_FALSE(dialogShownAtSwitch);
  // The dialog was closed before the switch; on a slow machine its way out may still run.
  EXPECT_TRUE(settleUntil([&] { return !tester.exists(byKey("ide.workspace.create.dialog")); }))
      << "the dialog stays after the switch";
  EXPECT_EQ(text("ide.workspace.menu.name"), "새 지점");
}

}  // namespace workspace_menu_test
}  // namespace tarvik
