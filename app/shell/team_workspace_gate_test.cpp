#include "app/shell/team_workspace_gate.hpp"

#include "app/builder/builder_session_store.hpp"
#include "app/cloud/customer_controller.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/customer/controllers/customer_remote_controller.hpp"
#include "app/projects/project_registry.hpp"
#include "app/shell/desktop_session_database.hpp"
#include "app/shell/development_state_ports.hpp"
#include "app/shell/sign_out_flow.hpp"
#include "app/shell/workspace_resources_notices.hpp"
#include "app/shell/workspace_resources_remote_apps.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "platform/async/task_set.hpp"
#include "platform/crypto/content_hash.hpp"
#include "platform/prefs/preferences_store.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::team_workspace_gate_test {

using engine::find::byKey;

constexpr const char* kApi = "http://127.0.0.1:8080/";
constexpr const char* kUser = "0f8e2c1a-4b6d-4e8f-9a1b-2c3d4e5f6a7b";

engine::Key key(const std::string& value) { return engine::ValueKey(value); }

std::string hexId(char digit) { return std::string(48, digit); }

CustomerIdeWorkspace workspace(char digit, std::string name, std::string role) {
  return CustomerIdeWorkspace{.id = hexId(digit), .name = std::move(name), .role = std::move(role), .memberCount = 1};
}

/// The team-workspace calls answered from a catalogue kept here.
class FakeWorkspaces final : public UnconfiguredCustomerService {
 public:
  awaitable<CustomerIdeWorkspaces> listIdeWorkspaces() override {
    ++lists;
    if (failLists) throw platform::StateError("LIST_FAILED");
    co_return catalog;
  }
  awaitable<CustomerIdeWorkspaces> selectIdeWorkspace(std::string key, long long) override {
    catalog.selectedWorkspaceId = key;
    ++catalog.revision;
    co_return catalog;
  }
  std::optional<std::string> authenticatedUserId() const override { return catalog.userId; }

  CustomerIdeWorkspaces catalog;
  int lists = 0;
  bool failLists = false;
};

std::filesystem::path freshFolder() {
  static std::atomic<int> counter{0};
  auto folder = std::filesystem::temp_directory_path() /
                ("tarvik-gate-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

class GateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    folder = freshFolder();
    preferences = platform::PreferencesStore::openBlocking(t.loop().executor(), folder / "preferences.json");
    service.catalog.userId = kUser;
  }
  void TearDown() override {
    t.pumpWidget(engine::SizedBox({}));
    idle();
    preferences.reset();
    std::filesystem::remove_all(folder);
  }

  DesktopIdeWorkspaceHost::Props props() {
    return {.apiBase = kApi,
            .userId = kUser,
            .client = &service,
            .currentUserId = [] { return std::optional<std::string>(kUser); },
            .serverAvailable = [this] { return online; },
            .offline = offline,
            .signOut = [this] { ++signOuts; },
            .claimLaunchRoot = [this]() -> std::optional<std::filesystem::path> { return std::exchange(launch, {}); },
            .appBuilder = [this](engine::BuildContext&, const DesktopIdeWorkspaceContext& context,
                                 CustomerIdeWorkspaceController&) -> engine::WidgetRef {
              built = context;
              ++builds;
              return engine::Directionality({.textDirection = engine::TextDirection::ltr,
                                             .child = engine::Text({.key = key("app"), .text = context.scope})});
            },
            .preferences = preferences.get(),
            .applicationSupport = folder / "support",
            .prefetch = handedPrefetch};
  }

  void show() { t.pumpWidget(DesktopIdeWorkspaceHost(props())); }
  /// Loads begun before the view, as the program's start begins them, handed to it.
  std::shared_ptr<WorkspacePrefetch> handedPrefetch;
  /// Runs the loop and draws frames until `k` is shown (at most about 30 s).
  bool settleUntil(const std::string& k) {
    for (int i = 0; i < 3000; ++i) {
      if (t.exists(byKey(key(k)))) return true;
      t.runAsync([] { return false; }, std::chrono::milliseconds(10));
      t.pump();
    }
    return false;
  }
  /// The same until the button keyed `k` takes presses.
  bool settleUntilEnabled(const std::string& k) {
    for (int i = 0; i < 3000; ++i) {
      if (t.exists(byKey(key(k))) && t.widget<views::TarvikButton>(byKey(key(k))).props.onPressed) return true;
      t.runAsync([] { return false; }, std::chrono::milliseconds(10));
      t.pump();
    }
    return false;
  }
  /// Runs the loop and draws frames for a while, for work that should change nothing.
  void idle() {
    for (int i = 0; i < 10; ++i) {
      t.runAsync([] { return false; }, std::chrono::milliseconds(10));
      t.pump();
    }
  }
  std::string scopeOf(char digit) { return workspaceScopeOf(kApi, kUser, hexId(digit)); }

  engine::WidgetTester t{{800, 700}};
  std::filesystem::path folder;
  std::unique_ptr<platform::PreferencesStore> preferences;
  FakeWorkspaces service;
  bool online = true;
  bool offline = false;
  int signOuts = 0;
  std::optional<std::filesystem::path> launch;
  std::optional<DesktopIdeWorkspaceContext> built;
  int builds = 0;
};

