#include "app/shell/managed_workspace_sessions.hpp"

#include "app/agent/agent_tools.hpp"
#include "app/shell/testing/held_agent_runtime.hpp"
#include "app/workspace/file_workspace_gate.hpp"
#include "app/workspace/workspace_mutation_lane.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using MwsSession = testing::HeldAgentSession;
using MwsRuntime = testing::HeldAgentRuntime;

struct MwsOutcome {
  ToolResultSink sink{"call"};
};

class ManagedWorkspaceSessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::sha256("");
    root = fs::temp_directory_path() / ("tarvik-mws-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "lib");
    write("lib/a.dart", "void main() {}\n");
    canonical = ManagedWorkspaceSessions::canonicalRoot(root.string());
    sessions = std::make_unique<ManagedWorkspaceSessions>(
        loop.executor(), [this] { return mayStart; }, "owner",
        [](const ManagedAgentRequestContext&) -> awaitable<void> { co_return; },
        [](const ManagedAgentRequestContext&, std::vector<std::string>) -> awaitable<void> { co_return; }, runtime,
        [this] { return busy; }, [this](std::string r) { return gateFor(std::move(r)); });
  }
  void TearDown() override {
    if (!sessions->disposed()) {
      loop.runUntilComplete(sessions->close());
      sessions->dispose();
    }
    settleFor(std::chrono::milliseconds(20));
    sessions.reset();
    gate.reset();
    fs::remove_all(root);
  }

  awaitable<FileWorkspaceGate*> gateFor(std::string r) {
    ++gateCalls;
    if (gateHold) {
      auto hold = *gateHold;
      co_await hold.get();
    }
    if (failGate) {
      failGate = false;
      throw fs::filesystem_error("lease file unreadable", std::make_error_code(std::errc::io_error));
    }
    if (!gate) gate = co_await FileWorkspaceGate::open(fs::path(r));
    co_return gate.get();
  }

  void write(const std::string& path, const std::string& text) {
    std::ofstream out(root / path, std::ios::binary);
    out << text;
  }
  std::string read(const std::string& path) {
    std::ifstream in(root / path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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

  std::shared_ptr<const ManagedAgentConversation> start(bool approval = false) {
    auto c = loop.runUntilComplete(
        sessions->start(std::nullopt, root.string(), "고쳐 줘", {AgentBackendKind::tarvikAgent, "tarvik"}, approval));
    settle([&] { return c->phase == ManagedAgentPhase::responding; });
    return c;
  }
  /// The error text of a start, or "" when it started.
  std::string startError() {
    try {
      start();
    } catch (const platform::StateError& e) {
      return e.message();
    }
    return "";
  }
  std::shared_ptr<MwsOutcome> readFile(MwsSession& session, const std::string& path) {
    auto o = std::make_shared<MwsOutcome>();
    session.emit(std::shared_ptr<FileReadRequested>(
        std::make_shared<InProcessFileReadRequest>("r" + std::to_string(++counter), path, o->sink)));
    return o;
  }
  std::shared_ptr<MwsOutcome> editFile(MwsSession& session, FileEditOperation op) {
    auto o = std::make_shared<MwsOutcome>();
    session.emit(std::shared_ptr<FileEditRequested>(
        std::make_shared<InProcessFileEditRequest>("e" + std::to_string(++counter), std::move(op), o->sink)));
    return o;
  }
  std::string textOf(const std::shared_ptr<MwsOutcome>& o) {
    settle([&] { return o->sink.isDelivered(); });
    return loop.runUntilComplete(o->sink.outcome()).text;
  }
  std::vector<std::string> editingPaths() {
    std::vector<std::string> paths;
    for (const auto& f : sessions->editingFiles(root.string())) {
      EXPECT_EQ(f.provider, "Tarvik AI");
      paths.push_back(f.path);
    }
    return paths;
  }

  platform::EventLoop loop;
  fs::path root;
  std::string canonical;
  MwsRuntime runtime;
  std::unique_ptr<FileWorkspaceGate> gate;
  std::optional<platform::SharedResult<void>> gateHold;
  bool failGate = false;
  bool mayStart = true;
  bool busy = false;
  int gateCalls = 0;
  int counter = 0;
  std::unique_ptr<ManagedWorkspaceSessions> sessions;
};

TEST_F(ManagedWorkspaceSessionsTest, TwoRequestsOfANewRootShareOneBridgeOpening) {
  auto c = start();
  gateHold.emplace();
  auto& session = *runtime.sessions.back();
  auto first = readFile(session, "lib/a.dart");
  auto second = readFile(session, "lib/a.dart");
  settle([&] { return gateCalls == 1; });
  settleFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(first->sink.isDelivered());
  EXPECT_EQ(sessions->bridgeFor(*c), nullptr);
  gateHold->set();
  EXPECT_EQ(textOf(first), "void main() {}\n");
  EXPECT_EQ(textOf(second), "void main() {}\n");
  EXPECT_EQ(gateCalls, 1);
  EXPECT_NE(sessions->bridgeFor(*c), nullptr);
}

TEST_F(ManagedWorkspaceSessionsTest, AFailedOpeningLeavesNoEntryAndTheNextRequestOpensAgain) {
  auto c = start();
  failGate = true;
  auto& session = *runtime.sessions.back();
  EXPECT_EQ(textOf(readFile(session, "lib/a.dart")),
            "오류(hostFailure): 요청을 처리하지 못했어요. 현재 작업 공간과 권한을 확인해 주세요.");
  EXPECT_EQ(sessions->bridgeFor(*c), nullptr);
  EXPECT_EQ(textOf(readFile(session, "lib/a.dart")), "void main() {}\n");
  EXPECT_EQ(gateCalls, 2);
}

TEST_F(ManagedWorkspaceSessionsTest, ADepartureRefusesNewSessionsUntilItFinished) {
  auto c = start();
  EXPECT_EQ(sessions->ownedNames(root.string()), std::vector<std::string>{"Tarvik AI"});
  EXPECT_EQ(textOf(readFile(*runtime.sessions.back(), "lib/a.dart")), "void main() {}\n");
  loop.runUntilComplete(sessions->closeProject(root.string()));
  EXPECT_EQ(c->phase, ManagedAgentPhase::stopped);
  EXPECT_TRUE(sessions->ownedNames(root.string()).empty());
  EXPECT_EQ(sessions->bridgeFor(*c), nullptr);
  EXPECT_TRUE(sessions->isClosing(root.string()));
  EXPECT_EQ(startError(), "현재 작업 공간에서는 새 세션을 시작할 수 없습니다.");
  sessions->finishedDeparture(root.string());
  EXPECT_EQ(startError(), "");
  mayStart = false;
  EXPECT_EQ(startError(), "현재 작업 공간에서는 새 세션을 시작할 수 없습니다.");
}

TEST_F(ManagedWorkspaceSessionsTest, ADepartureDuringABridgeOpeningLeavesNoBridgeAndTheNextVisitOpensAgain) {
  auto c = start();
  gateHold.emplace();
  auto waiting = readFile(*runtime.sessions.back(), "lib/a.dart");
  settle([&] { return gateCalls == 1; });
  bool closed = false;
  loop.spawn([](ManagedWorkspaceSessions& s, std::string r, bool& done) -> awaitable<void> {
    co_await s.closeProject(std::move(r));
    done = true;
  }(*sessions, root.string(), closed));
  settleFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(closed);  // the stop waits for the request, which waits for the opening
  gateHold->set();
  settle([&] { return closed; });
  EXPECT_TRUE(textOf(waiting).starts_with("오류("));
  EXPECT_EQ(sessions->bridgeFor(*c), nullptr);

  gateHold.reset();
  sessions->finishedDeparture(root.string());
  auto next = start();
  EXPECT_EQ(textOf(readFile(*runtime.sessions.back(), "lib/a.dart")), "void main() {}\n");
  EXPECT_EQ(gateCalls, 2);
  EXPECT_NE(sessions->bridgeFor(*next), nullptr);
}

TEST_F(ManagedWorkspaceSessionsTest, AFolderDeletedWhileOpenCanStillBeClosedAndLeft) {
  auto c = start();
  fs::remove_all(root);
  EXPECT_TRUE(sessions->editingFiles(root.string()).empty());
  loop.runUntilComplete(sessions->closeProject(root.string()));
  EXPECT_EQ(c->phase, ManagedAgentPhase::stopped);
  EXPECT_TRUE(sessions->isClosing(root.string()));
  sessions->finishedDeparture(root.string());
  EXPECT_FALSE(sessions->isClosing(root.string()));
}

TEST_F(ManagedWorkspaceSessionsTest, ExclusiveWorkIsRefusedWhileOtherWorkHoldsTheFiles) {
  auto c = start();
  auto& session = *runtime.sessions.back();
  EXPECT_EQ(textOf(readFile(session, "lib/a.dart")), "void main() {}\n");  // the bridge is open

  // Busy when the edit asks to be admitted: it never counts as writing.
  busy = true;
  int maxWriting = 0;
  auto watch = sessions->addListener([&] { maxWriting = std::max(maxWriting, sessions->writing()); });
  auto refused = editFile(session, WriteFileOperation{"lib/a.dart", "first"});
  EXPECT_EQ(textOf(refused), "오류(hostFailure): 파일 요청을 처리하지 못했습니다.");
  EXPECT_EQ(maxWriting, 0);

  // Admitted while nothing was busy, queued behind a save; the busy condition turns true
  // while it waits on the lane.
  busy = false;
  platform::SharedResult<void> saveDone;
  bool saveRan = false;
  loop.spawn(WorkspaceMutationLane::ofCanonical(canonical).run([&]() -> awaitable<void> {
    saveRan = true;
    co_await saveDone.get();
  }));
  settle([&] { return saveRan; });
  auto queued = editFile(session, WriteFileOperation{"lib/a.dart", "second"});
  settle([&] { return sessions->writing() == 1; });
  busy = true;
  saveDone.set();
  EXPECT_EQ(textOf(queued), "오류(hostFailure): 파일 요청을 처리하지 못했습니다.");
  EXPECT_EQ(sessions->writing(), 0);
  EXPECT_EQ(read("lib/a.dart"), "void main() {}\n");
  for (const auto& p : sessions->bridgeFor(*c)->proposals()) EXPECT_EQ(p.phase, ManagedEditPhase::failed);

  busy = false;
  EXPECT_EQ(textOf(editFile(session, WriteFileOperation{"lib/a.dart", "third"})),
            R"({"status":"applied","files":["lib/a.dart"]})");
  EXPECT_EQ(read("lib/a.dart"), "third");
}

TEST_F(ManagedWorkspaceSessionsTest, EditingFilesListsTheCurrentTurnsAppliedPathsOnce) {
  auto c = start();
  auto& session = *runtime.sessions.back();
  for (auto op : {FileEditOperation(WriteFileOperation{"lib/a.dart", "1"}),
                  FileEditOperation(WriteFileOperation{"lib/b.dart", "b"}),
                  FileEditOperation(WriteFileOperation{"lib/a.dart", "2"})}) {
    EXPECT_EQ(textOf(editFile(session, op)).rfind(R"({"status":"applied")", 0), 0u);
  }
  EXPECT_EQ(editingPaths(), (std::vector<std::string>{"lib/a.dart", "lib/b.dart"}));

  // A waiting proposal of another conversation is not listed.
  auto waiting = start(true);
  editFile(*runtime.sessions.back(), WriteFileOperation{"lib/c.dart", "c"});
  settle([&] { return sessions->bridgeFor(*waiting)->proposals().size() == 4; });
  EXPECT_EQ(editingPaths(), (std::vector<std::string>{"lib/a.dart", "lib/b.dart"}));

  // Once the turn is over, and in the next turn, the earlier proposals are not listed.
  session.turnGate->set();
  settle([&] { return c->phase == ManagedAgentPhase::idle; });
  EXPECT_EQ(editingPaths(), std::vector<std::string>{});
  session.turnGate.emplace();
  loop.spawn(sessions->host().send(c->id, "더 고쳐 줘"));
  settle([&] { return c->phase == ManagedAgentPhase::responding; });
  EXPECT_EQ(editingPaths(), std::vector<std::string>{});
}

TEST_F(ManagedWorkspaceSessionsTest, AttentionAnnouncesEachWaitingPeriodAndAFailureOnce) {
  std::vector<DesktopAttention> announced;
  ManagedSessionAttention attention(loop.executor(), *sessions, [&](DesktopAttention a) -> awaitable<void> {
    announced.push_back(std::move(a));
    co_return;
  });
  auto c = start(true);
  auto& session = *runtime.sessions.back();
  for (const char* text : {"one", "two"}) {
    auto edit = editFile(session, WriteFileOperation{"lib/a.dart", text});
    settle([&] {
      auto* bridge = sessions->bridgeFor(*c);
      return bridge && !bridge->proposals().empty() && bridge->proposals().back().pending();
    });
    auto* bridge = sessions->bridgeFor(*c);
    ASSERT_TRUE(bridge->decide(bridge->proposals().back().id, true));
    textOf(edit);
  }
  session.emit(TransportClosed{});
  settle([&] { return c->phase == ManagedAgentPhase::failed; });
  sessions->showBuilder(root.string());
  settleFor(std::chrono::milliseconds(20));

  ASSERT_EQ(announced.size(), 3u);
  EXPECT_EQ(announced[0].id, "agent:" + c->id + ":approval:1");
  EXPECT_EQ(announced[1].id, "agent:" + c->id + ":approval:2");
  EXPECT_EQ(announced[2].id, "agent:" + c->id + ":failure:3");
  EXPECT_EQ(announced[0].title, "파일 변경을 확인해 주세요");
  EXPECT_EQ(announced[2].kind, DesktopAttentionKind::failure);
  EXPECT_EQ(announced[2].body, "앱에서 멈춘 이유를 확인한 뒤 새 세션으로 이어 가 주세요.");
  attention.dispose();
}

TEST_F(ManagedWorkspaceSessionsTest, SelectionFollowsStartsSelectAndShowBuilder) {
  auto first = start();
  auto second = start();
  EXPECT_EQ(sessions->activeFor(root.string()), second);
  sessions->select(first->id);
  EXPECT_EQ(sessions->activeFor(root.string()), first);
  sessions->showBuilder(root.string());
  EXPECT_EQ(sessions->activeFor(root.string()), nullptr);
  EXPECT_THROW(sessions->select("managed-none"), platform::ArgumentError);
  EXPECT_EQ(sessions->ownedNames(root.string()), (std::vector<std::string>{"Tarvik AI", "Tarvik AI"}));
}

}  // namespace
}  // namespace tarvik
