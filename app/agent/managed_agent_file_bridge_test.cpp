#include "app/agent/managed_agent_file_bridge.hpp"

#include "app/agent/agent_tools.hpp"
#include "app/workspace/file_edit_lock_registry.hpp"
#include "app/workspace/path_key.hpp"
#include "app/workspace/tarvik_layout.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

/// A tool call's outcome as the model would get it.
struct Outcome {
  ToolResultSink sink;
  bool done() const { return sink.isDelivered(); }
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // OpenSSL keeps per-thread state from its first use; let that be this thread rather
    // than a pool thread, whose state the leak checker would report at exit.
    platform::sha256("");
    root = fs::temp_directory_path() / ("tarvik-bridge-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "lib");
    write("lib/a.dart", "void main() {}\n");
    gate = loop.runUntilComplete(FileWorkspaceGate::open(root));
    leases = std::make_unique<FileEditLockRegistry>(TarvikLayout(root), PathKeyNormalizer(false));
    bridge = std::make_unique<ManagedAgentFileBridge>(
        *gate, *leases, "owner",
        [this](const ManagedAgentRequestContext&, std::vector<std::string>) { return beforeApply(); },
        [](const ManagedAgentRequestContext&, std::function<awaitable<FileEditResult>()> action) {
          return runAlone(std::move(action));
        });
  }
  void TearDown() override {
    loop.runUntilComplete(bridge->close());
    bridge.reset();
    leases.reset();
    gate.reset();
    fs::remove_all(root);
  }

  static awaitable<FileEditResult> runAlone(std::function<awaitable<FileEditResult>()> action) {
    auto result = co_await action();
    co_return result;
  }
  awaitable<void> beforeApply() {
    if (changeBeforeApply) write("lib/a.dart", "changed behind the review\n");
    co_return;
  }

