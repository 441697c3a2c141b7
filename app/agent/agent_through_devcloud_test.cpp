#include "app/agent/agent_test_support.hpp"
#include "app/agent/managed_agent_file_bridge.hpp"
#include "app/agent/managed_agent_host.hpp"
#include "app/agent/server_llm_provider.hpp"
#include "app/agent/tarvik_agent_session.hpp"
#include "app/workspace/file_edit_lock_registry.hpp"
#include "app/workspace/path_key.hpp"
#include "app/workspace/tarvik_layout.hpp"
#include "devcloud/devcloud_server.hpp"
#include "devcloud/fake_chat_endpoint.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/net/http_client.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using devcloud::testing::FakeChatEndpoint;

using testing::HttpTurnTransport;

Json endpointCall(std::string id, std::string name, Json arguments) {
  return Json{{"id", std::move(id)}, {"name", std::move(name)}, {"arguments", arguments.dump()}};
}

TEST(AgentThroughDevcloud, AManagedConversationReadsAndWritesAProjectThroughTheRelay) {
  platform::sha256("");  // OpenSSL's per-thread state belongs to this thread
  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  platform::HttpClient http{loop.executor(), clock};
  FakeChatEndpoint endpoint{loop.executor()};
  devcloud::DevCloudOptions options;
  options.apiPort = 0;
  options.webPort = 0;
  auto server = std::make_unique<devcloud::DevCloudServer>(loop.executor(), options);
  server->start();
  const auto account = server->store().findOrCreateAccount("agent@example.com");
  HttpTurnTransport transport(http, server->apiBase() + "customerIdeAi/turn",
                              server->store().issueSession(account.id).accessToken);
  IdeAiClient client(transport);

  const fs::path root = fs::temp_directory_path() / ("tarvik-agent-e2e-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "lib");
  std::ofstream(root / "lib/a.dart") << "old\n";
  auto gate = loop.runUntilComplete(FileWorkspaceGate::open(root));
  FileEditLockRegistry leases(TarvikLayout(root), PathKeyNormalizer(false));
  // The project's mutation lane: one apply at a time.
  platform::SerialLane lane;
  ManagedAgentFileBridge bridge(
      *gate, leases, "owner", [](const ManagedAgentRequestContext&, std::vector<std::string>) -> awaitable<void> { co_return; },
      [&lane](const ManagedAgentRequestContext&, std::function<awaitable<FileEditResult>()> action) {
        return lane.run("root", std::move(action));
      });
  auto runtime = std::make_unique<TarvikAgentRuntime>(
      LlmProviderRegistry({std::make_shared<ServerLlmProvider>(client)}), clock);
  bool allowed = true;
  ManagedAgentHost host(
      loop.executor(), [&bridge](ManagedAgentRequestContext ctx, AgentEvent request) { return bridge.handle(std::move(ctx), std::move(request)); },
      "owner",
      [&allowed](const ManagedAgentRequestContext&) -> awaitable<void> {
        if (!allowed) throw platform::StateError("no access");
        co_return;
      },
      {{AgentBackendKind::tarvikAgent, runtime.get()}},
      [&bridge](ManagedAgentRequestContext ctx) { return bridge.stop(std::move(ctx)); });

  // Without an endpoint the first turn fails as unavailable and the conversation stays usable.
  auto conversation = loop.runUntilComplete(host.start(std::nullopt, fs::canonical(root).string(), "안녕", false));
  bool turnOver = false;
  auto watching = host.addListener([&] { turnOver = !conversation->sendInFlight; });
  while (!turnOver) loop.context().run_one();
  EXPECT_EQ(conversation->phase, ManagedAgentPhase::idle);
  EXPECT_EQ(conversation->errorText, "지금은 AI 기능을 쓸 수 없어요. 잠시 후 다시 확인해 주세요.");
  EXPECT_TRUE(host.canSend(*conversation));

  server->aiRelay().configure(devcloud::AiEndpointSettings{endpoint.url(), "m", "", std::chrono::seconds(10), {}});
  endpoint.script.push_back(FakeChatEndpoint::completion(
      nullptr, Json::array({endpointCall("c1", "read_file", {{"path", "lib/a.dart"}})}), "tool_calls"));
  endpoint.script.push_back(FakeChatEndpoint::completion(
      nullptr,
      Json::array({endpointCall("c2", "write_file", {{"path", "lib/a.dart"}, {"content", "new\n"}}),
                   endpointCall("c3", "read_file", {{"path", ".env"}})}),
      "tool_calls"));
  endpoint.script.push_back(FakeChatEndpoint::completion(
      nullptr, Json::array({endpointCall("c4", "rename_file", {{"from_path", "lib/a.dart"}, {"to_path", "lib/b.dart"}})}),
      "tool_calls"));
  endpoint.script.push_back(FakeChatEndpoint::completion("다 고쳤어요"));
  loop.runUntilComplete(host.send(conversation->id, "a.dart 를 고쳐 줘"));

  EXPECT_EQ(conversation->messages.back().text, "다 고쳤어요");
  EXPECT_FALSE(conversation->errorText);
  EXPECT_FALSE(fs::exists(root / "lib/a.dart"));
  std::ifstream renamed(root / "lib/b.dart");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(renamed), {}), "new\n");
  ASSERT_EQ(endpoint.requests.size(), 4u);
  const Json& second = endpoint.requests[1]["messages"];
  EXPECT_EQ(second.back()["role"], "tool");
  EXPECT_EQ(second.back()["content"], "old\n");
  const Json& third = endpoint.requests[2]["messages"];
  const auto n = third.size();
  EXPECT_EQ(third[n - 2]["content"], R"({"status":"applied","files":["lib/a.dart"]})");
  EXPECT_EQ(third[n - 1]["content"], "[error] 오류(refused): 비밀 값이 든 파일은 AI 에 보내지 않습니다.");
  EXPECT_EQ(endpoint.requests[3]["messages"].back()["content"], R"({"status":"applied","files":["lib/b.dart"]})");

  loop.runUntilComplete(host.stop(conversation->id));
  EXPECT_EQ(conversation->phase, ManagedAgentPhase::stopped);
  EXPECT_TRUE(leases.heldKeys().empty());

  // With file approval the edit waits for the user; allowing it applies it.
  endpoint.script.push_back(FakeChatEndpoint::completion(
      nullptr, Json::array({endpointCall("c5", "write_file", {{"path", "lib/b.dart"}, {"content", "approved\n"}})}),
      "tool_calls"));
  endpoint.script.push_back(FakeChatEndpoint::completion("승인받아 고쳤어요"));
  auto reviewed = loop.runUntilComplete(host.start(std::nullopt, fs::canonical(root).string(), "b.dart 도", true));
  bool waiting = false;
  auto approving = bridge.addListener([&] {
    for (const auto& p : bridge.proposals()) waiting = waiting || p.pending();
  });
  while (!waiting) loop.context().run_one();
  EXPECT_TRUE(reviewed->awaitingApproval());
  EXPECT_TRUE(bridge.decide(bridge.proposals().back().id, true));
  bool answered = false;
  auto finishing = host.addListener([&] { answered = !reviewed->sendInFlight; });
  while (!answered) loop.context().run_one();
  EXPECT_EQ(reviewed->messages.back().text, "승인받아 고쳤어요");
  std::ifstream approved(root / "lib/b.dart");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(approved), {}), "approved\n");

  loop.runUntilComplete(host.close());
  EXPECT_EQ(reviewed->phase, ManagedAgentPhase::closed);
  EXPECT_TRUE(leases.heldKeys().empty());
  host.dispose();
  loop.runUntilComplete(bridge.close());
  server->close();
  endpoint.close();
  loop.runUntilComplete(server->drained());
  gate.reset();
  fs::remove_all(root);
}

}  // namespace
}  // namespace tarvik