TEST(WorkspaceKeys, ScopesAreDigestsOfTheirTextsAndKeepUsersApart) {
  EXPECT_EQ(workspaceHostKey(kApi, "u1"), "http://127.0.0.1:8080/|u1");
  EXPECT_EQ(workspaceCacheScope(kApi, "u1"), platform::contentHashOf("http://127.0.0.1:8080/|u1").hex());
  EXPECT_EQ(workspaceScopeOf(kApi, "u1", "w"), platform::contentHashOf("http://127.0.0.1:8080/|u1|w").hex());
  EXPECT_NE(workspaceCacheScope(kApi, "u1"), workspaceCacheScope(kApi, "u2"));
  EXPECT_NE(workspaceScopeOf(kApi, "u1", "w"), workspaceScopeOf(kApi, "u2", "w"));
  EXPECT_EQ(workspaceResourcesKey("abc", 3), "abc:3");
  EXPECT_EQ(agentTeamFolderOf("/s", "abc"), std::filesystem::path("/s/ide-workspaces/abc/agent-teams"));
  EXPECT_EQ(teamWorkspaceButtonLabel(workspace('a', "팀", "admin")), "팀 · Admin");
  EXPECT_EQ(teamWorkspaceButtonLabel(workspace('a', "팀", "customer")), "팀 · 고객");
}

TEST_F(GateTest, ACustomerWorkspaceKeepsTheGateUntilAnAdminOneIsChosen) {
  service.catalog.workspaces = {workspace('a', "가게", "customer"), workspace('b', "본사", "admin")};
  service.catalog.selectedWorkspaceId = hexId('a');
  launch = folder / "project";
  show();
  ASSERT_TRUE(settleUntil("ide.workspace.gate.workspace." + hexId('b')));
  EXPECT_TRUE(t.exists(engine::find::text(kGateCustomerRoleNotice)));
  EXPECT_EQ(builds, 0);

  // The list shows before the catalogue's cache write ends; the buttons wait for it.
  ASSERT_TRUE(settleUntilEnabled("ide.workspace.gate.workspace." + hexId('b')));
  t.tap(byKey(key("ide.workspace.gate.workspace." + hexId('b'))));
  ASSERT_TRUE(settleUntil("app"));
  ASSERT_TRUE(built);
  EXPECT_EQ(built->scope, scopeOf('b'));
  EXPECT_EQ(built->root, folder / "project");
  EXPECT_EQ(built->agents, folder / "support" / "ide-workspaces" / scopeOf('b') / "agent-teams");
  EXPECT_EQ(built->quarantinedSessions, 0u);
  ASSERT_NE(built->database, nullptr);
  EXPECT_FALSE(built->database->isClosed());
  // The launch folder was remembered as the workspace's last folder before the database.
  EXPECT_EQ(loadLastWorkspace(*preferences, scopeOf('b')), folder / "project");
  EXPECT_TRUE(std::filesystem::exists(DesktopSessionDatabase::fileOf(folder / "support", scopeOf('b'))));

  // Leaving releases what the chain opened.
  auto registry = built->projects;
  t.pumpWidget(engine::SizedBox({}));
  EXPECT_ANY_THROW((void)registry->addListener([] {}));
}

