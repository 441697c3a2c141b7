#include "app/agent/agent_test_support.hpp"
#include "app/builder/workspace_chat.hpp"
#include "app/builder/workspace_editor.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/file_workspace_gate.hpp"
#include "devcloud/devcloud_server.hpp"
#include "devcloud/fake_chat_endpoint.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/net/http_client.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using devcloud::testing::FakeChatEndpoint;

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BuilderThroughDevcloud, AChatRequestIsProposedByTheRelayAppliedUndoneAndRedoneInAGitProject) {
  platform::sha256("");
  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  platform::HttpClient http{loop.executor(), clock};
  FakeChatEndpoint endpoint{loop.executor()};
  devcloud::DevCloudOptions options;
  options.apiPort = 0;
  options.webPort = 0;
  auto server = std::make_unique<devcloud::DevCloudServer>(loop.executor(), options);
  server->start();
  server->aiRelay().configure(devcloud::AiEndpointSettings{endpoint.url(), "m", "", std::chrono::seconds(10), {}});
  const auto account = server->store().findOrCreateAccount("builder@example.com");
  testing::HttpTurnTransport transport(http, server->apiBase() + "customerIdeAi/turn",
                                       server->store().issueSession(account.id).accessToken);
  IdeAiClient client(transport);
  ServerCompleter completer(client);

  const fs::path root = fs::temp_directory_path() / ("tarvik-builder-e2e-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "lib");
  std::ofstream(root / "lib/a.dart") << "Text('안녕')\n";
  const std::string token = "sk-ant-api03-" + std::string(40, 'k');
  std::ofstream(root / "lib/keys.dart") << "const key = '" + token + "';\n";
  std::ofstream(root / ".env") << "KEY=" + token + "\n";
  ToolchainProcessLauncher launcher(loop.executor(), {});
  ProcessLaunchRequest init;
  init.executable = "git";
  init.arguments = {"init", "-q"};
  init.workingDirectory = root.string();
  ASSERT_EQ(loop.runUntilComplete(launcher.run(init)).exitCode, 0);

  WorkspaceEditor editor(completer, launcher);
  WorkspaceChatController chat(&editor, std::nullopt);
  const Json edits = Json::array({{{"path", "lib/a.dart"}, {"old", "안녕"}, {"replacement", "반가워요"}}});
  endpoint.script.push_back(FakeChatEndpoint::completion(Json{{"reply", "인사말을 바꿨어요"}, {"edits", edits}}.dump()));
  const CanApply always = [] { return true; };
  loop.runUntilComplete(chat.send(BuilderRequest{"인사말을 바꿔 줘", root.string(), {}, std::nullopt}, always));
  EXPECT_EQ(chat.phase(), WorkspaceChatPhase::applied) << chat.error().value_or("");
  EXPECT_EQ(fileText(root / "lib/a.dart"), "Text('반가워요')\n");
  ASSERT_EQ(endpoint.requests.size(), 1u);
  const auto sent = endpoint.requests[0].dump();
  EXPECT_NE(sent.find("lib/a.dart"), std::string::npos);
  EXPECT_EQ(sent.find("lib/keys.dart"), std::string::npos);
  EXPECT_EQ(sent.find(token), std::string::npos);

  auto* gate = loop.runUntilComplete(WorkspaceEditor::gateForRoot(root.string()));
  const auto recorded = loop.runUntilComplete(gate->chains().globalLastSnapshotOf("lib/a.dart"));
  ASSERT_TRUE(recorded);
  EXPECT_TRUE(recorded->taskId.starts_with("workspace-chat-"));

  loop.runUntilComplete(chat.restore(0, always, root.string()));
  EXPECT_EQ(chat.phase(), WorkspaceChatPhase::restored);
  EXPECT_EQ(fileText(root / "lib/a.dart"), "Text('안녕')\n");
  loop.runUntilComplete(chat.restore(0, always, root.string()));
  EXPECT_EQ(chat.phase(), WorkspaceChatPhase::applied);
  EXPECT_EQ(fileText(root / "lib/a.dart"), "Text('반가워요')\n");

  server->close();
  endpoint.close();
  loop.runUntilComplete(server->drained());
  fs::remove_all(root);
}

}  // namespace
}  // namespace tarvik
