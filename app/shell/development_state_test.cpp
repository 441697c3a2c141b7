#include "app/shell/development_state.hpp"

#include "app/projects/cloud_watch_log_reader.hpp"
#include "app/projects/deployment_models.hpp"
#include "app/shell/sign_out_flow.hpp"
#include "app/shell/workspace_resources.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace tarvik::development_state_test {

constexpr const char* kScope = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

/// A workbench that asks (answering `cancel`), runs the finishing step and then stops its
/// services, logging each step.
class FakeWorkbench final : public DevelopmentWorkbench {
 public:
  explicit FakeWorkbench(std::vector<std::string>& log) : log_(log) {}
  awaitable<bool> closeWorkspace(WorkspaceScope::StopCallback finish, views::TarvikClosePurpose purpose,
                                 std::optional<std::string> target) override {
    purposes.push_back(purpose);
    targets.push_back(target.value_or(""));
    log_.push_back("ask");
    if (cancel) co_return false;
    if (skipFinish) co_return true;
    const auto answer = co_await finish();
    if (!answer.value_or(false)) co_return false;
    log_.push_back("language server, terminals");
    co_return true;
  }
  TarvikShellMode mode() const override { return TarvikShellMode::code; }
  awaitable<bool> admitFolder(std::filesystem::path, ProjectSource) override { co_return admit; }
  awaitable<void> requireManagedEditable() override {
    if (unsaved) throw platform::StateError("UNSAVED");
    co_return;
  }
  bool gitWriting() const override { return false; }
  awaitable<bool> opening() override { co_return openingWorks; }
  void openAtLocation(std::string path, int line, int column, std::function<bool()> isCurrent) override {
    EXPECT_TRUE(isCurrent());
    locations.push_back(path + ":" + std::to_string(line) + ":" + std::to_string(column));
  }

  bool openingWorks = true;
  std::vector<std::string> locations;
  bool cancel = false;
  /// Closes as a workbench whose folder was already closed does: without the step.
  bool skipFinish = false;
  bool admit = true;
  bool unsaved = false;
  std::vector<views::TarvikClosePurpose> purposes;
  std::vector<std::string> targets;

 private:
  std::vector<std::string>& log_;
};

class FakeManaged final : public DevelopmentManagedSessions {
 public:
  explicit FakeManaged(std::vector<std::string>& log) : log_(log) {}
  awaitable<void> closeProject(std::string root) override {
    log_.push_back("managed " + std::filesystem::path(root).filename().string());
    co_return;
  }
  void finishedDeparture(const std::string& root) override { log_.push_back("departed " + root); }
  awaitable<void> close() override {
    log_.push_back("managed close");
    co_return;
  }
  bool isWriting() const override { return writing; }
  int liveCount() const override { return live; }
  std::string canonicalRoot(const std::string& path) const override { return std::filesystem::canonical(path).string(); }

  bool writing = false;
  int live = 0;

 private:
  std::vector<std::string>& log_;
};

class DevelopmentStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    folder = std::filesystem::temp_directory_path() /
             ("tarvik-state-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "a");
    std::filesystem::create_directories(folder / "b");
    preferences = platform::PreferencesStore::openBlocking(loop.executor(), folder / "preferences.json");
    registry = loop.runUntilComplete(ProjectRegistry::load(kScope, preferencesRegistryStorage(*preferences), nullptr));
  }
  void TearDown() override {
    state.reset();
    registry->dispose();
    registry.reset();
    // Lets the preference writes that switching folders started reach the disk.
    loop.run();
    preferences.reset();
    std::filesystem::remove_all(folder);
  }

  DevelopmentState& make(std::optional<std::filesystem::path> root = std::nullopt) {
    state = std::make_unique<DevelopmentState>(DevelopmentState::Options{
        .executor = loop.executor(),
        .scope = kScope,
        .projects = registry,
        .preferences = preferences.get(),
        .initialRoot = root,
        .access = [this] { return access; },
        .workbench = [this]() -> DevelopmentWorkbench* { return hasWorkbench ? &workbench : nullptr; },
        .managedSessions = [this]() -> DevelopmentManagedSessions* { return hasManaged ? &managed : nullptr; },
        .isTrusted = [this](std::string) -> awaitable<bool> { co_return trusted; },
        .confirmTrust = [this](std::string, std::string note) -> awaitable<std::optional<bool>> {
          notes.push_back(note);
          co_return trustAnswer;
        },
        .pickFolder = [this](std::optional<std::filesystem::path>) -> awaitable<std::optional<std::filesystem::path>> {
          co_return picked;
        },
        .suspendOperationalLogs = [this] { log.push_back("logs"); },
        .stopObservingDeployments = [this] { log.push_back("deployments"); },
        .closeStoreScreenshots = [this]() -> awaitable<void> {
          log.push_back("screenshots");
          co_return;
        },
        .closeAgentTeam = [this]() -> awaitable<void> {
          log.push_back("agent team");
          co_return;
        }});
    loop.runUntilComplete([]() -> awaitable<void> { co_return; }());
    return *state;
  }
  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  void run(awaitable<void> task) { loop.runUntilComplete(std::move(task)); }
  std::string path(const char* name) { return (folder / name).string(); }

  platform::EventLoop loop;
  std::filesystem::path folder;
  std::unique_ptr<platform::PreferencesStore> preferences;
  std::shared_ptr<ProjectRegistry> registry;
  std::unique_ptr<DevelopmentState> state;
  std::vector<std::string> log;
  FakeWorkbench workbench{log};
  FakeManaged managed{log};
  bool hasWorkbench = true;
  bool hasManaged = true;
  bool trusted = true;
  std::optional<std::filesystem::path> picked;
  std::optional<bool> trustAnswer = true;
  std::vector<std::string> notes;
  DevelopmentAccessInputs access{.role = "admin", .catalogConfirmed = true, .signedIn = true, .online = true};
};