TEST_F(GateTest, RememberingTheSameFolderAgainLeavesThePreferencesFileAsItWas) {
  const auto file = folder / "preferences.json";
  // A write replaces the file, so a file that kept its inode was not written.
  auto inode = [&]() -> ino_t {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  auto remember = [&](std::optional<std::filesystem::path> root) {
    t.loop().runUntilComplete(rememberWorkspace(*preferences, scopeOf('a'), std::move(root)));
  };
  remember(folder / "project");
  const auto written = inode();
  ASSERT_NE(written, 0u);
  remember(folder / "project");
  EXPECT_EQ(inode(), written);
  EXPECT_EQ(loadLastWorkspace(*preferences, scopeOf('a')), folder / "project");
  remember(folder / "other");
  EXPECT_EQ(loadLastWorkspace(*preferences, scopeOf('a')), folder / "other");
  remember(std::nullopt);
  EXPECT_EQ(loadLastWorkspace(*preferences, scopeOf('a')), std::nullopt);
}

TEST_F(GateTest, OnlySignOutWorksWithoutTheServer) {
  service.catalog.workspaces = {workspace('a', "본사", "customer")};
  service.catalog.selectedWorkspaceId = hexId('a');
  show();
  ASSERT_TRUE(settleUntil("ide.workspace.gate.workspace." + hexId('a')));
  online = false;
  show();
  idle();
  EXPECT_TRUE(t.exists(byKey(key("ide.workspace.gate.notice"))));
  EXPECT_TRUE(t.exists(engine::find::text(kGateServerNotice)));
  const int listsBefore = service.lists;
  for (const std::string& k : std::vector<std::string>{"ide.workspace.gate.invitations", "ide.workspace.gate.workspace." + hexId('a'),
                              "ide.workspace.gate.create", "ide.workspace.gate.refresh"}) {
    t.tap(byKey(key(k)));
    t.pump();
  }
  idle();
  EXPECT_EQ(service.lists, listsBefore);
  EXPECT_EQ(service.catalog.selectedWorkspaceId, hexId('a'));
  ASSERT_TRUE(settleUntilEnabled("ide.workspace.gate.sign_out"));
  t.tap(byKey(key("ide.workspace.gate.sign_out")));
  EXPECT_EQ(signOuts, 1);
}

TEST_F(GateTest, TheListIsReadAgainOnlyWhenTheConnectionComesBack) {
  service.catalog.workspaces = {workspace('a', "가게", "customer")};
  service.catalog.selectedWorkspaceId = hexId('a');
  // The cached list is what an offline start reads.
  t.loop().runUntilComplete(preferences->setString(std::string(kIdeWorkspaceCachePrefix) + workspaceCacheScope(kApi, kUser),
                             service.catalog.encode()));
  offline = true;
  show();
  ASSERT_TRUE(settleUntil("ide.workspace.gate.workspace." + hexId('a')));
  EXPECT_EQ(service.lists, 0);
  for (const bool next : {true, false, false, true, false}) {
    offline = next;
    show();
    idle();
  }
  EXPECT_EQ(service.lists, 2);
}

TEST_F(GateTest, AStoredRowThatFailsItsCheckIsSetAsideAndTheWorkspaceOpens) {
  service.catalog.workspaces = {workspace('b', "본사", "admin")};
  service.catalog.selectedWorkspaceId = hexId('b');
  {
    auto database = t.loop().runUntilComplete(DesktopSessionDatabase::open(folder / "support", scopeOf('b')));
    database->writeSession({{"version", 1}, {"id", "good"}, {"project", "p"}, {"createdAt", "2026-01-01T00:00:00"}});
    database->writeSession({{"version", 9}, {"id", "bad"}, {"project", "p"}, {"createdAt", "2026-01-01T00:00:00"}});
  }
  show();
  ASSERT_TRUE(settleUntil("app"));
  EXPECT_EQ(built->quarantinedSessions, 1u);
  const auto rows = built->database->readSessions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], "good");
  BuilderSessionStore::validateRow(rows[0]);
}

