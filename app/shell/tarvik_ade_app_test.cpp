#include "app/shell/tarvik_ade_app.hpp"

#include "app/agent/agent_test_support.hpp"
#include "app/agent/views/managed_agent_chat_view.hpp"
#include "app/agent/views/managed_file_review_page.hpp"
#include "app/agent_team/agent_team_loader.hpp"
#include "app/agent_team/agent_team_page.hpp"
#include "app/builder/views/workspace_chat_view.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/contracts/contract_registry.hpp"
#include "app/contracts/ide_ai_client.hpp"
#include "app/contracts/ide_ai_transport.hpp"
#include "app/contracts/language_service_ports.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/knowledge/views/knowledge_page.hpp"
#include "app/main_window/renewal_app_rename.hpp"
#include "app/main_window/renewal_apps_page.hpp"
#include "app/main_window/renewal_shell.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/projects/deployment_configuration.hpp"
#include "app/projects/deployment_controller.hpp"
#include "app/projects/views/deployment_page.hpp"
#include "app/projects/views/operational_logs_page.hpp"
#include "app/projects/views/project_deployment_panel.hpp"
#include "app/projects/views/project_environment_page.hpp"
#include "app/settings/trust_store.hpp"
#include "app/settings/views/about_section.hpp"
#include "app/settings/views/settings_section.hpp"
#include "app/shell/desktop_session_database.hpp"
#include "app/shell/explorer_tree.hpp"
#include "app/shell/launch_folder.hpp"
#include "app/shell/managed_workspace_sessions.hpp"
#include "app/shell/tarvik_workbench.hpp"
#include "app/shell/team_workspace_gate.hpp"
#include "app/shell/workbench_services.hpp"
#include "app/source_control/git_test_repository.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/approval_summary.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace tarvik::tarvik_ade_app_test {

using namespace std::chrono_literals;
using engine::find::byKey;

constexpr const char* kAdeApi = "http://127.0.0.1:8080/";
constexpr const char* kAdeUser = "0f8e2c1a-4b6d-4e8f-9a1b-2c3d4e5f6a7b";

/// A model that is never asked: no turn starts here.
class SilentModel final : public IdeAiTransport {
 public:
  awaitable<nlohmann::ordered_json> turn(platform::CancelSignal, nlohmann::ordered_json, std::string) override {
    throw std::logic_error("no turn expected");
  }
};

engine::Key adeKey(std::string name) { return engine::ValueKey(std::move(name)); }

/// The children of this process, read from every thread's list.
std::vector<std::string> adeChildProcesses() {
  std::vector<std::string> pids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    std::string pid;
    while (in >> pid) pids.push_back(pid);
  }
  return pids;
}

/// One admin team workspace, already selected, as the cloud would answer.
class OneAdminWorkspace final : public UnconfiguredCustomerService {
 public:
  OneAdminWorkspace() {
    catalog.userId = kAdeUser;
    catalog.workspaces = {CustomerIdeWorkspace{.id = std::string(48, 'a'), .name = "본사", .role = "admin", .memberCount = 1}};
    catalog.selectedWorkspaceId = std::string(48, 'a');
  }
  awaitable<CustomerIdeWorkspaces> listIdeWorkspaces() override { co_return catalog; }
  awaitable<CustomerIdeWorkspaces> selectIdeWorkspace(std::string key, long long) override {
    catalog.selectedWorkspaceId = key;
    co_return catalog;
  }
  std::optional<std::string> authenticatedUserId() const override { return catalog.userId; }
  CustomerIdeWorkspaces catalog;
};

/// The team-workspace gate of one admin over a temporary git folder named at launch,
/// building the development environment as the program does.
class TarvikAdeAppTest : public source_control_test::GitRepositoryTest {
 protected:
  void SetUp() override {
    GitRepositoryTest::SetUp();
    initRepository();
    put("README.md", "# demo\n");
    put("lib/main.dart", "void main() {\n  print('hello');\n}\n");
    commitAll("init");
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    t = std::make_unique<engine::WidgetTester>(engine::Size{1280, 760});
    systemClock = std::make_unique<platform::SystemClock>(t->loop().context());
    preferences = platform::PreferencesStore::openBlocking(t->loop().executor(), base / "preferences.json");
    registerContracts();
  }
  void TearDown() override {
    if (t) {
      t->pumpWidget(engine::SizedBox({}));
      // The stops that disposal started run out before the folder goes.
      t->runAsync([] { return adeChildProcesses().empty(); }, 5s);
      // Writes are one at a time: once this one is on disk, none the window started is
      // still in flight when the loop goes (the store would cancel it into a dead loop).
      if (preferences) t->loop().runUntilComplete(preferences->setBool("tarvik.test.teardown", true));
      t.reset();
    }
    preferences.reset();
    GitRepositoryTest::TearDown();
  }

  void registerContracts() {
    ToolchainProcessLauncher::Options options;
    options.parentEnvironment = EnvironmentMap{{"PATH", (base / "bin").string() + ":/usr/bin:/bin"},
                                               {"HOME", home.string()},
                                               {"XDG_CONFIG_HOME", (home / ".config").string()}};
    options.ptySpawner = std::make_shared<DesktopPtySpawner>(t->loop().executor(), *systemClock);
    contracts.registerContract<ProcessLauncher>(std::make_shared<ToolchainProcessLauncher>(t->loop().executor(), options));
    contracts.registerContract<DiagnosticsSink>(std::make_shared<TarvikDiagnosticsSink>());
    contracts.registerContract<SemanticTokenSink>(std::make_shared<TarvikSemanticTokenSink>());
  }