TEST(DevelopmentAccess, RulesTable) {
  const DevelopmentAccessInputs ok{.role = "admin", .catalogConfirmed = true, .signedIn = true, .online = true};
  struct Case {
    const char* name;
    DevelopmentAccessInputs in;
    bool workspace, local, remote, managed;
  };
  auto with = [&](auto change) {
    auto in = ok;
    change(in);
    return in;
  };
  const std::vector<Case> cases{
      {"all well", ok, true, true, true, true},
      {"switching", with([](auto& i) { i.switching = true; }), false, false, false, true},
      {"revoked", with([](auto& i) { i.revoked = true; }), false, false, false, false},
      {"departure unconfirmed", with([](auto& i) { i.departureFailed = true; }), false, false, false, false},
      {"customer role", with([](auto& i) { i.role = "customer"; }), false, false, false, false},
      {"nothing selected", with([](auto& i) { i.role.reset(); }), false, false, false, false},
      {"signed out", with([](auto& i) { i.signedIn = false; }), true, false, false, false},
      {"offline", with([](auto& i) { i.online = false; }), true, true, false, true},
      {"cached catalogue only", with([](auto& i) { i.catalogConfirmed = false; }), true, true, false, true},
      {"no session controller, online input",
       with([](auto& i) {
         i.signedIn.reset();
         i.online.reset();
       }),
       true, true, true, true},
      {"no session controller, restored offline",
       with([](auto& i) {
         i.signedIn.reset();
         i.online.reset();
         i.offlineInput = true;
       }),
       true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DevelopmentAccess::workspaceAllowed(c.in), c.workspace);
    EXPECT_EQ(DevelopmentAccess::localAllowed(c.in), c.local);
    EXPECT_EQ(DevelopmentAccess::remoteAllowed(c.in), c.remote);
    EXPECT_EQ(DevelopmentAccess::managedAllowed(c.in), c.managed);
  }
}

TEST_F(DevelopmentStateTest, SelectingTheOpenProjectAsksNothingAndAnotherClosesInOrder) {
  auto& s = make(folder / "a");
  EXPECT_TRUE(run(s.selectProject(path("a") + "/")));
  EXPECT_TRUE(workbench.purposes.empty());

  const auto generation = s.workbenchGeneration();
  EXPECT_TRUE(run(s.selectProject(path("b"))));
  EXPECT_EQ(s.root(), folder / "b");
  EXPECT_EQ(s.mode(), TarvikShellMode::code);
  EXPECT_NE(s.workbenchGeneration(), generation);
  ASSERT_EQ(workbench.targets, std::vector<std::string>{"b"});
  EXPECT_EQ(workbench.purposes[0], views::TarvikClosePurpose::switchWorkspace);
  // The folder's managed sessions stop after the user agreed and before its services go.
  EXPECT_EQ(log, (std::vector<std::string>{"ask", "managed a", "language server, terminals", "departed " + path("a")}));
  run([]() -> awaitable<void> { co_return; }());
  EXPECT_EQ(loadLastWorkspace(*preferences, kScope), folder / "b");
  ASSERT_TRUE(registry->find(path("b")));
}