TEST_F(GateTest, ANewerDatabaseKeepsTheFailureScreenUntilRetriedAfterTheFix) {
  service.catalog.workspaces = {workspace('b', "본사", "admin")};
  service.catalog.selectedWorkspaceId = hexId('b');
  const auto file = DesktopSessionDatabase::fileOf(folder / "support", scopeOf('b'));
  std::filesystem::create_directories(file.parent_path());
  const auto setVersion = [&](int version) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  };
  setVersion(2);
  show();
  ASSERT_TRUE(settleUntil("tarvik.workspace.local.failed"));
  EXPECT_EQ(builds, 0);
  t.tap(byKey(key("tarvik.workspace.local.sign_out")));
  EXPECT_EQ(signOuts, 1);
  setVersion(1);
  t.tap(byKey(key("tarvik.workspace.local.retry")));
  ASSERT_TRUE(settleUntil("app"));
  EXPECT_GT(builds, 0);
}

TEST_F(GateTest, AFailedResourceLoadOffersARetryThatStartsOver) {
  service.catalog.workspaces = {workspace('b', "본사", "admin")};
  service.catalog.selectedWorkspaceId = hexId('b');
  const std::string registryKey = "tarvik.projects.v1." + scopeOf('b');
  t.loop().runUntilComplete(preferences->setString(registryKey, "{\"not\":\"a list\"}"));
  launch = folder / "launched";
  show();
  ASSERT_TRUE(settleUntil("tarvik.workspace.resources.failed"));
  t.loop().runUntilComplete(preferences->remove(registryKey));
  t.tap(byKey(key("tarvik.workspace.resources.retry")));
  ASSERT_TRUE(settleUntil("app"));
  // The registry failed before the launch folder was claimed, so the retry claims it.
  EXPECT_EQ(built->root, folder / "launched");
}

// A start loads the workspace selected at the last start while it asks for the list; the
// list's selection decides what is shown, and the launch folder goes to that workspace only.
TEST_F(GateTest, TheLastSelectedWorkspaceLoadsEarlyButTheListDecides) {
  struct Case {
    const char* name;
    char cached;
    char selected;
    bool brokenRegistry;
    // Begun before the view and handed to it, as the program's start does.
    bool handed = false;
  };
  platform::TaskSet early(t.loop().executor(), "tarvik.test.prefetch");
  for (const Case& c : {Case{"same", 'b', 'b', false}, Case{"another", 'a', 'b', false}, Case{"broken", 'b', 'b', true},
                        Case{"same, handed", 'b', 'b', false, true}, Case{"another, handed", 'a', 'b', false, true}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    handedPrefetch.reset();
    SetUp();
    service.lists = 0;
    service.catalog.workspaces = {workspace('a', "지점", "admin"), workspace('b', "본사", "admin")};
    service.catalog.selectedWorkspaceId = hexId(c.cached);
    t.loop().runUntilComplete(preferences->setString(
        std::string(kIdeWorkspaceCachePrefix) + workspaceCacheScope(kApi, kUser), service.catalog.encode()));
    service.catalog.selectedWorkspaceId = hexId(c.selected);
    {
      auto database = t.loop().runUntilComplete(DesktopSessionDatabase::open(folder / "support", scopeOf(c.selected)));
      database->writeSession({{"version", 9}, {"id", "bad"}, {"project", "p"}, {"createdAt", "2026-01-01T00:00:00"}});
    }
    const std::string registryKey = "tarvik.projects.v1." + scopeOf(c.selected);
    if (c.brokenRegistry) t.loop().runUntilComplete(preferences->setString(registryKey, "{\"not\":\"a list\"}"));
    launch = folder / "launched";
    if (c.handed) {
      handedPrefetch = startWorkspacePrefetch(kApi, kUser, *preferences, folder / "support", early);
      ASSERT_NE(handedPrefetch, nullptr);
      EXPECT_EQ(handedPrefetch->scope(), scopeOf(c.cached));
    }
    show();
    if (c.brokenRegistry) {
      ASSERT_TRUE(settleUntil("tarvik.workspace.resources.failed"));
      EXPECT_EQ(builds, 0);
      t.loop().runUntilComplete(preferences->remove(registryKey));
      t.tap(byKey(key("tarvik.workspace.resources.retry")));
    }
    ASSERT_TRUE(settleUntil("app"));
    EXPECT_EQ(service.lists, 1);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->scope, scopeOf(c.selected));
    EXPECT_EQ(built->root, folder / "launched");
    // The first open set the bad row aside, also when the registry then failed.
    EXPECT_EQ(built->quarantinedSessions, c.brokenRegistry ? 0u : 1u);
    ASSERT_NE(built->database, nullptr);
    EXPECT_FALSE(built->database->isClosed());
    EXPECT_EQ(loadLastWorkspace(*preferences, scopeOf(c.selected)), folder / "launched");
    if (c.cached != c.selected) EXPECT_EQ(loadLastWorkspace(*preferences, scopeOf(c.cached)), std::nullopt);
    built.reset();
    builds = 0;
  }
}