  engine::WidgetRef gate() {
    return DesktopIdeWorkspaceHost({
        .key = adeKey(workspaceHostKey(kAdeApi, kAdeUser)),
        .apiBase = kAdeApi,
        .userId = kAdeUser,
        .client = &service,
        .currentUserId = [] { return std::optional<std::string>(kAdeUser); },
        .serverAvailable = [] { return true; },
        .signOut = [this] { ++signOuts; },
        .claimLaunchRoot = [this]() -> std::optional<std::filesystem::path> { return std::exchange(launch, {}); },
        .appBuilder = [this](engine::BuildContext&, const DesktopIdeWorkspaceContext& context,
                             CustomerIdeWorkspaceController& workspaces) -> engine::WidgetRef {
          workspacesSeen = &workspaces;
          return TarvikAdeApp({.key = adeKey(context.scope),
                               .executor = t->loop().executor(),
                               .clock = &t->clock(),
                               .context = context,
                               .contracts = &contracts,
                               .preferences = preferences.get(),
                               .account = {.email = "admin@tarvik.test", .displayName = " ", .businessName = "타르빅"},
                               .signOut = [this]() -> awaitable<bool> {
                                 ++signOuts;
                                 auto* wb = workbench();
                                 folderClosedAtSignOut = wb && wb->services().scope() && wb->services().scope()->isClosed();
                                 co_return true;
                               },
                               .workspaces = &workspaces,
                               .ideAi = ideAi.get(),
                               .pickFolder = pickFolder,
                               .claimLaunchNotice = launchNotice});
        },
        .preferences = preferences.get(),
        .applicationSupport = base / "support"});
  }

  /// Keeps a picture of the window in the folder named by TARVIK_ADE_SHOTS, when set.
  void shoot(const std::string& name) const {
    const char* out = std::getenv("TARVIK_ADE_SHOTS");
    if (!out) return;
    const auto png = t->capture().encodePng();
    std::ofstream(std::string(out) + "/" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }

  bool settleUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      if (done()) return true;
      t->runAsync(done, 50ms);
      t->pump();
    }
    return done();
  }

  TarvikWorkbenchState* workbench() {
    auto found = t->findAll(engine::find::byType<TarvikWorkbench>());
    if (found.empty()) return nullptr;
    auto* element = dynamic_cast<engine::StatefulElement*>(found.front());
    return element ? dynamic_cast<TarvikWorkbenchState*>(&element->state()) : nullptr;
  }

  std::unique_ptr<engine::WidgetTester> t;
  std::unique_ptr<platform::SystemClock> systemClock;
  std::unique_ptr<platform::PreferencesStore> preferences;
  ContractRegistry contracts;
  OneAdminWorkspace service;
  std::optional<std::filesystem::path> launch;
  std::function<std::optional<std::string>()> launchNotice;
  TarvikAdeApp::PickFolder pickFolder{};
  SilentModel model;
  /// None: the window has no AI service, so no managed sessions.
  std::unique_ptr<IdeAiClient> ideAi;
  int signOuts = 0;
  bool folderClosedAtSignOut = false;
  CustomerIdeWorkspaceController* workspacesSeen = nullptr;
};

TEST_F(TarvikAdeAppTest, AnAdminPassesTheGateToTheWorkbenchOnTheLaunchFolderAndReachesTheDashboard) {
  launch = root;
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] {
    auto* wb = workbench();
    return wb && wb->services().scope() && wb->explorerTree().outline() && wb->gitBranch().has_value();
  }));
  EXPECT_EQ(t->widget<TarvikWorkbench>(engine::find::byType<TarvikWorkbench>()).props.folder, std::optional(root));
  // The account line falls back to the business name when the display name is blank.
  EXPECT_EQ(t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.accountName, "타르빅");
  // The explorer lists the folder; the window starts in chat mode, whose code face (and the
  // explorer's rows in it) is built once it is first shown.
  const auto rows = workbench()->explorerTree().outline()->rows();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const views::TarvikTreeRow& r) { return r.node.path == "README.md"; }));
  t->pumpAndSettle();
  shoot("workbench");

  // The workbench has no sidebar of destinations: the task panel leads to the board.
  t->tap(engine::find::text("작업 보드 열기"));
  t->pumpAndSettle();
  shoot("board");
  t->tap(byKey(adeKey("renewal.nav.home")));
  t->pumpAndSettle();
  shoot("dashboard");
  // The workbench stays alive behind the dashboard.
  EXPECT_NE(workbench(), nullptr);

  // The knowledge page reads the open folder, with its sources opening in the workbench.
  t->tap(byKey(adeKey("renewal.nav.knowledge")));
  t->pump();
  ASSERT_TRUE(t->exists(engine::find::byType<KnowledgePage>()));
  EXPECT_EQ(t->widget<KnowledgePage>(engine::find::byType<KnowledgePage>()).props.directory, std::optional(root.string()));
  EXPECT_TRUE(static_cast<bool>(t->widget<KnowledgePage>(engine::find::byType<KnowledgePage>()).props.onOpenSource));
  ASSERT_TRUE(settleUntil([&] { return !t->exists(byKey(adeKey("knowledge.organizing"))); }));
  t->pumpAndSettle();
  shoot("knowledge");
}

}  // namespace tarvik::tarvik_ade_app_test

namespace tarvik::tarvik_ade_app_test {

TEST_F(TarvikAdeAppTest, SignOutFromTheAccountMenuAsksFirstClosesTheFolderAndThenSignsOut) {
  launch = root;
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] {
    auto* wb = workbench();
    return wb && wb->services().scope() && wb->gitBranch().has_value();
  }));
  t->pumpAndSettle();
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    t->tap(byKey(adeKey("renewal.account")));
    t->pumpAndSettle();
    t->tap(engine::find::text("로그아웃"));
    ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("tarvik.shell.sign_out_dialog"))); }));
    t->pumpAndSettle();
    if (!confirm) shoot("sign-out-question");
    t->tap(byKey(adeKey(confirm ? "tarvik.shell.sign_out_dialog.confirm" : "tarvik.shell.sign_out_dialog.cancel")));
    if (!confirm) {
      t->pumpAndSettle();
      EXPECT_EQ(signOuts, 0);
      EXPECT_NE(workbench(), nullptr);
      EXPECT_EQ(t->widget<TarvikWorkbench>(engine::find::byType<TarvikWorkbench>()).props.folder, std::optional(root));
    }
  }
  // The folder's services are stopped before the sign-out is asked for.
  ASSERT_TRUE(settleUntil([&] { return signOuts == 1; }));
  EXPECT_TRUE(folderClosedAtSignOut);
}

}  // namespace tarvik::tarvik_ade_app_test

