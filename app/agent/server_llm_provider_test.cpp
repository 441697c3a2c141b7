#include "app/agent/server_llm_provider.hpp"

#include "app/agent/agent_test_support.hpp"
#include "app/agent/agent_tools.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;
using testing::call;
using testing::reply;

LlmToolCall toolCall(std::string id, std::string name, Json arguments = Json::object()) {
  return LlmToolCall{std::move(id), std::move(name), std::move(arguments)};
}

TEST(ServerLlmProviderEncoding, GroupsConsecutiveMessagesOfOneSide) {
  const std::vector<LlmMessage> history{
      LlmMessage::user("  고쳐 줘 "),
      LlmMessage::assistant("볼게요", {toolCall("a", "read_file", {{"path", "x"}}), toolCall("b", "read_file")}),
      LlmMessage::tool("a", "내용", false),
      LlmMessage::tool(std::nullopt, "오류", true),
      LlmMessage::user(" \n\t"),
      LlmMessage::user("다음"),
      LlmMessage::assistant("   ", {}),
  };
  const auto encoded = ServerLlmProvider::encodeMessages(history);
  const std::vector<IdeAiMessage> want{
      {false, {IdeAiTextPart{"  고쳐 줘 "}}},
      {true,
       {IdeAiTextPart{"볼게요"}, IdeAiToolUsePart{"a", "read_file", R"({"path":"x"})"},
        IdeAiToolUsePart{"b", "read_file", "{}"}}},
      {false,
       {IdeAiToolResultPart{"a", "내용", false}, IdeAiToolResultPart{"", "오류", true}, IdeAiTextPart{"다음"}}},
  };
  EXPECT_EQ(encoded, want);
}

TEST(ServerLlmProviderEncoding, AssistantMessageKeepsItsOwnArguments) {
  std::vector<LlmToolCall> calls{toolCall("a", "write_file", {{"path", "x"}, {"content", "1"}})};
  const auto message = LlmMessage::assistant("", calls);
  calls[0].arguments["content"] = "changed";
  EXPECT_EQ(message.toolCalls()[0].arguments["content"], "1");
  EXPECT_THROW(LlmMessage::assistant("", {toolCall("a", "x", Json::array())}), platform::StateError);
}

class ServerLlmProviderTest : public ::testing::Test {
 protected:
  LlmTurnResult run(testing::ScriptedIdeAiTransport::Step step) {
    transport.script.push_back(std::move(step));
    return loop.runUntilComplete(provider.runTurn({}, LlmTurnRequest{{LlmMessage::user("hi")}, agentTools()}));
  }

  platform::EventLoop loop;
  testing::ScriptedIdeAiTransport transport;
  IdeAiClient client{transport};
  ServerLlmProvider provider{client};
};

TEST_F(ServerLlmProviderTest, SendsOneAgentTurnWithTheSixToolsAndTheOutputLimit) {
  run(reply("ok"));
  ASSERT_EQ(transport.requests.size(), 1u);
  const Json& sent = transport.requests[0];
  EXPECT_EQ(sent["purpose"], "agent");
  EXPECT_EQ(sent["system"], "");
  EXPECT_EQ(sent["maxOutputTokens"], 16384);
  ASSERT_EQ(sent["tools"].size(), 6u);
  EXPECT_EQ(sent["tools"][0]["name"], "read_file");
  EXPECT_EQ(sent["tools"][0]["inputSchemaJson"],
            R"({"type":"object","properties":{"path":{"type":"string","description":"워크스페이스 루트 기준 상대 경로"}},"required":["path"]})");
  EXPECT_EQ(sent["tools"][4]["inputSchemaJson"],
            R"({"type":"object","properties":{"argv":{"type":"array","items":{"type":"string"},"description":"실행 파일과 인자. 셸을 거치지 않는다"}},"required":["argv"]})");
  EXPECT_EQ(sent["tools"][5]["inputSchemaJson"],
            R"({"type":"object","properties":{"kind":{"type":"string","enum":["completion","testChange"]}},"required":["kind"]})");
}