// The chain's screens stand in the product's dark theme, whatever the desktop's mode: each
// state is drawn under both modes and compared with one golden.
TEST(TeamWorkspaceGateGolden, EveryStateInBothDesktopModes) {
  engine::ReducedMotion::Scope motion(true);
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  const auto noop = [] {};
  TeamWorkspaceGateModel listed{.loaded = true,
                                .activeRole = "customer",
                                .workspaces = {workspace('a', "성수 가게", "customer"), workspace('b', "본사 개발팀", "admin")},
                                .onInvitations = noop,
                                .onSelect = [](const std::string&) {},
                                .onCreate = noop,
                                .onRefresh = noop,
                                .onSignOut = noop};
  TeamWorkspaceGateModel busy = listed;
  busy.busy = true;
  busy.activeRole.reset();
  TeamWorkspaceGateModel failed = listed;
  failed.activeRole.reset();
  failed.serverAvailable = false;
  failed.error = "작업 공간 목록을 불러오지 못했어요. 서버에 닿지 못했어요. 연결을 확인해 주세요.";
  TeamWorkspaceGateModel empty{.loaded = true, .onCreate = noop, .onRefresh = noop, .onSignOut = noop};
  struct Case {
    std::string name;
    engine::WidgetRef screen;
    bool animated = false;
  };
  std::vector<Case> cases{
      {"gate_list", teamWorkspaceGateScreen(listed)},
      {"gate_busy", teamWorkspaceGateScreen(busy), true},
      {"gate_offline_error", teamWorkspaceGateScreen(failed)},
      {"gate_empty", teamWorkspaceGateScreen(empty)},
      {"resources_opening", workspaceWaitingScreen({}, std::string(WorkspaceResources::kOpening)), true},
      {"resources_failed",
       workspaceFailureScreen({}, std::string(WorkspaceResources::kFailed), {{{}, "다시 시도", noop}})},
      {"local_opening", workspaceWaitingScreen({}, std::string(DesktopLocalWorkspace::kOpening)), true},
      {"local_failed", workspaceFailureScreen({}, std::string(DesktopLocalWorkspace::kFailed),
                                              {{{}, "다시 시도", noop}, {{}, "로그아웃", noop}})},
  };
  for (const auto& c : cases) {
    for (const auto brightness : {engine::Brightness::light, engine::Brightness::dark}) {
      SCOPED_TRACE(c.name + (brightness == engine::Brightness::dark ? " dark" : " light"));
      engine::WidgetTester t({720, 640});
      t.pumpWidget(engine::MediaQuery({.data = {.size = {720, 640}, .platformBrightness = brightness},
                                       .child = workspaceChainApp({}, c.screen)}));
      if (c.animated) {
        t.pump(std::chrono::milliseconds(16));
      } else {
        t.pumpAndSettle();
      }
      const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/team_workspace_" + c.name + ".png");
      EXPECT_TRUE(result.matches) << result.message;
    }
  }
}

}  // namespace tarvik::team_workspace_gate_test

namespace tarvik::team_workspace_gate_test {

/// Session rows in memory whose writes fail while `failing` is set.
class FlakyRows final : public BuilderSessionRows {
 public:
  explicit FlakyRows(bool* failing) : failing_(failing) {}
  void writeSession(const nlohmann::ordered_json&) override {
    if (*failing_) throw std::runtime_error("disk full");
  }
  void activate(const std::string&, const std::string&) override {
    if (*failing_) throw std::runtime_error("disk full");
  }
  std::vector<nlohmann::ordered_json> readSessions() override { return {}; }
  void close() override {}