namespace tarvik::tarvik_ade_app_test {

TEST_F(TarvikAdeAppTest, ALaunchFolderThatWasNotThereIsSaidAboveTheWindowUntilClosed) {
  // Nothing to open instead: the window has no workbench, and says it all the same.
  LaunchFolderSlot slot(std::nullopt, base / "no-such-app");
  launchNotice = [&slot] { return slot.claimNotice(); };
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("tarvik.ade.notice.launch_folder"))); }));
  EXPECT_TRUE(t->exists(engine::find::text("폴더를 찾지 못했어요")));
  EXPECT_TRUE(t->exists(engine::find::text((base / "no-such-app").string() + " 폴더가 없어요. 경로를 확인한 뒤 다시 열어 주세요.")));
  shoot("launch-folder");
  t->tap(byKey(adeKey("tarvik.ade.notice.launch_folder.close")));
  t->pumpAndSettle();
  EXPECT_FALSE(t->exists(byKey(adeKey("tarvik.ade.notice.launch_folder"))));
}

TEST_F(TarvikAdeAppTest, ARoleTakenAwayShowsTheWorkspaceAlertWithItsDefaultText) {
  launch = root;
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] { return workbench() != nullptr; }));
  EXPECT_FALSE(t->exists(byKey(adeKey("tarvik.ade.notice.workspace"))));
  service.catalog.workspaces.front().role = "customer";
  service.catalog.revision += 1;
  ASSERT_NE(workspacesSeen, nullptr);
  platform::spawn(t->loop().executor(), workspacesSeen->refresh(), "test");
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("tarvik.ade.notice.workspace"))); }));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::text(
      "이 작업 공간의 권한이 바뀌었어요. 저장 중인 내용을 정리한 뒤 다른 작업 공간을 선택해 주세요.")));
  shoot("revoked");
}

}  // namespace tarvik::tarvik_ade_app_test

namespace tarvik::tarvik_ade_app_test {

awaitable<void> adeSelectFrom(std::function<awaitable<bool>(std::string)> select, std::string path, bool* answer) {
  *answer = co_await select(std::move(path));
}

TEST_F(TarvikAdeAppTest, SelectingAnotherFolderClosesTheWorkbenchAndOpensANewOneThere) {
  launch = root;
  const auto other = base / "other";
  std::filesystem::create_directories(other);
  std::ofstream(other / "notes.md") << "# other\n";
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] {
    auto* wb = workbench();
    return wb && wb->services().scope() && wb->gitBranch().has_value();
  }));
  auto select = t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.onSelectProject;
  bool answer = false;
  platform::spawn(t->loop().executor(), adeSelectFrom(select, other.string(), &answer), "test");
  ASSERT_TRUE(settleUntil([&] {
    return t->widget<TarvikWorkbench>(engine::find::byType<TarvikWorkbench>()).props.folder == std::optional(other) &&
           workbench() && workbench()->services().scope();
  }));
  EXPECT_TRUE(answer);
  EXPECT_EQ(t->findAll(engine::find::byType<TarvikWorkbench>()).size(), 1u);
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::text("other")));
}

}  // namespace tarvik::tarvik_ade_app_test

namespace tarvik::tarvik_ade_app_test {

TEST_F(TarvikAdeAppTest, TheAgentTeamAndSettingsDestinationsOpenOverTheOpenFolder) {
  launch = root;
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] {
    auto* wb = workbench();
    return wb && wb->services().scope() && wb->gitBranch().has_value();
  }));
  t->pumpAndSettle();
  t->tap(engine::find::text("작업 보드 열기"));
  t->pumpAndSettle();

  // The agent team opens for the open folder; its page replaces the waiting line.
  t->tap(byKey(adeKey("renewal.nav.agentTeam")));
  t->pump();
  ASSERT_TRUE(t->exists(engine::find::byType<AgentTeamLoader>()));
  EXPECT_EQ(t->widget<AgentTeamLoader>(engine::find::byType<AgentTeamLoader>()).props.projectPath,
            std::optional(root.string()));
  ASSERT_TRUE(settleUntil([&] { return t->exists(engine::find::byType<AgentTeamPage>()); }));
  t->pumpAndSettle();
  shoot("agent-team");

  // The logs page reads the open project's log connections (it has none).
  t->tap(byKey(adeKey("renewal.nav.logs")));
  ASSERT_TRUE(settleUntil([&] { return t->exists(engine::find::byType<OperationalLogsPage>()); }));
  t->pumpAndSettle();
  shoot("logs");
  // The deployment page lists the registered apps' environments (none connected here).
  t->tap(byKey(adeKey("renewal.nav.deploy")));
  ASSERT_TRUE(settleUntil([&] { return t->exists(engine::find::byType<DeploymentPage>()); }));
  t->pumpAndSettle();
  shoot("deploy");
  // An app's detail page holds its environment variables and its deployment panel.
  t->tap(byKey(adeKey("renewal.nav.apps")));
  t->pumpAndSettle();
  t->widget<RenewalAppsPage>(engine::find::byType<RenewalAppsPage>()).props.args.setDetailProjectPath(root.string());
  t->pumpAndSettle();
  t->tap(byKey(adeKey("renewal.project.tab.5")));
  ASSERT_TRUE(settleUntil([&] { return t->exists(engine::find::byType<ProjectEnvironmentPage>()); }));
  t->pumpAndSettle();
  shoot("app-environment");
  t->tap(byKey(adeKey("renewal.project.tab.4")));
  ASSERT_TRUE(settleUntil([&] { return t->exists(engine::find::byType<ProjectDeploymentPanel>()); }));
  t->pumpAndSettle();

  // Settings open on the admin's account; choosing a section names it in the title bar.
  t->tap(byKey(adeKey("renewal.nav.settings")));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(byKey(adeKey("tarvik.ade.account_section"))));
  EXPECT_TRUE(t->exists(engine::find::text("서버에서 확인한 계정")));
  // A blank display name gives way to the business name, as in the account line.
  EXPECT_TRUE(t->exists(engine::find::textContaining("타르빅")));
  shoot("settings-account");
  t->tap(byKey(adeKey("tarvik.settings.nav.agents")));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::text("설정 / 에이전트")));
  t->tap(byKey(adeKey("tarvik.settings.nav.trust")));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::text("설정 / " + std::string(labelOf(SettingsSection::trust)))));
  shoot("settings-trust");
  // The workbench stayed alive behind both pages.
  ASSERT_NE(workbench(), nullptr);

  // The window's workspace search opens the workbench's content search.
  t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.onSearchWorkspace();
  t->pumpAndSettle();
  EXPECT_EQ(workbench()->layout().explorerMode(), ExplorerFindMode::content);
  // Its agent settings open the workbench's own settings.
  EXPECT_FALSE(workbench()->layout().settingsOpen());
  t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.onOpenAgentSettings();
  t->pumpAndSettle();
  EXPECT_TRUE(workbench()->layout().settingsOpen());
}

}  // namespace tarvik::tarvik_ade_app_test

