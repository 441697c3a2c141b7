#include "app/shell/agent_session_start.hpp"

#include "app/shell/managed_workspace_sessions.hpp"
#include "app/shell/testing/held_agent_runtime.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using Key = ManagedAgentHost::ProviderKey;
using StartTestRuntime = testing::HeldAgentRuntime;

class StartTestDialog final : public ManagedNewSessionDialogHandle {
 public:
  bool open = true;
  bool mounted() const override { return open; }
  void close() override { open = false; }
};

TEST(AgentSessionStartProviders, ThePreselectionAvoidsTheGivenProvider) {
  const Key own{AgentBackendKind::tarvikAgent, "tarvik"};
  const Key other{AgentBackendKind::tarvikAgent, "other"};
  const std::map<Key, AgentProvider> onlyOwn{{own, AgentProvider{"tarvik", "Tarvik AI"}}};
  const std::map<Key, AgentProvider> both{{other, AgentProvider{"other", "Other"}}, {own, AgentProvider{"tarvik", "Tarvik AI"}}};
  EXPECT_EQ(AgentSessionStart::preselectedProvider(onlyOwn, own, std::nullopt), own);
  EXPECT_EQ(AgentSessionStart::preselectedProvider(onlyOwn, own, own), std::nullopt);
  EXPECT_EQ(AgentSessionStart::preselectedProvider(both, own, own), other);
}

class AgentSessionStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("tarvik-start-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base);
    fs::create_directories(base / "a");
    fs::create_directories(base / "b");
    a = ManagedWorkspaceSessions::canonicalRoot((base / "a").string());
    b = ManagedWorkspaceSessions::canonicalRoot((base / "b").string());
    folder = a;
    sessions = std::make_unique<ManagedWorkspaceSessions>(
        loop.executor(), [] { return true; }, "owner",
        [](const ManagedAgentRequestContext&) -> awaitable<void> { co_return; },
        [](const ManagedAgentRequestContext&, std::vector<std::string>) -> awaitable<void> { co_return; }, runtime,
        [] { return false; });
    start = std::make_unique<AgentSessionStart>(AgentSessionStart::Host{
        .mounted = [] { return true; },
        .localWorkAllowed = [this] { return allowed; },
        .openFolder = [this] { return folder; },
        .workbenchMounted = [] { return true; },
        .openAddProjectDialog = [this] { ++addProjectDialogs; },
        .captureEditorContext = [this] { return capture(); },
        .validateEditorContext = [](ManagedEditorContext) -> awaitable<void> { co_return; },
        .managedSessions = [this]() -> ManagedWorkspaceSessions& { return *sessions; },
        .existingSessions = [this] { return sessions.get(); },
        .projects = [this] { return std::vector<std::pair<std::string, std::string>>{{b, "비"}}; },
        .accountName = [] { return std::string("관리자"); },
        .gitBranch = [] { return std::optional<std::string>("main"); },
        .showNewSessionDialog = [this](ManagedNewSessionRequest r) { return showDialog(std::move(r)); },
        .showMessage = [this](std::string title, std::string) -> awaitable<void> {
          messages.push_back(std::move(title));
          co_return;
        },
        .selectProject = [this](std::string root, TarvikShellMode mode) { return select(std::move(root), mode); },
        .showWorkbench = [this](TarvikShellMode mode, bool panel, bool navigate) {
          shown.push_back({mode, panel, navigate});
        },
        .activateBuilderSession = [this](std::string path, std::string id) { activated.push_back(path + " " + id); },
        .isTrusted = [this](std::string project) -> awaitable<bool> { co_return !untrusted.contains(project); },
    });
  }
  void TearDown() override {
    if (dialogGate && !dialogGate->isReady()) dialogGate->set();
    settleFor(std::chrono::milliseconds(10));
    loop.runUntilComplete(sessions->close());
    sessions->dispose();
    settleFor(std::chrono::milliseconds(10));
    start.reset();
    sessions.reset();
    fs::remove_all(base);
  }

  awaitable<std::optional<ManagedEditorContext>> capture() {
    if (failCapture) throw platform::StateError("no editor");
    co_return ManagedEditorContext("lib/a.dart", "x", "stamp", 1, 1, 1, 2);
  }
  awaitable<void> showDialog(ManagedNewSessionRequest r) {
    requests.push_back(std::move(r));
    dialogGate.emplace();
    auto gate = *dialogGate;
    co_await gate.get();
  }
  awaitable<bool> select(std::string root, TarvikShellMode mode) {
    switches.push_back({root, mode});
    if (switchAllowed) folder = root;
    co_return switchAllowed;
  }
  /// The state error's message of a submit, or "" when it went through.
  std::string submit(ManagedSessionDraft draft) {
    std::string out = "(running)";
    loop.spawn([](ManagedNewSessionRequest& r, ManagedSessionDraft d, StartTestDialog& dialog,
                  std::string& message) -> awaitable<void> {
      try {
        co_await r.submit(std::move(d), dialog);
        message = "";
      } catch (const platform::StateError& e) {
        message = e.message();
      }
    }(requests.back(), std::move(draft), dialog, out));
    settle([&] { return out != "(running)"; });
    return out;
  }
  void settle(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      loop.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done());
  }
  void settleFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      loop.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void openDialog(bool withEditorContext = false) {
    loop.spawn(start->newSession(withEditorContext));
    settle([&] { return !requests.empty(); });
  }

  struct Shown {
    TarvikShellMode mode;
    bool panel;
    bool navigate;
    bool operator==(const Shown&) const = default;
  };

  platform::EventLoop loop;
  fs::path base;
  std::string a;
  std::string b;
  std::optional<std::string> folder;
  StartTestRuntime runtime;
  std::unique_ptr<ManagedWorkspaceSessions> sessions;
  std::unique_ptr<AgentSessionStart> start;
  bool allowed = true;
  bool failCapture = false;
  bool switchAllowed = true;
  int addProjectDialogs = 0;
  std::set<std::string> untrusted;
  std::vector<ManagedNewSessionRequest> requests;
  std::optional<platform::SharedResult<void>> dialogGate;
  StartTestDialog dialog;
  std::vector<std::string> messages;
  std::vector<std::pair<std::string, TarvikShellMode>> switches;
  std::vector<Shown> shown;
  std::vector<std::string> activated;
};