TEST_F(DevelopmentStateTest, AProjectWhoseFolderWasDeletedIsNotOpenedAndMarkedMissing) {
  run(registry->add(path("gone"), ProjectSource::local));
  auto& s = make(folder / "a");
  EXPECT_FALSE(run(s.selectProject(path("gone"))));
  EXPECT_EQ(s.root(), folder / "a");
  EXPECT_TRUE(registry->find(path("gone"))->missing);
  EXPECT_TRUE(workbench.purposes.empty());
}

TEST_F(DevelopmentStateTest, ACancelledDispositionKeepsTheFolderOpenAndRegistered) {
  run(registry->add(path("a"), ProjectSource::local));
  auto& s = make(folder / "a");
  workbench.cancel = true;
  run(s.removeProject(path("a")));
  EXPECT_EQ(s.root(), folder / "a");
  EXPECT_TRUE(registry->find(path("a")));
  EXPECT_FALSE(run(s.selectProject(path("b"))));
  EXPECT_EQ(s.root(), folder / "a");
  EXPECT_EQ(log, (std::vector<std::string>{"ask", "ask"}));

  workbench.cancel = false;
  run(s.removeProject(path("a")));
  EXPECT_EQ(s.root(), std::nullopt);
  EXPECT_FALSE(registry->find(path("a")));
  run([]() -> awaitable<void> { co_return; }());
  EXPECT_EQ(loadLastWorkspace(*preferences, kScope), std::nullopt);
}

TEST_F(DevelopmentStateTest, WithoutAWorkbenchOnlyTheFinishingStepRuns) {
  hasWorkbench = false;
  auto& s = make(folder / "a");
  bool before = false;
  EXPECT_TRUE(run(s.releaseCurrent(views::TarvikClosePurpose::closeWorkspace, std::nullopt,
                                   [&]() -> awaitable<std::optional<bool>> {
                                     before = true;
                                     co_return std::nullopt;
                                   })));
  EXPECT_TRUE(before);
  EXPECT_EQ(log, std::vector<std::string>{"managed a"});
}

TEST_F(DevelopmentStateTest, OpeningAPathByItsExactTextChangesNothingAndAnotherTextReopens) {
  auto& s = make(folder / "a");
  run([]() -> awaitable<void> { co_return; }());
  EXPECT_TRUE(run(s.openProjectPath(path("a"))));
  EXPECT_TRUE(workbench.purposes.empty());
  EXPECT_TRUE(run(s.openProjectPath(path("a") + "/")));
  EXPECT_EQ(workbench.purposes.size(), 1u);
  run([]() -> awaitable<void> { co_return; }());
  EXPECT_EQ(registry->entries().size(), 1u);
}

TEST_F(DevelopmentStateTest, PickingTheOpenFolderOrARefusedOneDoesNothing) {
  auto& s = make(folder / "a");
  picked = folder / "a";
  run(s.openWorkspace());
  picked = folder / "b";
  workbench.admit = false;
  run(s.openWorkspace());
  EXPECT_TRUE(workbench.purposes.empty());
  workbench.admit = true;
  run(s.openWorkspace());
  EXPECT_EQ(s.root(), folder / "b");
}

TEST_F(DevelopmentStateTest, TheResourceListNamesTheOpenFolderOnlyWhenItIsNotRegistered) {
  // The registry keeps the normalised path; the open folder's text has a final separator.
  auto& s = make(path("a") + "/");
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& r : s.resourceWorkspaces()) out.push_back(r.key);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"project/" + path("a"), "workspace/" + path("a") + "/"}));
  hasWorkbench = false;
  EXPECT_TRUE(run(s.openProjectPath(path("a"))));
  EXPECT_EQ(ids(), (std::vector<std::string>{"project/" + path("a")}));
}

TEST_F(DevelopmentStateTest, ManagedRequestsNeedTheOwnerTrustAndTheOpenFolder) {
  auto& s = make(folder / "a");
  const std::string root = std::filesystem::canonical(folder / "a").string();
  const auto refusal = [&](std::string owner, std::string projectRoot) -> std::string {
    try {
      run(s.requireManagedRequest(std::move(owner), std::move(projectRoot)));
      return "";
    } catch (const platform::StateError& error) {
      return error.code();
    }
  };
  EXPECT_EQ(refusal(kScope, root), "");
  EXPECT_EQ(refusal("another scope", root), DevelopmentState::kManagedRefused);
  EXPECT_EQ(refusal(kScope, std::filesystem::canonical(folder / "b").string()), DevelopmentState::kProjectChanged);
  workbench.unsaved = true;
  EXPECT_EQ(refusal(kScope, root), "UNSAVED");
  trusted = false;
  EXPECT_EQ(refusal(kScope, root), DevelopmentState::kUntrusted);
  EXPECT_EQ(refusal("another scope", root), DevelopmentState::kManagedRefused);
}