namespace tarvik::tarvik_ade_app_test {

awaitable<void> adeAddFrom(std::function<awaitable<bool>()> add, std::optional<bool>* answer) {
  *answer = co_await add();
}

TEST_F(TarvikAdeAppTest, AddingAProjectThroughItsDialogOpensItOnceTrustedAndRemovingItAsksFirst) {
  launch = root;
  const auto other = base / "other";
  std::filesystem::create_directories(other);
  std::ofstream(other / "notes.md") << "# other\n";
  std::vector<std::optional<std::filesystem::path>> starts;
  pickFolder = [&starts, other](std::optional<std::filesystem::path> start) -> awaitable<std::optional<std::filesystem::path>> {
    starts.push_back(start);
    co_return other;
  };
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] {
    auto* wb = workbench();
    return wb && wb->services().scope() && wb->gitBranch().has_value();
  }));
  t->pumpAndSettle();
  auto* workspaces = workspacesSeen;
  ASSERT_NE(workspaces, nullptr);

  for (const bool trust : {false, true}) {
    SCOPED_TRACE(trust ? "trusted" : "dismissed");
    auto add = t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.onAddProject;
    ASSERT_TRUE(add);
    std::optional<bool> answer;
    platform::spawn(t->loop().executor(), adeAddFrom(add, &answer), "test");
    // The add-project dialog opens on its folder tab; browsing hands the chosen folder on.
    ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("tarvik.projects.add_dialog.folder.pick"))); }));
    t->pumpAndSettle();
    if (trust) shoot("add-project-dialog");
    t->tap(byKey(adeKey("tarvik.projects.add_dialog.folder.pick")));
    ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("tarvik.workspace_trust.dialog"))); }));
    t->pumpAndSettle();
    if (trust) shoot("add-project-trust");
    t->tap(byKey(adeKey(trust ? "tarvik.workspace_trust.card.trust" : "tarvik.workspace_trust.card.cancel")));
    ASSERT_TRUE(settleUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, std::optional(false));  // not the build-with-chat choice
    const auto& shell = t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props;
    bool registered = false;
    for (const auto& entry : shell.projects) registered = registered || entry.path == other.string();
    if (!trust) {
      // A dismissed question opens and registers nothing.
      t->pumpAndSettle();
      EXPECT_FALSE(registered);
      EXPECT_EQ(t->widget<TarvikWorkbench>(engine::find::byType<TarvikWorkbench>()).props.folder, std::optional(root));
      continue;
    }
    ASSERT_TRUE(settleUntil([&] {
      return t->widget<TarvikWorkbench>(engine::find::byType<TarvikWorkbench>()).props.folder == std::optional(other) &&
             workbench() && workbench()->services().scope();
    }));
    const auto& after = t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props;
    registered = false;
    for (const auto& entry : after.projects) registered = registered || entry.path == other.string();
    EXPECT_TRUE(registered);
    EXPECT_EQ(t->widget<TarvikWorkbench>(engine::find::byType<TarvikWorkbench>()).props.initialMode, TarvikShellMode::code);
  }
  EXPECT_EQ(starts.size(), 2u);

  // Removing the open project asks first, saying that it closes; cancelling keeps it.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    auto remove = t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.onRemoveProject;
    ASSERT_TRUE(remove);
    remove(other.string());
    ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("tarvik.projects.remove_dialog"))); }));
    t->pumpAndSettle();
    EXPECT_TRUE(t->exists(engine::find::textContaining("먼저 닫습니다")));
    shoot(confirm ? "remove-project-dialog" : "remove-project-dialog-first");
    t->tap(byKey(adeKey(confirm ? "tarvik.projects.remove_dialog.confirm" : "tarvik.projects.remove_dialog.cancel")));
    t->pumpAndSettle();
    ASSERT_FALSE(t->exists(byKey(adeKey("tarvik.projects.remove_dialog"))));
    const auto listed = [&] {
      for (const auto& entry : t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.projects) {
        if (entry.path == other.string()) return true;
      }
      return false;
    };
    if (!confirm) {
      t->pumpAndSettle();
      EXPECT_TRUE(listed());
    } else {
      EXPECT_TRUE(settleUntil([&] { return !listed(); }));
    }
  }
}

}  // namespace tarvik::tarvik_ade_app_test