TEST_F(ServerLlmProviderTest, ReadsArgumentsAndTheCutOffFlag) {
  const auto result = run(reply("t", {call("c1", "read_file", R"({"path":"a"})")}));
  EXPECT_FALSE(result.cutOff);
  ASSERT_EQ(result.toolCalls.size(), 1u);
  EXPECT_EQ(result.toolCalls[0].arguments, (Json{{"path", "a"}}));

  const auto cut = run(reply("", {call("c1", "write_file", R"({"path":"a","con)")}, "max_tokens"));
  EXPECT_TRUE(cut.cutOff);
  EXPECT_EQ(cut.toolCalls[0].arguments, Json::object());
}

TEST_F(ServerLlmProviderTest, UnusableArgumentsOfAFinishedReplyFailTheProvider) {
  for (const auto& [input, message] : {std::pair{"[1]", "도구 인자가 객체가 아니다"},
                                       std::pair{"{oops", "도구 인자가 JSON 이 아니다"}}) {
    try {
      run(reply("", {call("c1", "read_file", input)}));
      ADD_FAILURE() << input;
    } catch (const LlmProviderFailure& e) {
      EXPECT_EQ(e.providerId(), "tarvik");
      EXPECT_EQ(e.message(), message);
      EXPECT_EQ(std::string(e.what()), std::string("LlmProviderFailure(tarvik): ") + message);
    }
  }
}

TEST_F(ServerLlmProviderTest, IdeAiFailuresPassThrough) {
  try {
    run(testing::failure(IdeAiFailureKind::signedOut));
    ADD_FAILURE();
  } catch (const IdeAiFailure& e) {
    EXPECT_EQ(e.kind(), IdeAiFailureKind::signedOut);
  }
}

TEST(LlmProviderRegistry, RefusesDuplicateOrNoProviders) {
  testing::ScriptedIdeAiTransport transport;
  IdeAiClient client{transport};
  auto one = std::make_shared<ServerLlmProvider>(client);
  auto two = std::make_shared<ServerLlmProvider>(client);
  try {
    LlmProviderRegistry({one, two});
    ADD_FAILURE();
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.name(), "providers");
    EXPECT_EQ(e.message(), "프로바이더 id 가 중복된다 — 선택지가 같은 값을 두 번 들 수 없다");
    EXPECT_EQ(e.value(), "[tarvik, tarvik]");
  }
  try {
    LlmProviderRegistry({});
    ADD_FAILURE();
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.message(), "프로바이더가 1개 이상 있어야 세션을 시작할 수 있다");
  }
  const LlmProviderRegistry registry({one});
  EXPECT_EQ(registry.byId("tarvik"), one);
  EXPECT_EQ(registry.byId("Tarvik"), nullptr);
  EXPECT_EQ(registry.describe(), (std::vector<AgentProvider>{{"tarvik", "Tarvik AI", AgentBackendKind::tarvikAgent, ""}}));
}

TEST(DescribeFileEditResult, WritesCompactJsonPerResult) {
  const std::vector<std::pair<FileEditResult, std::string>> cases{
      {FileEditApplied{{AppliedEdit{.snapshotId = "s", .path = "a.txt"}}}, R"({"status":"applied","files":["a.txt"]})"},
      {FileEditHeldForApproval{{"a", "b"}, "승인 필요"},
       R"({"status":"held_for_approval","paths":["a","b"],"reason":"승인 필요"})"},
      {FileEditRejected{FileEditRejection::targetExists, "있음", "b"},
       R"({"status":"rejected","code":"targetExists","reason":"있음","path":"b"})"},
      {FileEditConflict{FileEditConflictKind::recoveryPending, "복구 중", ""},
       R"({"status":"conflict","kind":"recoveryPending","reason":"복구 중","path":null})"},
  };
  for (const auto& [result, want] : cases) EXPECT_EQ(describeFileEditResult(result), want);
}

}  // namespace
}  // namespace tarvik