 private:
  bool* failing_;
};

TEST(LocalWorkspaceStatus, TheStripSaysWhatHappenedAndOffersARetryOnlyForAFailedSave) {
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  struct Case {
    const char* name;
    bool failSave;
    bool offline;
    std::size_t quarantined;
    bool strip, retry, quarantineLine;
  };
  for (const auto& c : {Case{"nothing", false, false, 0, false, false, false},
                        Case{"offline", false, true, 0, true, false, false},
                        Case{"save failed", true, true, 2, true, true, true},
                        Case{"set aside", false, false, 2, true, false, true}}) {
    SCOPED_TRACE(c.name);
    bool failing = c.failSave;
    BuilderSessionStore store(std::make_unique<FlakyRows>(&failing));
    if (c.failSave) store.startNew("p");
    engine::WidgetTester t({640, 200});
    t.pumpWidget(workspaceChainApp({}, LocalWorkspaceStatus({.store = &store,
                                                             .sessions = engine::ColoredBox({.key = key("sessions"), .color = engine::Color(0xFF0D0F12)}),
                                                             .restoredOffline = c.offline,
                                                             .quarantinedSessions = c.quarantined})));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(byKey(key("sessions"))));
    EXPECT_EQ(t.exists(byKey(key("tarvik.workspace.status"))), c.strip);
    EXPECT_EQ(t.exists(byKey(key("tarvik.workspace.status.retry_save"))), c.retry);
    EXPECT_EQ(t.exists(byKey(key("tarvik.workspace.status.quarantined"))), c.quarantineLine);
    if (c.failSave) {
      EXPECT_TRUE(t.exists(engine::find::text(std::string(BuilderSessionStore::kSaveErrorText))));
      const auto golden = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/local_workspace_status_save_failed_dark.png");
      EXPECT_TRUE(golden.matches) << golden.message;
      failing = false;
      t.tap(byKey(key("tarvik.workspace.status.retry_save")));
      t.pump();
      EXPECT_FALSE(t.exists(byKey(key("tarvik.workspace.status.retry_save"))));
      EXPECT_TRUE(t.exists(engine::find::text(LocalWorkspaceStatus::kOfflineText)));
    } else if (c.offline) {
      EXPECT_TRUE(t.exists(engine::find::text(LocalWorkspaceStatus::kOfflineText)));
    }
    store.dispose();
  }
  EXPECT_EQ(LocalWorkspaceStatus::quarantineText(0), std::nullopt);
}

TEST(DesktopConnectionNotice, TextsAndWhereTheActionsGo) {
  EXPECT_EQ(desktopConnectionNoticeText(CustomerConnectionStatus::online, "x").title, "");
  EXPECT_EQ(desktopConnectionNoticeText(CustomerConnectionStatus::requiresAuthentication, std::nullopt).body,
            "작업을 저장한 뒤 다시 로그인해 주세요.");
  EXPECT_EQ(desktopConnectionNoticeText(CustomerConnectionStatus::requiresAuthentication, "세션이 끝났어요").body,
            "세션이 끝났어요");
  EXPECT_EQ(desktopConnectionNoticeText(CustomerConnectionStatus::reconnected, std::nullopt).title, "다시 연결됐어요");
  for (const auto& [width, scale, below] :
       {std::tuple{719.0, 1.0, true}, {720.0, 1.0, false}, {900.0, 1.5, false}, {900.0, 1.51, true}}) {
    EXPECT_EQ(DesktopConnectionNotice::compact(width, scale), below) << width << " " << scale;
  }
}

}  // namespace tarvik::team_workspace_gate_test