namespace tarvik::tarvik_ade_app_test {

TEST_F(TarvikAdeAppTest, ABuilderSessionOfTheOpenProjectIsACardOnTheBoardThatOpensItsChat) {
  launch = root;
  ideAi = std::make_unique<IdeAiClient>(model);
  // Managed sessions start only in a trusted project.
  t->loop().runUntilComplete(WorkspaceTrustStore(*preferences).decide(root.string(), WorkspaceTrust::trusted));
  // A titled and an untitled builder session of the project, stored before the window opens.
  const auto file = DesktopSessionDatabase::fileOf(base / "support", workspaceScopeOf(kAdeApi, kAdeUser, std::string(48, 'a')));
  std::filesystem::create_directories(file.parent_path());
  {
    DesktopSessionDatabase database(file);
    const auto row = [&](std::string id, nlohmann::ordered_json turns) {
      return nlohmann::ordered_json{{"version", 1},
                                    {"id", std::move(id)},
                                    {"project", root.string()},
                                    {"createdAt", "2026-03-01T10:20:30.123"},
                                    {"builder", nullptr},
                                    {"chat", {{"draft", ""}, {"phase", "applied"}, {"error", nullptr}, {"turns", turns}}}};
    };
    database.writeSession(row("titled", {{{"prompt", "로그인 화면 만들기"}, {"reply", "만들었어요"}, {"undone", false}}}));
    database.writeSession(row("untitled", nlohmann::ordered_json::array()));
    database.close();
  }
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] {
    auto* wb = workbench();
    return wb && wb->services().scope() && wb->gitBranch().has_value();
  }));
  t->pumpAndSettle();
  const auto& sessions = t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.sessions;
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].id, "titled");
  EXPECT_EQ(sessions[0].status, "반영됨");

  workbench()->layout().setMode(TarvikShellMode::code);
  t->tap(engine::find::text("작업 보드 열기"));
  t->pumpAndSettle();
  // On the board, in the task panel and in the conversation list of the workbench kept
  // alive behind them.
  ASSERT_EQ(t->findAll(engine::find::text("로그인 화면 만들기")).size(), 3u);
  shoot("board-builder-card");
  // Opening the card of the open project (the board card) only activates it and shows the
  // builder chat.
  t->tapAt({770, 264});
  ASSERT_TRUE(settleUntil([&] { return workbench() && workbench()->layout().mode() == TarvikShellMode::chat; }));
  EXPECT_EQ(t->widget<TarvikWorkbench>(engine::find::byType<TarvikWorkbench>()).props.folder, std::optional(root));

  // A new session starts from the new-session dialog, on the open project and the
  // service's agent; cancelling it starts nothing.
  auto newSession = t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.onNewSession;
  ASSERT_TRUE(newSession);
  newSession();
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("managed.new_session.dialog"))); }));
  t->pumpAndSettle();
  shoot("new-session");
  EXPECT_TRUE(t->exists(engine::find::text("새 세션")));
  t->tap(byKey(adeKey("managed.new_session.cancel")));
  t->pumpAndSettle();
  EXPECT_FALSE(t->exists(byKey(adeKey("managed.new_session.dialog"))));
  EXPECT_TRUE(t->findAll(engine::find::byType<ManagedAgentChatView>()).empty());

  // Started, the session shows in the chat area as its conversation (this model never
  // answers, so the turn fails there).
  newSession();
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("managed.new_session.prompt"))); }));
  t->pumpAndSettle();
  t->enterText(byKey(adeKey("managed.new_session.prompt")), "로그인 버튼을 고쳐 줘");
  t->pumpAndSettle();
  t->tap(byKey(adeKey("managed.new_session.start")));
  ASSERT_TRUE(settleUntil([&] { return !t->findAll(engine::find::byType<ManagedAgentChatView>()).empty(); }));
  t->pumpAndSettle();
  EXPECT_FALSE(t->exists(byKey(adeKey("managed.new_session.dialog"))));
  EXPECT_TRUE(t->exists(engine::find::textContaining("로그인 버튼을 고쳐 줘")));
  shoot("managed-chat");
  EXPECT_FALSE(t->exists(byKey(adeKey("managed.new_session.dialog"))));
}

}  // namespace tarvik::tarvik_ade_app_test

namespace tarvik::tarvik_ade_app_test {

awaitable<void> adePreviewFrom(std::function<awaitable<bool>(std::string)> preview, std::string path,
                               std::optional<bool>* answer) {
  *answer = co_await preview(std::move(path));
}

TEST_F(TarvikAdeAppTest, OpenInPreviewSwitchesToTheProjectInCodeModeOnlyWhileLocalWorkIsAllowed) {
  launch = root;
  const auto other = base / "other";
  std::filesystem::create_directories(other);
  std::ofstream(other / "notes.md") << "# other\n";
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] {
    auto* wb = workbench();
    return wb && wb->services().scope() && wb->gitBranch().has_value();
  }));
  t->pumpAndSettle();
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "allowed" : "refused");
    const auto target = allowed ? other : root;
    if (!allowed) {
      service.catalog.workspaces.front().role = "customer";
      service.catalog.revision += 1;
      platform::spawn(t->loop().executor(), workspacesSeen->refresh(), "test");
      ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("tarvik.ade.notice.workspace"))); }));
    }
    auto preview = t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.onPreviewProject;
    ASSERT_TRUE(preview);
    std::optional<bool> answer;
    platform::spawn(t->loop().executor(), adePreviewFrom(preview, target.string(), &answer), "test");
    ASSERT_TRUE(settleUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, std::optional(allowed));
    // Refused, the open folder stays open.
    EXPECT_EQ(t->widget<TarvikWorkbench>(engine::find::byType<TarvikWorkbench>()).props.folder, std::optional(other));
    if (allowed) {
      EXPECT_EQ(workbench()->layout().mode(), TarvikShellMode::code);
    }
  }
}

}  // namespace tarvik::tarvik_ade_app_test