TEST_F(AgentSessionStartTest, TheDialogListsTheProjectsAndOnlyOneIsPrepared) {
  openDialog();
  loop.spawn(start->newSession());
  settleFor(std::chrono::milliseconds(10));
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests.front();
  EXPECT_EQ(r.projects, (std::vector<std::pair<std::string, std::string>>{{b, "비"}, {a, "a"}}));
  EXPECT_EQ(r.selectedProject, a);
  EXPECT_EQ(r.preselectedProvider, (Key{AgentBackendKind::tarvikAgent, "tarvik"}));
  EXPECT_EQ(r.gitBranch, "main");
  EXPECT_TRUE(start->startingSession());
  dialogGate->set();
  settle([&] { return !start->startingSession(); });

  folder.reset();
  loop.runUntilComplete(start->newSession());
  EXPECT_EQ(addProjectDialogs, 1);
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(AgentSessionStartTest, AFailedPreparationShowsTheFailureDialog) {
  failCapture = true;
  loop.runUntilComplete(start->newSession(true));
  EXPECT_EQ(messages, std::vector<std::string>{"세션을 준비하지 못했어요"});
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(start->startingSession());
}

TEST_F(AgentSessionStartTest, ADraftForAnotherProjectSwitchesFirstAndARefusedSwitchKeepsTheDialog) {
  openDialog();
  const Key key{AgentBackendKind::tarvikAgent, "tarvik"};
  switchAllowed = false;
  EXPECT_EQ(submit({b, key, "고쳐 줘", true, std::nullopt}), "프로젝트 전환을 마친 뒤 다시 시작해 주세요.");
  EXPECT_TRUE(dialog.open);
  EXPECT_TRUE(sessions->host().conversations().empty());

  switchAllowed = true;
  EXPECT_EQ(submit({b, key, "고쳐 줘", true, std::nullopt}), "");
  EXPECT_FALSE(dialog.open);
  ASSERT_EQ(sessions->host().conversations().size(), 1u);
  EXPECT_EQ(sessions->activeFor(b), sessions->host().conversations().front());
  EXPECT_EQ(switches.back(), (std::pair{b, TarvikShellMode::chat}));
  EXPECT_EQ(shown, std::vector<Shown>{(Shown{TarvikShellMode::chat, false, true})});
}

TEST_F(AgentSessionStartTest, AnUntrustedProjectIsRefusedBeforeASessionExistsAndSaysWhereToTrustIt) {
  openDialog();
  const Key key{AgentBackendKind::tarvikAgent, "tarvik"};
  untrusted = {b};
  const auto refusal = submit({b, key, "고쳐 줘", true, std::nullopt});
  EXPECT_EQ(refusal, AgentSessionStart::kUntrustedText);
  EXPECT_NE(refusal.find("설정 › 저장소 신뢰"), std::string::npos);
  // No conversation, so no card; the dialog stays for another try.
  EXPECT_TRUE(sessions->host().conversations().empty());
  EXPECT_TRUE(dialog.open);

  untrusted.clear();
  EXPECT_EQ(submit({b, key, "고쳐 줘", true, std::nullopt}), "");
  EXPECT_EQ(sessions->host().conversations().size(), 1u);
}

TEST_F(AgentSessionStartTest, ASelectionBasedDraftAfterAFolderChangeIsRefusedBeforeAnySwitch) {
  openDialog(true);
  ASSERT_TRUE(requests.back().editorContext.has_value());
  const Key key{AgentBackendKind::tarvikAgent, "tarvik"};
  folder = b;
  EXPECT_EQ(submit({a, key, "이 코드", true, requests.back().editorContext}),
            "작업 공간이 바뀌었습니다. 선택 코드를 다시 읽어 주세요.");
  folder = a;
  EXPECT_EQ(submit({b, key, "이 코드", true, requests.back().editorContext}),
            "작업 공간이 바뀌었습니다. 선택 코드를 다시 읽어 주세요.");
  EXPECT_TRUE(switches.empty());
  allowed = false;
  EXPECT_EQ(submit({a, key, "이 코드", true, std::nullopt}), "권한을 다시 확인해 주세요.");
}

TEST_F(AgentSessionStartTest, OpeningCardsOfAnotherOrTheOpenProject) {
  auto conversation = loop.runUntilComplete(
      sessions->start(std::nullopt, b, "고쳐 줘", {AgentBackendKind::tarvikAgent, "tarvik"}, true));
  sessions->showBuilder(b);
  loop.runUntilComplete(start->openManagedSession(conversation));
  EXPECT_EQ(switches, (std::vector<std::pair<std::string, TarvikShellMode>>{{b, TarvikShellMode::chat}}));
  EXPECT_EQ(sessions->activeFor(b), conversation);
  EXPECT_EQ(shown.back(), (Shown{TarvikShellMode::chat, false, true}));

  loop.runUntilComplete(start->openBuilderSession(b, "builder-1"));
  EXPECT_EQ(switches.size(), 1u);
  EXPECT_EQ(activated, std::vector<std::string>{b + " builder-1"});
  EXPECT_EQ(sessions->activeFor(b), nullptr);
  EXPECT_EQ(shown.back(), (Shown{TarvikShellMode::chat, false, false}));
}

}  // namespace
}  // namespace tarvik