TEST_F(DevelopmentStateTest, GuardsRefuseWhileAManagedAgentWritesOrOffline) {
  auto& s = make();
  run(s.requireLocalAccess());
  run(s.requireRemoteAccess());
  access.catalogConfirmed = false;
  run(s.requireLocalAccess());
  EXPECT_THROW(run(s.requireRemoteAccess()), platform::StateError);
  access.catalogConfirmed = true;
  managed.writing = true;
  EXPECT_THROW(run(s.requireLocalAccess()), platform::StateError);
  EXPECT_THROW(run(s.requireRemoteAccess()), platform::StateError);
}

TEST_F(DevelopmentStateTest, DeploymentAndLogConnectionsNeedServerAccessAndTrust) {
  auto& s = make();
  const auto deniedDeployment = [&] {
    try {
      run(s.deploymentConnectGuard(path("a")));
      return false;
    } catch (const DeploymentFailure& failure) {
      return failure.kind() == DeploymentFailureKind::denied;
    }
  };
  EXPECT_FALSE(deniedDeployment());
  EXPECT_EQ(notes, std::vector<std::string>{DevelopmentState::kDeploymentTrustNote});
  for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    trustAnswer = answer;
    EXPECT_TRUE(deniedDeployment());
  }
  trusted = false;
  EXPECT_THROW(run(s.logsTrustCheck(path("a"))), OperationalLogFailure);
  trustAnswer = true;
  access.online = false;
  EXPECT_THROW(run(s.logsConnectGuard(path("a"))), platform::StateError);
  EXPECT_EQ(notes.size(), 3u);
}

TEST_F(DevelopmentStateTest, KnowledgeSourcesOpenOnlyInsideTheOpenFolder) {
  auto& s = make(folder / "a");
  struct Case {
    std::string relative;
    int line;
    std::string folderText;
    std::vector<std::string> want;
  };
  const std::string a = path("a");
  for (const auto& c : {Case{"docs/plan.md", 0, a, {a + "/docs/plan.md:1:1"}},
                        Case{"docs/../plan.md", 12, a, {a + "/plan.md:12:1"}},
                        Case{"../b/secret.md", 3, a, {}},
                        Case{"/etc/passwd", 3, a, {}},
                        Case{"plan.md", 3, path("b"), {}}}) {
    SCOPED_TRACE(c.relative);
    workbench.locations.clear();
    run(s.openKnowledgeSource(c.folderText, c.relative, c.line));
    EXPECT_EQ(workbench.locations, c.want);
  }
  workbench.openingWorks = false;
  workbench.locations.clear();
  run(s.openKnowledgeSource(a, "plan.md", 1));
  EXPECT_TRUE(workbench.locations.empty());
}

TEST_F(DevelopmentStateTest, AppFeaturesCloseInOrderAndNewAppNamesAreTakenOnce) {
  auto& s = make();
  run(s.closeAppFeatures());
  EXPECT_EQ(log, (std::vector<std::string>{"managed close", "logs", "deployments", "screenshots", "agent team"}));
  s.askNewApp("꽃집");
  EXPECT_EQ(s.newAppRequests(), 1);
  EXPECT_EQ(s.takeNewAppName(), "꽃집");
  EXPECT_EQ(s.takeNewAppName(), std::nullopt);
}

class SignOutFlowTest : public DevelopmentStateTest {
 protected:
  SignOutFlow& flow() {
    if (!flow_) {
      if (!state) make(folder / "a");
      flow_ = std::make_unique<SignOutFlow>(SignOutFlow::Options{
          .state = state.get(),
          .runningAgentTasks = [this]() -> awaitable<int> { co_return agentTasks; },
          .liveManagedSessions = [this] { return managed.live; },
          .clearPendingNotifications = [this]() -> awaitable<void> {
            log.push_back("notifications");
            throw std::runtime_error("notification service gone");
            co_return;
          },
          .signOut = [this]() -> awaitable<bool> {
            log.push_back("sign out");
            co_return serverAccepts;
          },
          .workbenchMounted = [this] { return hasWorkbench; },
          .confirmWorkspaceChange = [this](std::string text) -> awaitable<bool> {
            questions.push_back(text);
            co_return agreeChange;
          },
          .releaseBuilderSessions = [this] { log.push_back("builder sessions"); }});
    }
    return *flow_;
  }
  SignOutAsker asker() {
    return {.mounted = [this] { return askerMounted; },
            .confirm = [this](int count) -> awaitable<bool> {
              counts.push_back(count);
              co_return confirmSignOut;
            },
            .showFailure = [this]() -> awaitable<void> {
              log.push_back("failure dialog");
              co_return;
            }};
  }
  void TearDown() override {
    flow_.reset();
    DevelopmentStateTest::TearDown();
  }