namespace tarvik::tarvik_ade_app_test {

/// The builder's requests get the builder's script, the agent's turns the agent's.
class TwoScriptModel final : public IdeAiTransport {
 public:
  testing::ScriptedIdeAiTransport builder;
  testing::ScriptedIdeAiTransport agent;
  awaitable<nlohmann::ordered_json> turn(platform::CancelSignal cancel, nlohmann::ordered_json request,
                                         std::string key) override {
    auto& script = request.value("purpose", "") == "workspace_edit" ? builder : agent;
    co_return co_await script.turn(std::move(cancel), std::move(request), std::move(key));
  }
};

std::string adeRead(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(TarvikAdeAppTest, TheBuilderChatEditsTheFolderAndAManagedReviewOpensInTheTaskSlot) {
  engine::ReducedMotion::Scope motion(true);
  launch = root;
  TwoScriptModel scripted;
  ideAi = std::make_unique<IdeAiClient>(scripted);
  t->loop().runUntilComplete(WorkspaceTrustStore(*preferences).decide(root.string(), WorkspaceTrust::trusted));
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] {
    auto* wb = workbench();
    return wb && wb->services().scope() && wb->gitBranch().has_value();
  }));
  t->pumpAndSettle();

  // The chat area shows the builder chat of the folder's active session, keyed by it.
  auto views = t->findAll(engine::find::byType<WorkspaceChatView>());
  ASSERT_EQ(views.size(), 1u);
  const auto& chat = t->widget<WorkspaceChatView>(engine::find::byType<WorkspaceChatView>());
  WorkspaceChatController* controller = chat.props.controller;
  ASSERT_NE(controller, nullptr);
  ASSERT_NE(controller->editor(), nullptr);
  EXPECT_EQ(chat.props.projectPath, root.string());
  const auto active = workbench()->widget().props.activeBuilderSessionId();
  ASSERT_TRUE(active);
  EXPECT_TRUE(t->exists(byKey(adeKey("workspace-chat-" + *active))));

  // A request is applied to the file and undone from its change card.
  scripted.builder.script.push_back(testing::reply(
      nlohmann::ordered_json{{"reply", "인사말을 바꿨어요."},
                             {"edits", nlohmann::ordered_json::array({{{"path", "lib/main.dart"},
                                                                       {"old", "print('hello');"},
                                                                       {"replacement", "print('안녕');"}}})}}
          .dump()));
  t->enterText(byKey(adeKey("tarvik.workspace_chat.input")), "인사말을 한국어로 바꿔 줘");
  t->pumpAndSettle();
  t->tap(byKey(adeKey("tarvik.workspace_chat.send")));
  ASSERT_TRUE(settleUntil([&] { return controller->phase() == WorkspaceChatPhase::applied; }));
  EXPECT_EQ(adeRead(root / "lib/main.dart"), "void main() {\n  print('안녕');\n}\n");
  t->pumpAndSettle();
  shoot("builder-applied");
  t->tap(byKey(adeKey("tarvik.workspace_chat.change.toggle")));
  ASSERT_TRUE(settleUntil([&] { return controller->phase() == WorkspaceChatPhase::restored; }));
  EXPECT_EQ(adeRead(root / "lib/main.dart"), "void main() {\n  print('hello');\n}\n");

  // A managed session with approval on: the agent's write waits for review.
  scripted.agent.script.push_back(testing::reply(
      "화면을 추가할게요.",
      {testing::call("c1", "write_file", R"({"path":"lib/booking.dart","content":"class Booking {}\n"})")}));
  scripted.agent.fallback = [] { return testing::reply("반영했어요."); };
  auto newSession = t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.onNewSession;
  ASSERT_TRUE(newSession);
  newSession();
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("managed.new_session.prompt"))); }));
  t->pumpAndSettle();
  t->enterText(byKey(adeKey("managed.new_session.prompt")), "예약 화면을 만들어 줘");
  t->pumpAndSettle();
  t->tap(byKey(adeKey("managed.new_session.start")));
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("managed.chat.review"))); }));
  t->pumpAndSettle();
  const auto approveEnabled = [&] {
    return t->widget<views::TarvikChangeApprovalSummary>(byKey(adeKey("managed.chat.approval"))).approveEnabled();
  };
  EXPECT_FALSE(approveEnabled());

  // The review opens in the task slot over the board, labelled with the workspace and the
  // session; the workbench stays behind it.
  t->tap(byKey(adeKey("managed.chat.review")));
  ASSERT_TRUE(settleUntil([&] { return t->exists(engine::find::byType<ManagedFileReviewPage>()); }));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::text("project / 예약 화면을 만들어 줘 / 바뀐 부분")));
  EXPECT_TRUE(t->exists(engine::find::textContaining("예약 화면을 만들어 줘 · ")));
  EXPECT_TRUE(t->exists(byKey(adeKey("managed.review.return"))));
  EXPECT_NE(workbench(), nullptr);
  shoot("review-in-task-slot");
  const auto golden = t->matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/ade_review_task_slot_dark.png");
  EXPECT_TRUE(golden.matches) << golden.message;

  // The page reported what it shows, so back in the workbench "허용" is open and applies.
  t->tap(byKey(adeKey("managed.review.return")));
  ASSERT_TRUE(settleUntil([&] { return !t->exists(engine::find::byType<ManagedFileReviewPage>()); }));
  t->pumpAndSettle();
  ASSERT_TRUE(t->exists(byKey(adeKey("managed.chat.approval"))));
  EXPECT_TRUE(approveEnabled());
  t->tap(byKey(adeKey("managed.chat.approve")));
  ASSERT_TRUE(settleUntil([&] { return std::filesystem::exists(root / "lib/booking.dart"); }));
  EXPECT_EQ(adeRead(root / "lib/booking.dart"), "class Booking {}\n");
  // The agent hears the outcome and ends its turn before the window goes.
  ASSERT_TRUE(settleUntil([&] {
    auto* sessions = workbench()->widget().props.managedSessions();
    auto all = sessions ? sessions->host().conversations() : decltype(sessions->host().conversations()){};
    return all.size() == 1 && all[0]->phase == ManagedAgentPhase::idle;
  }));
  EXPECT_TRUE(t->exists(engine::find::textContaining("반영했어요.")));
}

}  // namespace tarvik::tarvik_ade_app_test