namespace tarvik::team_workspace_gate_test {

TEST(DesktopRemoteApps, OneControllerPerClientHandedToTheAreaWithTheRequest) {
  engine::WidgetTester t({640, 400});
  UnconfiguredCustomerService first, second;
  std::vector<CustomerRemoteController*> seen;
  std::vector<std::optional<std::string>> names;
  auto props = [&](UnconfiguredCustomerService* client) {
    return DesktopRemoteApps::Props{
        .client = client,
        .executor = t.loop().executor(),
        .clock = &t.clock(),
        .serverAllowed = true,
        .pendingName = "꽃집",
        .area = [&](engine::BuildContext&, CustomerRemoteController& controller, bool allowed,
                    const std::optional<std::string>& name) -> engine::WidgetRef {
          EXPECT_TRUE(allowed);
          seen.push_back(&controller);
          names.push_back(name);
          return engine::SizedBox({});
        }};
  };
  t.pumpWidget(DesktopRemoteApps(props(&first)));
  t.pumpWidget(DesktopRemoteApps(props(&first)));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(names[0], std::optional<std::string>("꽃집"));
  t.pumpWidget(DesktopRemoteApps(props(&second)));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[2], seen[1]);
  t.pumpWidget(engine::SizedBox({}));
}

}  // namespace tarvik::team_workspace_gate_test

namespace tarvik::team_workspace_gate_test {

TEST_F(GateTest, AccessInputsFollowTheCatalogueAndItsOfflineCopy) {
  service.catalog.workspaces = {workspace('a', "가게", "customer"), workspace('b', "본사", "admin")};
  service.catalog.selectedWorkspaceId = hexId('b');
  t.loop().runUntilComplete(preferences->setString(
      std::string(kIdeWorkspaceCachePrefix) + workspaceCacheScope(kApi, kUser), service.catalog.encode()));
  for (const bool offlineStart : {true, false}) {
    SCOPED_TRACE(offlineStart ? "offline copy" : "server");
    CustomerIdeWorkspaceController controller([] { return true; }, service, [] { return std::optional<std::string>(kUser); },
                                              workspaceCacheScope(kApi, kUser), kUser, *preferences);
    t.loop().runUntilComplete(controller.initialize(offlineStart));
    const auto in = developmentAccessInputs(controller, nullptr, offlineStart);
    EXPECT_EQ(in.role, std::optional<std::string>("admin"));
    EXPECT_EQ(in.catalogConfirmed, !offlineStart);
    EXPECT_EQ(in.signedIn, std::nullopt);
    EXPECT_TRUE(DevelopmentAccess::localAllowed(in));
    EXPECT_EQ(DevelopmentAccess::remoteAllowed(in), !offlineStart);
    controller.dispose();
  }
}

}  // namespace tarvik::team_workspace_gate_test

namespace tarvik::team_workspace_gate_test {

TEST_F(GateTest, ATeamSwitchWaitsForTheDepartureStepAndStopsWhenItRefuses) {
  service.catalog.workspaces = {workspace('a', "가게", "admin"), workspace('b', "본사", "admin")};
  service.catalog.selectedWorkspaceId = hexId('b');
  CustomerIdeWorkspaceController controller([] { return true; }, service, [] { return std::optional<std::string>(kUser); },
                                            workspaceCacheScope(kApi, kUser), kUser, *preferences);
  t.loop().runUntilComplete(controller.initialize(false));
  auto registry = t.loop().runUntilComplete(
      ProjectRegistry::load(scopeOf('b'), preferencesRegistryStorage(*preferences), nullptr));
  std::vector<std::string> steps;
  DevelopmentState state({.executor = t.loop().executor(),
                          .scope = scopeOf('b'),
                          .projects = registry,
                          .preferences = preferences.get(),
                          .closeAgentTeam = [&]() -> awaitable<void> {
                            steps.push_back("agent team");
                            co_return;
                          }});
  int running = 0;
  bool agree = false;
  auto flow = std::make_unique<SignOutFlow>(SignOutFlow::Options{
      .state = &state,
      .runningAgentTasks = [&]() -> awaitable<int> { co_return running; },
      .workbenchMounted = [] { return true; },
      .confirmWorkspaceChange = [&](std::string) -> awaitable<bool> { co_return agree; },
      .releaseBuilderSessions = [&] { steps.push_back("builder sessions"); }});
  flow->attachDeparture(controller);

  running = 1;
  EXPECT_FALSE(t.loop().runUntilComplete(controller.selectWorkspace(hexId('a'))));
  EXPECT_EQ(controller.selectedId(), hexId('b'));
  EXPECT_TRUE(steps.empty());

  running = 0;
  EXPECT_TRUE(t.loop().runUntilComplete(controller.selectWorkspace(hexId('a'))));
  EXPECT_EQ(controller.selectedId(), hexId('a'));
  EXPECT_EQ(steps, (std::vector<std::string>{"agent team", "builder sessions"}));

  // Once the flow is gone the controller switches without it.
  flow.reset();
  steps.clear();
  EXPECT_TRUE(t.loop().runUntilComplete(controller.selectWorkspace(hexId('b'))));
  EXPECT_TRUE(steps.empty());
  state.dispose();
  registry->dispose();
  controller.dispose();
}

}  // namespace tarvik::team_workspace_gate_test