  void write(const std::string& path, const std::string& text) {
    std::ofstream out(root / path, std::ios::binary);
    out << text;
  }
  std::string read(const std::string& path) {
    std::ifstream in(root / path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  ManagedAgentRequestContext context(std::string session = "S", bool approval = false) {
    return ManagedAgentRequestContext{"owner", root.string(), std::move(session), "task", approval, {}};
  }

  std::shared_ptr<Outcome> send(ManagedAgentRequestContext ctx, AgentEvent request, std::shared_ptr<Outcome> outcome) {
    loop.spawn(bridge->handle(std::move(ctx), std::move(request)));
    return outcome;
  }
  std::shared_ptr<Outcome> readFile(const std::string& path, ManagedAgentRequestContext ctx) {
    auto outcome = std::make_shared<Outcome>(Outcome{ToolResultSink("c")});
    auto request = std::make_shared<InProcessFileReadRequest>("req-" + std::to_string(++n), path, outcome->sink);
    return send(std::move(ctx), std::shared_ptr<FileReadRequested>(request), outcome);
  }
  std::shared_ptr<Outcome> editFile(FileEditOperation op, ManagedAgentRequestContext ctx, std::string id = "") {
    auto outcome = std::make_shared<Outcome>(Outcome{ToolResultSink("c")});
    if (id.empty()) id = "req-" + std::to_string(++n);
    auto request = std::make_shared<InProcessFileEditRequest>(id, std::move(op), outcome->sink);
    return send(std::move(ctx), std::shared_ptr<FileEditRequested>(request), outcome);
  }
  /// Runs the loop (and the pool's file work) until `done` holds.
  void settle(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      loop.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done());
  }
  LlmToolOutcome outcomeOf(const std::shared_ptr<Outcome>& o) {
    settle([&] { return o->done(); });
    return loop.runUntilComplete(o->sink.outcome());
  }

  platform::EventLoop loop;
  fs::path root;
  std::unique_ptr<FileWorkspaceGate> gate;
  std::unique_ptr<FileEditLockRegistry> leases;
  std::unique_ptr<ManagedAgentFileBridge> bridge;
  bool changeBeforeApply = false;
  int n = 0;
};

TEST_F(BridgeTest, ReadsTextButNeverSecretsMissingOrOversizeFiles) {
  write(".env", "KEY=1\n");
  write("lib/keys.dart", "const k = 'ghp_" + std::string(30, 'x') + "';\n");
  write("lib/big.txt", std::string(ManagedAgentFileBridge::kReadLimit + 1, 'a'));
  write("lib/edge.txt", std::string(ManagedAgentFileBridge::kReadLimit, 'b'));
  write("lib/bad.txt", "\xff\xfe");
  EXPECT_EQ(outcomeOf(readFile("lib/a.dart", context())).text, "void main() {}\n");
  EXPECT_EQ(outcomeOf(readFile("lib/edge.txt", context())).text.size(), ManagedAgentFileBridge::kReadLimit);
  for (const char* path : {".env", "lib/keys.dart"}) {
    const auto o = outcomeOf(readFile(path, context()));
    EXPECT_EQ(o.text, "오류(refused): 비밀 값이 든 파일은 AI 에 보내지 않습니다.") << path;
  }
  for (const char* path : {"lib/none.dart", "lib/big.txt", "lib/bad.txt"}) {
    EXPECT_EQ(outcomeOf(readFile(path, context())).text, "오류(hostFailure): 파일 요청을 처리하지 못했습니다.") << path;
  }
  EXPECT_EQ(outcomeOf(readFile("../outside", context())).text,
            "오류(hostFailure): 검토한 파일이 바뀌어 변경을 적용하지 않았습니다.");
  EXPECT_TRUE(bridge->proposals().empty());
}

TEST_F(BridgeTest, EditsApplyThroughTheGateAtOnceOrAfterApproval) {
  const auto direct = outcomeOf(editFile(WriteFileOperation{"lib/b.dart", "b"}, context()));
  EXPECT_EQ(direct.text, R"({"status":"applied","files":["lib/b.dart"]})");
  EXPECT_EQ(read("lib/b.dart"), "b");

  auto waiting = editFile(RenameFileOperation{"lib/b.dart", "lib/c.dart"}, context("S", true));
  settle([&] { return !bridge->proposals().empty() && bridge->proposals().back().pending(); });
  const auto id = bridge->proposals().back().id;
  EXPECT_EQ(id, "S/req-2/2");
  EXPECT_FALSE(waiting->done());
  EXPECT_TRUE(bridge->decide(id, true));
  EXPECT_FALSE(bridge->decide(id, false));
  EXPECT_EQ(outcomeOf(waiting).text, R"({"status":"applied","files":["lib/c.dart"]})");
  EXPECT_TRUE(fs::exists(root / "lib/c.dart"));
  EXPECT_EQ(bridge->proposals().back().phase, ManagedEditPhase::applied);

  auto refused = editFile(DeleteFileOperation{"lib/c.dart"}, context("S", true));
  settle([&] { return bridge->proposals().size() == 3 && bridge->proposals().back().pending(); });
  EXPECT_TRUE(bridge->decide(bridge->proposals().back().id, false));
  EXPECT_EQ(outcomeOf(refused).text, "오류(refused): 파일 변경을 허용하지 않았습니다.");
  EXPECT_EQ(bridge->proposals().back().phase, ManagedEditPhase::rejected);
  EXPECT_TRUE(fs::exists(root / "lib/c.dart"));
}

TEST_F(BridgeTest, AFileChangedAfterReviewIsNotWritten) {
  changeBeforeApply = true;
  const auto o = outcomeOf(editFile(WriteFileOperation{"lib/a.dart", "mine"}, context()));
  EXPECT_TRUE(o.isError);
  EXPECT_EQ(read("lib/a.dart"), "changed behind the review\n");
  EXPECT_EQ(bridge->proposals().back().phase, ManagedEditPhase::failed);
  EXPECT_EQ(bridge->proposals().back().message, "파일이 바뀌었어요. 변경 내용을 다시 검토해 주세요.");
}

TEST_F(BridgeTest, StopRefusesWaitingProposalsAndLaterRequests) {
  auto waiting = editFile(WriteFileOperation{"lib/a.dart", "x"}, context("S", true));
  settle([&] { return !bridge->proposals().empty(); });
  auto duplicate = editFile(WriteFileOperation{"lib/a.dart", "y"}, context("S", true), "req-1");
  EXPECT_EQ(outcomeOf(duplicate).text, "오류(hostFailure): 같은 도구 요청을 이미 처리하고 있습니다.");
  loop.runUntilComplete(bridge->stop(context("S")));
  EXPECT_EQ(outcomeOf(waiting).text, "오류(refused): 파일 변경을 허용하지 않았습니다.");
  EXPECT_EQ(bridge->proposals().back().phase, ManagedEditPhase::rejected);
  EXPECT_TRUE(leases->heldKeys().empty());
  EXPECT_EQ(outcomeOf(readFile("lib/a.dart", context("S"))).text, "오류(hostFailure): 파일 요청을 처리하지 못했습니다.");
  EXPECT_EQ(outcomeOf(readFile("lib/a.dart", context("T"))).text, "void main() {}\n");
  EXPECT_EQ(read("lib/a.dart"), "void main() {}\n");
  auto stranger = context("T");
  stranger.ownerId = "someone else";
  EXPECT_EQ(outcomeOf(readFile("lib/a.dart", stranger)).text, "오류(hostFailure): 파일 요청을 처리하지 못했습니다.");
}

}  // namespace
}  // namespace tarvik