namespace tarvik::tarvik_ade_app_test {

/// The window's outward doors: the desktop opener (a stand-in `xdg-open` first on the
/// launcher's PATH records every address) and the shortcuts dialog.
class TarvikAdeAppOpenerTest : public TarvikAdeAppTest {
 protected:
  void SetUp() override {
    TarvikAdeAppTest::SetUp();
    opened = base / "opened.txt";
    std::filesystem::create_directories(base / "bin");
    std::ofstream(base / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    std::filesystem::permissions(base / "bin" / "xdg-open", std::filesystem::perms::owner_all);
  }
  std::string openedText() const { return adeRead(opened); }
  std::filesystem::path opened;
};

TEST_F(TarvikAdeAppOpenerTest, TheAppsRowMenuAndTheAboutSectionOpenTheirAddressesWithTheDesktopOpener) {
  launch = root;
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] {
    auto* wb = workbench();
    return wb && wb->services().scope() && wb->gitBranch().has_value();
  }));
  auto registry = t->widget<TarvikAdeApp>(engine::find::byType<TarvikAdeApp>()).props.context.projects;
  ASSERT_TRUE(registry);
  t->loop().runUntilComplete(registry->add(root.string(), ProjectSource::local));
  t->pumpAndSettle();

  // "파일 관리자에서 보기" hands the folder's address to the desktop. The workbench has no
  // sidebar of destinations: the board's has.
  t->tap(engine::find::text("작업 보드 열기"));
  t->pumpAndSettle();
  t->tap(byKey(adeKey("renewal.nav.apps")));
  t->pumpAndSettle();
  const auto menu = byKey(adeKey("renewal.project.menu." + root.string()));
  ASSERT_TRUE(t->exists(menu));
  t->tap(menu);
  t->pumpAndSettle();
  t->tap(engine::find::text("파일 관리자에서 보기"));
  ASSERT_TRUE(settleUntil([&] { return !openedText().empty(); })) << "nothing opened";
  EXPECT_EQ(openedText(), "file://" + root.string() + "/\n");
  t->pumpAndSettle();
  EXPECT_FALSE(t->exists(engine::find::text(std::string(kRevealFailedMessage))));

  // The settings' "문서" opens the documentation in the browser.
  t->tap(byKey(adeKey("renewal.nav.settings")));
  t->pumpAndSettle();
  t->tap(byKey(adeKey("tarvik.settings.nav.about")));
  t->pumpAndSettle();
  t->tap(byKey(adeKey("tarvik.settings.about.documentation")));
  ASSERT_TRUE(settleUntil([&] { return openedText().find("https://") != std::string::npos; }));
  EXPECT_EQ(openedText(), "file://" + root.string() + "/\n" + std::string(AboutSection::kDocumentationAddress) + "\n");
  t->pumpAndSettle();
  EXPECT_FALSE(t->exists(engine::find::text(std::string(AboutSection::kDocumentationError))));
}

TEST_F(TarvikAdeAppOpenerTest, TheAccountMenusShortcutsItemListsTheWindowsShortcutsUntilClosed) {
  engine::ReducedMotion::Scope motion(true);
  launch = root;
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] { return workbench() != nullptr; }));
  t->pumpAndSettle();
  // The title bar's sidebar toggle folds the workbench's own sidebar, and the window hears it.
  const auto toggle = t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.onToggleWorkbenchSidebar;
  ASSERT_TRUE(toggle);
  toggle();
  t->pumpAndSettle();
  EXPECT_TRUE(workbench()->layout().sidebarCollapsed());
  EXPECT_TRUE(t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.workbenchSidebarCollapsed->value());

  t->tap(byKey(adeKey("renewal.account")));
  t->pumpAndSettle();
  t->tap(engine::find::text("단축키"));
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("tarvik.ade.shortcuts"))); }));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::text("이 플랫폼에 등록된 전체 단축키를 표시해요.")));
  for (const auto& [label, keys] : {std::pair{"명령 검색", "Ctrl+K"}, {"설정", "Ctrl+,"}, {"계정 메뉴", "Ctrl+E"}}) {
    EXPECT_TRUE(t->exists(engine::find::text(label))) << label;
    EXPECT_TRUE(t->exists(engine::find::text(keys))) << keys;
  }
  shoot("shortcuts");
  t->tap(engine::find::text("닫기"));
  t->pumpAndSettle();
  EXPECT_FALSE(t->exists(byKey(adeKey("tarvik.ade.shortcuts"))));
}

TEST_F(TarvikAdeAppTest, SignOutCountsALiveManagedConversationAsRunningWork) {
  engine::ReducedMotion::Scope motion(true);
  launch = root;
  TwoScriptModel scripted;
  scripted.agent.fallback = [] { return testing::reply("살펴볼게요."); };
  ideAi = std::make_unique<IdeAiClient>(scripted);
  t->loop().runUntilComplete(WorkspaceTrustStore(*preferences).decide(root.string(), WorkspaceTrust::trusted));
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] {
    auto* wb = workbench();
    return wb && wb->services().scope() && wb->gitBranch().has_value();
  }));
  t->pumpAndSettle();

  // The chat area's start goes to the new-session dialog.
  auto startFromChat = workbench()->widget().props.startManagedFromChat;
  ASSERT_TRUE(startFromChat);
  EXPECT_TRUE(workbench()->widget().props.managedStartAllowed());
  startFromChat();
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("managed.new_session.prompt"))); }));
  t->pumpAndSettle();
  t->enterText(byKey(adeKey("managed.new_session.prompt")), "구조를 설명해 줘");
  t->pumpAndSettle();
  t->tap(byKey(adeKey("managed.new_session.start")));
  ASSERT_TRUE(settleUntil([&] {
    auto* sessions = workbench()->widget().props.managedSessions();
    auto all = sessions ? sessions->host().conversations() : decltype(sessions->host().conversations()){};
    return all.size() == 1 && all[0]->phase == ManagedAgentPhase::idle;
  }));
  t->pumpAndSettle();
  // An idle conversation that is not shut down is still live: it counts when closing.
  EXPECT_EQ(workbench()->widget().props.managedSessionNames(), std::vector<std::string>{"Tarvik AI"});

  t->tap(byKey(adeKey("renewal.account")));
  t->pumpAndSettle();
  t->tap(engine::find::text("로그아웃"));
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("tarvik.shell.sign_out_dialog"))); }));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::textContaining("실행 중인 에이전트 작업 1개는 멈춰요.")));
  shoot("sign-out-running");
  t->tap(byKey(adeKey("tarvik.shell.sign_out_dialog.cancel")));
  t->pumpAndSettle();
  EXPECT_EQ(signOuts, 0);

  // Moving to another team workspace asks first too; keeping on working stays here.
  service.catalog.workspaces.push_back(
      CustomerIdeWorkspace{.id = std::string(48, 'b'), .name = "지점", .role = "admin", .memberCount = 1});
  service.catalog.revision += 1;
  ASSERT_NE(workspacesSeen, nullptr);
  t->loop().runUntilComplete(workspacesSeen->refresh());
  std::optional<bool> switched;
  platform::spawn(t->loop().executor(),
                  [](CustomerIdeWorkspaceController* workspaces, std::optional<bool>* out) -> awaitable<void> {
                    *out = co_await workspaces->selectWorkspace(std::string(48, 'b'));
                  }(workspacesSeen, &switched),
                  "test");
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("tarvik.shell.workspace_change"))); }));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::textContaining("진행 중인 에이전트 작업 1개를 멈추고 지점 작업 공간으로 옮겨요.")));
  t->tap(byKey(adeKey("tarvik.shell.workspace_change.keep")));
  ASSERT_TRUE(settleUntil([&] { return switched.has_value(); }));
  EXPECT_FALSE(*switched);
  EXPECT_EQ(workspacesSeen->selectedId(), std::string(48, 'a'));
  EXPECT_NE(workbench(), nullptr);
}

}  // namespace tarvik::tarvik_ade_app_test

