#include "app/agent/managed_agent_file_bridge.hpp"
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

/// Posts turns to devcloud's "customerIdeAi/turn" and maps refusals as the desktop does.
class HttpTurnTransport final : public IdeAiTransport {
 public:
  HttpTurnTransport(platform::HttpClient& client, std::string url, std::string token)
      : client_(client), url_(std::move(url)), token_(std::move(token)) {}

  awaitable<Json> turn(platform::CancelSignal, Json request, std::string key) override {
    platform::HttpRequest http;
    http.url = url_;
    http.timeout = std::chrono::seconds(20);
    http.headers.push_back({"Content-Type", "application/json"});
    http.headers.push_back({"Authorization", "Bearer " + token_});
    http.body = Json{{"requestKey", std::move(key)}, {"request", std::move(request)}}.dump();
    auto reply = co_await client_.send(std::move(http));
    const auto body = Json::parse(reply.body.view(), nullptr, false);
    if (reply.status == 200) co_return body;
    const auto code = body.is_object() ? body.value("data", Json::object()).value("code", "") : "";
    if (!code.empty()) throw IdeAiFailure(ideAiFailureKindFromCode(code));
    throw IdeAiFailure(reply.status == 404 ? IdeAiFailureKind::unavailable : IdeAiFailureKind::failed);
  }

 private:
  platform::HttpClient& client_;
  std::string url_;
  std::string token_;
};

Json endpointCall(std::string id, std::string name, Json arguments) {
  return Json{{"id", std::move(id)}, {"name", std::move(name)}, {"arguments", arguments.dump()}};
}

TEST(AgentThroughDevcloud, ASessionReadsAndWritesAProjectThroughTheRelay) {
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
  const ManagedAgentRequestContext context{"owner", root.string(), "S", "task", false, {}};

  TarvikAgentSession session(std::make_shared<ServerLlmProvider>(client), clock, TarvikAgentRuntime::defaultRetryDelays());
  std::vector<std::string> texts;
  auto listening = session.events().listen([&](const AgentEvent& event) {
    if (auto* delta = std::get_if<MessageDelta>(&event)) {
      texts.push_back(delta->text);
      return;
    }
    if (std::holds_alternative<TurnEnded>(event) || std::holds_alternative<TransportClosed>(event)) return;
    loop.spawn(bridge.handle(context, event));
  });

  // Without an endpoint the turn fails as unavailable and the session stays usable.
  try {
    loop.runUntilComplete(session.send(UserTurn{"안녕"}));
    ADD_FAILURE();
  } catch (const IdeAiFailure& e) {
    EXPECT_EQ(e.kind(), IdeAiFailureKind::unavailable);
  }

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
  loop.runUntilComplete(session.send(UserTurn{"a.dart 를 고쳐 줘"}));

  EXPECT_EQ(texts, std::vector<std::string>{"다 고쳤어요"});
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

  loop.runUntilComplete(bridge.stop(context));
  EXPECT_TRUE(leases.heldKeys().empty());
  loop.runUntilComplete(session.dispose());
  loop.runUntilComplete(bridge.close());
  server->close();
  endpoint.close();
  loop.runUntilComplete(server->drained());
  gate.reset();
  fs::remove_all(root);
}

}  // namespace
}  // namespace tarvik
