#include "devcloud/devcloud_ai_builder.hpp"

#include "devcloud/devcloud_server.hpp"
#include "devcloud/fake_chat_endpoint.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/net/http_client.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

namespace tarvik::devcloud {
namespace {

using Json = nlohmann::ordered_json;
using testing::FakeChatEndpoint;
using namespace std::chrono_literals;

TEST(AiBuilderEnvelope, AcceptsWholeFilesInsideTheSourcesOnly) {
  using Changes = std::map<std::string, std::string>;
  const std::vector<std::pair<std::string, std::variant<Changes, std::string>>> cases{
      {R"({"files":[{"path":"lib/main.dart","content":"void main() {}"}],"summary":"고쳤어요"})",
       Changes{{"lib/main.dart", "void main() {}"}}},
      {"```json\n{\"files\":[{\"path\":\"a.txt\",\"content\":\"\"}]}\n```", Changes{{"a.txt", ""}}},
      {R"({"files":[]})", Changes{}},
      {"여기 있어요", std::string("GENERATION_INVALID")},
      {R"({"files":{"a":"b"}})", std::string("GENERATION_INVALID")},
      {R"({"files":[{"path":"a","content":7}]})", std::string("GENERATION_INVALID")},
      {R"({"files":[{"path":"../a","content":""}]})", std::string("GENERATION_INVALID")},
      {R"({"files":[{"path":"lib/../../a","content":""}]})", std::string("GENERATION_INVALID")},
      {R"({"files":[{"path":"/etc/passwd","content":""}]})", std::string("GENERATION_INVALID")},
      {R"({"files":[{"path":"a//b","content":""}]})", std::string("GENERATION_INVALID")},
      {R"({"files":[{"path":"a\\b","content":""}]})", std::string("GENERATION_INVALID")},
      {Json{{"files", {{{"path", "big"}, {"content", std::string(DevCloudAiBuilder::kMaxFileBytes + 1, 'x')}}}}}.dump(),
       std::string("GENERATION_INVALID")},
  };
  for (const auto& [answer, want] : cases) EXPECT_EQ(DevCloudAiBuilder::changesOf(answer), want) << answer.substr(0, 80);
}

class AiBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    DevCloudOptions options;
    options.apiPort = 0;
    options.webPort = 0;
    options.aiEndpoint = AiEndpointSettings{endpoint.url(), "build-model", "", 1s, std::nullopt};
    server = std::make_unique<DevCloudServer>(loop.executor(), options);
    server->start();
    const auto account = server->store().findOrCreateAccount("maker@example.com");
    token = server->store().issueSession(account.id).accessToken;
    ASSERT_EQ(post("customerWorkspace/startFromBase", {{"requestKey", "start"}}).first, 200);
    auto project = server->store().database().prepare("SELECT id FROM projects");
    ASSERT_TRUE(project.step());
    projectId = project.text(0);
  }
  void TearDown() override {
    server->close();
    endpoint.close();
    loop.runUntilComplete(server->drained());
  }

  std::pair<int, Json> post(const std::string& path, const Json& body) {
    platform::HttpRequest request;
    request.url = server->apiBase() + path;
    request.headers.push_back({"Content-Type", "application/json"});
    request.headers.push_back({"Authorization", "Bearer " + token});
    request.body = body.dump();
    auto reply = loop.runUntilComplete(client.send(std::move(request)));
    return {reply.status, Json::parse(reply.body.view(), nullptr, false)};
  }