namespace tarvik::tarvik_ade_app_test {

TEST_F(TarvikAdeAppTest, TheCodePanelsStartTakesTheOpenFileAsTheSessionsEditorContext) {
  engine::ReducedMotion::Scope motion(true);
  launch = root;
  TwoScriptModel scripted;
  scripted.agent.fallback = [] { return testing::reply("살펴볼게요."); };
  ideAi = std::make_unique<IdeAiClient>(scripted);
  t->loop().runUntilComplete(WorkspaceTrustStore(*preferences).decide(root.string(), WorkspaceTrust::trusted));
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] {
    auto* wb = workbench();
    return wb && wb->services().scope() && wb->gitBranch().has_value();
  }));
  workbench()->layout().setMode(TarvikShellMode::code);
  workbench()->services().session()->add(OpenDocumentRequested{"lib/main.dart", "main.dart"});
  ASSERT_TRUE(settleUntil([&] { return workbench()->services().registry()->isOpen("lib/main.dart"); }));
  t->pumpAndSettle();

  auto start = workbench()->widget().props.startManagedFromCodePanel;
  ASSERT_TRUE(start);
  start();
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("managed.new_session.prompt"))); }));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::textContaining("기준: main.dart")));
  t->enterText(byKey(adeKey("managed.new_session.prompt")), "이 함수를 설명해 줘");
  t->pumpAndSettle();
  t->tap(byKey(adeKey("managed.new_session.start")));
  // The context is checked again against the editor before the session starts with it.
  ASSERT_TRUE(settleUntil([&] {
    auto* sessions = workbench()->widget().props.managedSessions();
    return sessions && sessions->host().conversations().size() == 1;
  }));
  auto conversation = workbench()->widget().props.managedSessions()->host().conversations().front();
  ASSERT_TRUE(conversation->editorContext);
  EXPECT_NE(conversation->editorContext->label().find("main.dart"), std::string::npos);
}

}  // namespace tarvik::tarvik_ade_app_test

namespace tarvik::tarvik_ade_app_test {

awaitable<void> adeConnect(DeploymentController* deployments, std::string path,
                           std::optional<DeploymentFailureKind>* failure, bool* done) {
  // Named first: g++ 12 mishandles a braced temporary inside `co_await`.
  DeploymentConfiguration::ApplicationUrls urls{{DeploymentEnvironment::production, "https://shop.example.com"}};
  DeploymentConfiguration configuration(std::move(urls), DeploymentConnection("acme/shop", "deploy.yml", "main"));
  try {
    co_await deployments->connect(std::move(path), std::move(configuration));
  } catch (const DeploymentFailure& error) {
    *failure = error.kind();
  } catch (const std::exception&) {
  }
  *done = true;
}

TEST_F(TarvikAdeAppTest, ConnectingAnUntrustedRepositoryForDeploymentAsksForItsTrustFirst) {
  engine::ReducedMotion::Scope motion(true);
  launch = root;
  t->pumpWidget(gate());
  ASSERT_TRUE(settleUntil([&] {
    auto* wb = workbench();
    return wb && wb->services().scope() && wb->gitBranch().has_value();
  }));
  t->pumpAndSettle();
  DeploymentController* deployments = t->widget<RenewalShell>(engine::find::byType<RenewalShell>()).props.deployments;
  ASSERT_NE(deployments, nullptr);

  // Dismissed: the connection is denied and nothing is recorded.
  std::optional<DeploymentFailureKind> failure;
  bool done = false;
  platform::spawn(t->loop().executor(), adeConnect(deployments, root.string(), &failure, &done), "test");
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("tarvik.workspace_trust.dialog"))); }));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::text("배포 연결에는 이 저장소에 대한 신뢰가 필요합니다.")));
  shoot("deployment-trust");
  t->tap(byKey(adeKey("tarvik.workspace_trust.card.cancel")));
  ASSERT_TRUE(settleUntil([&] { return done; }));
  EXPECT_EQ(failure, DeploymentFailureKind::denied);

  // Trusted: the answer is kept, so the next connection does not ask again.
  done = false;
  failure.reset();
  platform::spawn(t->loop().executor(), adeConnect(deployments, root.string(), &failure, &done), "test");
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(adeKey("tarvik.workspace_trust.dialog"))); }));
  t->pumpAndSettle();
  t->tap(byKey(adeKey("tarvik.workspace_trust.card.trust")));
  ASSERT_TRUE(settleUntil([&] { return done; }));
  EXPECT_NE(failure, DeploymentFailureKind::denied);
  t->pumpAndSettle();
  done = false;
  platform::spawn(t->loop().executor(), adeConnect(deployments, root.string(), &failure, &done), "test");
  ASSERT_TRUE(settleUntil([&] { return done; }));
  EXPECT_FALSE(t->exists(byKey(adeKey("tarvik.workspace_trust.dialog"))));
}

}  // namespace tarvik::tarvik_ade_app_test
