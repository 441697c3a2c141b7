#include "devcloud/devcloud_ai_relay.hpp"

#include "devcloud/devcloud_server.hpp"
#include "devcloud/fake_chat_endpoint.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/log.hpp"
#include "platform/net/http_client.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace tarvik::devcloud {
namespace {

using Json = nlohmann::ordered_json;
using testing::FakeChatEndpoint;
using namespace std::chrono_literals;

constexpr const char* kKey = "sk-relay-test-0123456789abcdef";

Json readJson(const std::string& name) {
  std::ifstream in(std::string(TARVIK_TEST_DATA_DIR) + "/" + name);
  return Json::parse(in);
}

Json smallTurn(std::string text = "안녕") {
  return Json{{"purpose", "agent"},
              {"system", ""},
              {"messages", {{{"role", "user"}, {"parts", {{{"kind", "text"}, {"text", std::move(text)}}}}}}},
              {"tools", Json::array()},
              {"maxOutputTokens", 16384}};
}

TEST(AiRelayMapping, TurnBecomesOneChatRequestInOrder) {
  EXPECT_EQ(DevCloudAiRelay::chatRequestOf(readJson("ai_relay_turn.json")), readJson("ai_relay_chat_request.json"));
  EXPECT_EQ(DevCloudAiRelay::checkTurn(readJson("ai_relay_turn.json")), std::nullopt);
}

TEST(AiRelayMapping, CompletionBecomesTheServiceReply) {
  struct Case {
    std::string body;
    std::optional<Json> reply;
  };
  const Json call{{"id", "c1"}, {"name", "read_file"}, {"arguments", "{\"path\":\"a\"}"}};
  const std::vector<Case> cases{
      {FakeChatEndpoint::completion("다 했어요").body,
       Json{{"text", "다 했어요"}, {"toolCalls", Json::array()}, {"stopReason", "end_turn"}}},
      {FakeChatEndpoint::completion(nullptr, Json::array({call}), "tool_calls").body,
       Json{{"text", ""},
            {"toolCalls", {{{"id", "c1"}, {"name", "read_file"}, {"inputJson", "{\"path\":\"a\"}"}}}},
            {"stopReason", "tool_use"}}},
      {FakeChatEndpoint::completion("길", nullptr, "length").body,
       Json{{"text", "길"}, {"toolCalls", Json::array()}, {"stopReason", "max_tokens"}}},
      {FakeChatEndpoint::completion("x", nullptr, "content_filter").body,
       Json{{"text", "x"}, {"toolCalls", Json::array()}, {"stopReason", "other"}}},
      {R"({"choices":[{"message":{"role":"assistant","content":null,"refusal":"도울 수 없어요"},"finish_reason":"stop"}]})",
       Json{{"text", "도울 수 없어요"}, {"toolCalls", Json::array()}, {"stopReason", "end_turn"}}},
      {R"({"choices":[]})", std::nullopt},
      {R"({"choices":[{"message":{"content":7}}]})", std::nullopt},
      {R"({"choices":[{"message":{"content":"a","tool_calls":[{"id":"c","function":{"name":"x"}}]}}]})", std::nullopt},
      {"[1,2]", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto completion = DevCloudAiRelay::completionOf(Json::parse(c.body));
    ASSERT_EQ(completion.has_value(), c.reply.has_value()) << c.body;
    if (completion) {
      EXPECT_EQ(completion->reply, *c.reply) << c.body;
    }
  }
  EXPECT_EQ(DevCloudAiRelay::completionOf(Json::parse(FakeChatEndpoint::completion("a").body))->inputTokens, 11);
}

TEST(AiRelayMapping, TurnsOfTheWrongShapeOrSizeAreRefused) {
  auto turn = [](auto change) {
    Json t = smallTurn();
    change(t);
    return t;
  };
  const std::vector<std::pair<Json, std::string>> cases{
      {Json::array(), "IDE_AI_INVALID_REQUEST"},
      {turn([](Json& t) { t["purpose"] = "chat"; }), "IDE_AI_INVALID_REQUEST"},
      {turn([](Json& t) { t.erase("system"); }), "IDE_AI_INVALID_REQUEST"},
      {turn([](Json& t) { t["maxOutputTokens"] = 16385; }), "IDE_AI_INVALID_REQUEST"},
      {turn([](Json& t) { t["messages"][0]["role"] = "tool"; }), "IDE_AI_INVALID_REQUEST"},
      {turn([](Json& t) { t["messages"][0]["parts"] = Json::array(); }), "IDE_AI_INVALID_REQUEST"},
      {turn([](Json& t) { t["messages"][0]["parts"][0] = {{"kind", "tool_use"}, {"toolUseId", "a"}, {"toolName", "b"}, {"inputJson", "{}"}}; }),
       "IDE_AI_INVALID_REQUEST"},
      {turn([](Json& t) { t["tools"] = {{{"name", "a"}, {"description", ""}, {"inputSchemaJson", "[]"}}}; }),
       "IDE_AI_INVALID_REQUEST"},
      {turn([](Json& t) { t["messages"][0]["parts"][0]["text"] = std::string(1'000'001, 'a'); }), "IDE_AI_INPUT_TOO_LARGE"},
      {turn([](Json& t) {
         for (int i = 0; i < 400; ++i) t["messages"].push_back(t["messages"][0]);
       }),
       "IDE_AI_INPUT_TOO_LARGE"},
  };
  for (const auto& [t, code] : cases) EXPECT_EQ(DevCloudAiRelay::checkTurn(t), code) << t.dump().substr(0, 200);
}

class AiRelay : public ::testing::Test {
 protected:
  void SetUp() override {
    keyFile = std::filesystem::temp_directory_path() / ("tarvik-ai-key-" + std::to_string(::getpid()));
    {
      std::ofstream out(keyFile);
      out << kKey << "\n";
    }
    std::filesystem::permissions(keyFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    previousSink = platform::setLogSink([this](platform::LogLevel, std::string_view logger, std::string_view message) {
      logLines += std::string(logger) + ": " + std::string(message) + "\n";
    });
    DevCloudOptions options;
    options.apiPort = 0;
    options.webPort = 0;
    options.aiEndpoint = settings();
    server = std::make_unique<DevCloudServer>(loop.executor(), options);
    server->start();
    const auto account = server->store().findOrCreateAccount("dev@example.com");
    token = server->store().issueSession(account.id).accessToken;
  }
  void TearDown() override {
    server->close();
    endpoint.close();
    loop.runUntilComplete(server->drained());
    platform::setLogSink(previousSink);
    std::filesystem::remove(keyFile);
    EXPECT_EQ(logLines.find(kKey), std::string::npos) << logLines;
  }

  AiEndpointSettings settings() {
    return AiEndpointSettings{endpoint.url(), "test-model", keyFile.string(), 2s, std::nullopt};
  }

  std::pair<int, Json> turn(const Json& request, std::string requestKey = "") {
    if (requestKey.empty()) requestKey = "key-" + std::to_string(++keys);
    platform::HttpRequest http;
    http.url = server->apiBase() + "customerIdeAi/turn";
    http.headers.push_back({"Content-Type", "application/json"});
    http.headers.push_back({"Authorization", "Bearer " + token});
    http.body = Json{{"requestKey", requestKey}, {"request", request}}.dump();
    http.timeout = 20s;
    auto reply = loop.runUntilComplete(client.send(std::move(http)));
    EXPECT_EQ(reply.body.view().find(kKey), std::string_view::npos);
    EXPECT_EQ(reply.body.view().find(endpoint.url()), std::string_view::npos);
    return {reply.status, Json::parse(reply.body.view(), nullptr, false)};
  }
  static std::string codeOf(const Json& body) { return body.value("data", Json::object()).value("code", ""); }

  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  platform::HttpClient client{loop.executor(), clock};
  FakeChatEndpoint endpoint{loop.executor()};
  std::filesystem::path keyFile;
  std::unique_ptr<DevCloudServer> server;
  std::string token;
  int keys = 0;
  std::string logLines;
  platform::LogSink previousSink;
};

TEST_F(AiRelay, RelaysATurnWithTheModelAndKeyAndRecordsItsTokens) {
  const Json call{{"id", "c1"}, {"name", "read_file"}, {"arguments", "{\"path\":\"a\"}"}};
  endpoint.script.push_back(FakeChatEndpoint::completion("볼게요", Json::array({call}), "tool_calls", 30, 12));
  const auto [status, reply] = turn(readJson("ai_relay_turn.json"));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply, (Json{{"text", "볼게요"},
                         {"toolCalls", {{{"id", "c1"}, {"name", "read_file"}, {"inputJson", "{\"path\":\"a\"}"}}}},
                         {"stopReason", "tool_use"}}));
  ASSERT_EQ(endpoint.requests.size(), 1u);
  Json expected{{"model", "test-model"}};
  const Json chatRequest = readJson("ai_relay_chat_request.json");
  for (const auto& [k, v] : chatRequest.items()) expected[k] = v;
  EXPECT_EQ(endpoint.requests[0], expected);
  EXPECT_EQ(endpoint.bodies[0], expected.dump());
  EXPECT_EQ(endpoint.authorizations[0], std::string("Bearer ") + kKey);
  auto tokens = server->store().database().prepare(
      "SELECT input_tokens, output_tokens FROM ai_turn_tokens");
  ASSERT_TRUE(tokens.step());
  EXPECT_EQ(tokens.integer(0), 30);
  EXPECT_EQ(tokens.integer(1), 12);
  EXPECT_EQ(server->requests("customerIdeAi/turn"), 1);
}

TEST_F(AiRelay, RefusesReplaysBadTurnsAndStrangersBeforeTheEndpoint) {
  EXPECT_EQ(turn(smallTurn(), "same").first, 200);
  const auto [replayStatus, replay] = turn(smallTurn(), "same");
  EXPECT_EQ(replayStatus, 409);
  EXPECT_EQ(codeOf(replay), "IDE_AI_REQUEST_REPLAYED");
  const auto [invalidStatus, invalid] = turn(Json{{"purpose", "agent"}});
  EXPECT_EQ(invalidStatus, 400);
  EXPECT_EQ(codeOf(invalid), "IDE_AI_INVALID_REQUEST");
  const auto [largeStatus, large] = turn(smallTurn(std::string(1'000'001, 'a')));
  EXPECT_EQ(largeStatus, 413);
  EXPECT_EQ(codeOf(large), "IDE_AI_INPUT_TOO_LARGE");
  token = "not-a-token";
  EXPECT_EQ(turn(smallTurn()).first, 401);
  EXPECT_EQ(endpoint.requests.size(), 1u);
}

TEST_F(AiRelay, EndpointFailuresAnswerTheClientsCodes) {
  struct Case {
    FakeChatEndpoint::Step step;
    int status;
    std::string code;
  };
  const std::vector<Case> cases{
      {{429, R"({"error":{"message":"slow down"}})"}, 429, "IDE_AI_RATE_LIMITED"},
      {{400, R"({"error":{"code":"context_length_exceeded"}})"}, 413, "IDE_AI_INPUT_TOO_LARGE"},
      {{413, "{}"}, 413, "IDE_AI_INPUT_TOO_LARGE"},
      {{500, "oops"}, 503, "IDE_AI_UNAVAILABLE"},
      {{400, R"({"error":{"code":"bad"}})"}, 502, "IDE_AI_UPSTREAM_FAILED"},
      {{200, "not json"}, 502, "IDE_AI_UPSTREAM_INVALID"},
      {{200, R"({"choices":[{"message":{"content":5}}]})"}, 502, "IDE_AI_UPSTREAM_INVALID"},
      {{200, FakeChatEndpoint::completion("late").body, 3s}, 504, "IDE_AI_UPSTREAM_TIMEOUT"},
  };
  for (const auto& c : cases) {
    endpoint.script.push_back(c.step);
    const auto [status, body] = turn(smallTurn());
    EXPECT_EQ(status, c.status) << c.code;
    EXPECT_EQ(codeOf(body), c.code);
  }
  endpoint.close();
  const auto [status, body] = turn(smallTurn());
  EXPECT_EQ(status, 503);
  EXPECT_EQ(codeOf(body), "IDE_AI_UNAVAILABLE");
}

TEST_F(AiRelay, NoEndpointAnswers404AndABudgetStopsTheCompany) {
  server->aiRelay().configure(std::nullopt);
  const auto [status, body] = turn(smallTurn());
  EXPECT_EQ(status, 404);
  EXPECT_EQ(codeOf(body), "IDE_AI_UNAVAILABLE");

  auto limited = settings();
  limited.monthlyTokenBudget = 18;
  server->aiRelay().configure(limited);
  EXPECT_EQ(turn(smallTurn()).first, 200);  // 11 + 7 tokens
  const auto [overStatus, over] = turn(smallTurn());
  EXPECT_EQ(overStatus, 402);
  EXPECT_EQ(codeOf(over), "ai_company_limit");
  EXPECT_EQ(endpoint.requests.size(), 1u);
}

TEST_F(AiRelay, AKeyFileOthersMayReadIsRefusedWithoutShowingTheKey) {
  std::filesystem::permissions(keyFile, std::filesystem::perms::group_read, std::filesystem::perm_options::add);
  try {
    server->aiRelay().configure(settings());
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("0600"), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find(kKey), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvik::devcloud