  /// Submits an edit and polls until the job has ended; gives its last status.
  Json build(const std::string& instruction) {
    auto [status, job] = post("customerWorkspace/edit",
                              {{"projectId", projectId}, {"instruction", instruction}, {"requestKey", instruction}});
    EXPECT_EQ(status, 200) << job.dump();
    for (int i = 0; i < 100; ++i) {
      auto [s, progress] = post("customerWorkspace/buildStatus", {{"jobId", job["id"]}});
      if (progress["state"] != "queued" && progress["state"] != "running") return progress;
      auto pause = [](boost::asio::any_io_executor e) -> awaitable<void> {
        boost::asio::steady_timer timer(e, 20ms);
        co_await timer.async_wait(boost::asio::use_awaitable);
      };
      loop.runUntilComplete(pause(loop.executor()));
    }
    ADD_FAILURE() << "the build did not end";
    return {};
  }
  std::map<std::string, std::string> currentFiles() {
    auto query = server->store().database().prepare(
        "SELECT f.path, f.content FROM revision_files f JOIN projects p ON p.current_revision_id = f.revision_id");
    std::map<std::string, std::string> files;
    while (query.step()) files.emplace(query.text(0), query.text(1));
    return files;
  }

  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  platform::HttpClient client{loop.executor(), clock};
  FakeChatEndpoint endpoint{loop.executor()};
  std::unique_ptr<DevCloudServer> server;
  std::string token;
  std::string projectId;
};

TEST_F(AiBuilder, ABuildMakesARevisionFromTheEnvelope) {
  const auto before = currentFiles();
  endpoint.script.push_back(FakeChatEndpoint::completion(
      R"({"files":[{"path":"lib/hello.dart","content":"// 안녕"}],"summary":"인사를 넣었어요"})"));
  const auto progress = build("인사 문구를 넣어 줘");
  EXPECT_EQ(progress["state"], "succeeded") << progress.dump();
  auto files = currentFiles();
  EXPECT_EQ(files["lib/hello.dart"], "// 안녕");
  EXPECT_EQ(files.size(), before.size() + 1);
  ASSERT_EQ(endpoint.requests.size(), 1u);
  EXPECT_EQ(endpoint.requests[0]["model"], "build-model");
  const std::string user = endpoint.requests[0]["messages"][1]["content"];
  EXPECT_NE(user.find("인사 문구를 넣어 줘"), std::string::npos);
}

TEST_F(AiBuilder, BadAndSlowAnswersFailTheJob) {
  const auto before = currentFiles();
  const std::vector<std::pair<FakeChatEndpoint::Step, std::string>> cases{
      {FakeChatEndpoint::completion("파일을 바꿨어요"), "GENERATION_INVALID"},
      {FakeChatEndpoint::completion(R"({"files":[{"path":"../outside.txt","content":"x"}]})"), "GENERATION_INVALID"},
      {{200, FakeChatEndpoint::completion(R"({"files":[]})").body, 2s}, "GENERATION_TIMEOUT"},
      {{500, "down"}, "GENERATION_FAILED"},
  };
  int n = 0;
  for (const auto& [step, code] : cases) {
    endpoint.script.push_back(step);
    const auto progress = build("시도 " + std::to_string(++n));
    EXPECT_EQ(progress["state"], "failed");
    EXPECT_EQ(progress["errorCode"], code);
  }
  EXPECT_EQ(currentFiles(), before);
}

TEST_F(AiBuilder, WithoutAnEndpointBuildsAreRefusedAsUnavailableUntilOneIsSet) {
  const auto before = currentFiles();
  server->aiRelay().configure(std::nullopt);
  for (const auto& [method, key] : {std::pair{"edit", "instruction"}, {"customize", "description"}}) {
    auto [status, reply] = post(std::string("customerWorkspace/") + method,
                                {{"projectId", projectId}, {key, "빵집 앱으로 바꿔 줘"}, {"requestKey", method}});
    EXPECT_EQ(status, 503) << method;
    EXPECT_EQ(reply["className"], "customer.CustomerWorkspaceException") << reply.dump();
    EXPECT_EQ(reply["data"]["code"], "builder_unavailable") << reply.dump();
  }
  // Nothing was started or recorded: no job to follow, no new revision, no AI call.
  const auto snapshot = post("customerWorkspace/snapshot", Json::object()).second;
  EXPECT_TRUE(snapshot["activeBuild"].is_null()) << snapshot.dump();
  EXPECT_EQ(snapshot["projects"][0]["revisions"].size(), 1u);
  EXPECT_EQ(currentFiles(), before);
  EXPECT_TRUE(endpoint.requests.empty());

  // An endpoint set while serving makes builds available again.
  server->aiRelay().configure(AiEndpointSettings{endpoint.url(), "build-model", "", 1s, std::nullopt});
  endpoint.script.push_back(FakeChatEndpoint::completion(R"({"files":[{"path":"lib/a.dart","content":"x"}]})"));
  EXPECT_EQ(build("빵집 앱으로 바꿔 줘")["state"], "succeeded");
}

}  // namespace
}  // namespace tarvik::devcloud