namespace tarvik::team_workspace_gate_test {

// The banner's alerts and buttons are the product's dark ones.
TEST(DesktopConnectionNoticeGolden, EachStatusInsideAndBelowTheAlert) {
  engine::ReducedMotion::Scope motion(true);
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  const auto noop = [] {};
  struct Case {
    std::string name;
    DesktopConnectionNoticeState state;
    double width;
  };
  const std::vector<Case> cases{
      {"reconnected_720", {.status = CustomerConnectionStatus::reconnected, .showSessions = noop}, 720},
      {"requires_authentication_720",
       {.status = CustomerConnectionStatus::requiresAuthentication, .recheck = noop, .signInAgain = noop, .saveAll = noop},
       720},
      {"requires_authentication_719",
       {.status = CustomerConnectionStatus::requiresAuthentication, .recheck = noop, .signInAgain = noop, .saveAll = noop},
       719},
      {"offline_checking_720",
       {.status = CustomerConnectionStatus::offline, .message = "서버에 닿지 못했어요.", .checking = true, .recheck = noop},
       720},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t({c.width + 32, 260});
    const auto state = c.state;
    t.pumpWidget(workspaceChainApp(
        {}, engine::ColoredBox({.color = engine::Color(0xFF0D0F12),
                                .child = engine::Align(
                                    {.alignment = engine::Alignment::topLeft(),
                                     .child = engine::Padding(
                                         {.padding = engine::EdgeInsets::all(16),
                                          .child = engine::Builder({.builder = [state](engine::BuildContext& context) {
                                            return desktopConnectionNoticeView(state, context);
                                          }})})})})));
    t.pumpAndSettle();
    const bool below = c.width < 720;
    const auto alert = t.getRect(byKey(key("desktop.connection." + std::string(c.name.starts_with("requires")
                                                                                    ? "requiresAuthentication"
                                                                                    : c.name.substr(0, c.name.find('_'))))));
    const auto retry = c.name.starts_with("reconnected") ? t.getRect(byKey(key("desktop.connection.sessions")))
                                                         : t.getRect(byKey(key("desktop.connection.retry")));
    EXPECT_EQ(retry.top >= alert.bottom, below);
    const auto result =
        t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/desktop_connection_" + c.name + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace tarvik::team_workspace_gate_test

namespace tarvik::team_workspace_gate_test {

TEST_F(GateTest, ADatabaseOpenedForAViewThatWentAwayIsClosedWhenItArrives) {
  service.catalog.workspaces = {workspace('b', "본사", "admin")};
  service.catalog.selectedWorkspaceId = hexId('b');
  const auto file = DesktopSessionDatabase::fileOf(folder / "support", scopeOf('b'));
  const auto wal = std::filesystem::path(file.string() + "-wal");
  show();
  ASSERT_TRUE(settleUntil("app"));
  // An open connection in write-ahead-log mode keeps its log file; the last close removes it.
  EXPECT_TRUE(std::filesystem::exists(wal));
  t.pumpWidget(engine::SizedBox({}));
  idle();
  EXPECT_FALSE(std::filesystem::exists(wal));

  // Without the list of the last start, the database opens beside the resources only once
  // the list is in, so the view can go while it opens.
  t.loop().runUntilComplete(preferences->remove(std::string(kIdeWorkspaceCachePrefix) + workspaceCacheScope(kApi, kUser)));
  show();
  ASSERT_TRUE(settleUntil("tarvik.workspace.local.opening"));
  t.pumpWidget(engine::SizedBox({}));
  idle();
  EXPECT_EQ(builds, 1);
  EXPECT_FALSE(std::filesystem::exists(wal));
}

}  // namespace tarvik::team_workspace_gate_test