  std::unique_ptr<SignOutFlow> flow_;
  int agentTasks = 0;
  bool serverAccepts = true;
  bool agreeChange = true;
  bool askerMounted = true;
  bool confirmSignOut = true;
  std::vector<int> counts;
  std::vector<std::string> questions;
};

TEST_F(SignOutFlowTest, SignOutStopsTheFolderSessionsBeforeItsServicesAndTheFeaturesBeforeSigningOut) {
  managed.live = 1;
  agentTasks = 2;
  run(flow().signOut(asker()));
  EXPECT_EQ(counts, std::vector<int>{3});
  EXPECT_EQ(log, (std::vector<std::string>{"ask", "managed a", "managed close", "logs", "deployments", "screenshots",
                                           "agent team", "language server, terminals", "notifications", "sign out"}));
  EXPECT_EQ(state->root(), folder / "a");
  EXPECT_FALSE(flow().signingOut());
}

TEST_F(SignOutFlowTest, WithNothingOpenTheQuestionStillComesWithACountOfZero) {
  make();
  run(flow().signOut(asker()));
  EXPECT_EQ(counts, std::vector<int>{0});
  EXPECT_EQ(log.back(), "sign out");
}

TEST_F(SignOutFlowTest, ARefusedSignOutShowsNoFolderAndTheDialogAndCanBeTriedAgain) {
  serverAccepts = false;
  run(flow().signOut(asker()));
  EXPECT_EQ(state->root(), std::nullopt);
  EXPECT_EQ(log.back(), "failure dialog");
  EXPECT_FALSE(flow().signingOut());
  run([]() -> awaitable<void> { co_return; }());
  EXPECT_EQ(loadLastWorkspace(*preferences, kScope), std::nullopt);
  serverAccepts = true;
  run(flow().signOut(asker()));
  EXPECT_EQ(log.back(), "sign out");
}

TEST_F(SignOutFlowTest, DecliningCancellingOrALostAskerChangesNothing) {
  for (const char* name : {"declined", "cancelled", "asker gone"}) {
    SCOPED_TRACE(name);
    log.clear();
    confirmSignOut = std::string(name) != "declined";
    workbench.cancel = std::string(name) == "cancelled";
    askerMounted = std::string(name) != "asker gone";
    run(flow().signOut(asker()));
    EXPECT_EQ(state->root(), folder / "a");
    EXPECT_EQ(std::count(log.begin(), log.end(), "sign out"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "managed close"), 0);
  }
}

TEST_F(SignOutFlowTest, ATeamChangeAsksOnlyWithRunningWorkAndReleasesTheBuilderSessionsLast) {
  EXPECT_TRUE(run(flow().prepareTeamWorkspaceChange("본사")));
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(workbench.targets, std::vector<std::string>{"본사"});
  EXPECT_EQ(workbench.purposes, std::vector<views::TarvikClosePurpose>{views::TarvikClosePurpose::switchWorkspace});
  EXPECT_EQ(log.back(), "builder sessions");

  log.clear();
  agentTasks = 2;
  agreeChange = false;
  EXPECT_FALSE(run(flow().prepareTeamWorkspaceChange("본사")));
  EXPECT_EQ(questions, std::vector<std::string>{"진행 중인 에이전트 작업 2개를 멈추고 본사 작업 공간으로 옮겨요. 저장하지 "
                                                "않은 내용은 이어서 확인합니다."});
  EXPECT_TRUE(log.empty());

  hasWorkbench = false;
  agreeChange = true;
  EXPECT_FALSE(run(flow().prepareTeamWorkspaceChange("본사")));
  EXPECT_EQ(questions.size(), 1u);
}

TEST_F(SignOutFlowTest, ATeamChangeWhoseWorkbenchSkippedTheFinishingStepStillStopsTheFeatures) {
  hasManaged = false;
  workbench.skipFinish = true;
  EXPECT_TRUE(run(flow().prepareTeamWorkspaceChange("본사")));
  EXPECT_EQ(log, (std::vector<std::string>{"ask", "logs", "deployments", "screenshots", "agent team", "builder sessions"}));
}

}  // namespace tarvik::development_state_test
