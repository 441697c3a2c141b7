#include "app/contracts/ide_ai_client.hpp"
#include "app/contracts/testing/contract_fakes.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace tarvik {
namespace {

using nlohmann::ordered_json;

IdeAiTurn sampleTurn() {
  IdeAiTurn turn;
  turn.purpose = IdeAiPurpose::workspaceEdit;
  turn.system = "sys";
  turn.messages = {
      IdeAiMessage{false, {IdeAiTextPart{"hi"}}},
      IdeAiMessage{true, {IdeAiTextPart{"ok"}, IdeAiToolUsePart{"tu-1", "read_file", R"({"path":"a"})"}}},
      IdeAiMessage{false, {IdeAiToolResultPart{"tu-1", "content", true}}},
  };
  turn.tools = {IdeAiTool{"read_file", "Reads a file", R"({"type":"object"})"}};
  return turn;
}

TEST(IdeAiTurn, SerialisesWithFixedKeyOrder) {
  EXPECT_EQ(sampleTurn().toJson().dump(),
            R"({"purpose":"workspace_edit","system":"sys","messages":[)"
            R"({"role":"user","parts":[{"kind":"text","text":"hi"}]},)"
            R"({"role":"assistant","parts":[{"kind":"text","text":"ok"},)"
            R"({"kind":"tool_use","toolUseId":"tu-1","toolName":"read_file","inputJson":"{\"path\":\"a\"}"}]},)"
            R"({"role":"user","parts":[{"kind":"tool_result","toolUseId":"tu-1","text":"content","isError":true}]}],)"
            R"("tools":[{"name":"read_file","description":"Reads a file","inputSchemaJson":"{\"type\":\"object\"}"}],)"
            R"("maxOutputTokens":16384})");
  const IdeAiTurn bare{IdeAiPurpose::agent, "", {}, {}};
  EXPECT_EQ(bare.toJson().dump(), R"({"purpose":"agent","system":"","messages":[],"tools":[],"maxOutputTokens":16384})");
  // The copying form writes what the moving one does and leaves the turn whole.
  const IdeAiTurn kept = sampleTurn();
  EXPECT_EQ(kept.toJson(), sampleTurn().toJson());
  EXPECT_EQ(kept, sampleTurn());
}

TEST(IdeAiLimits, EachLimitIsInclusive) {
  const auto withMessages = [](std::size_t count, std::size_t partsEach) {
    IdeAiTurn turn;
    turn.messages.assign(count, IdeAiMessage{false, std::vector<IdeAiPart>(partsEach, IdeAiTextPart{})});
    return turn;
  };
  EXPECT_TRUE(IdeAiLimits::allows(withMessages(400, 1)));
  EXPECT_FALSE(IdeAiLimits::allows(withMessages(401, 0)));
  EXPECT_TRUE(IdeAiLimits::allows(withMessages(1, 128)));
  EXPECT_FALSE(IdeAiLimits::allows(withMessages(1, 129)));
  EXPECT_TRUE(IdeAiLimits::allows(withMessages(40, 100)));   // 4000 parts
  EXPECT_FALSE(IdeAiLimits::allows(withMessages(41, 98)));   // 4018 parts
  IdeAiTurn tools;
  tools.tools.assign(32, IdeAiTool{});
  EXPECT_TRUE(IdeAiLimits::allows(tools));
  tools.tools.emplace_back();
  EXPECT_FALSE(IdeAiLimits::allows(tools));

  // Characters count in UTF-16 units: "가" is one unit (three bytes), "😀" two (four bytes).
  IdeAiTurn chars;
  chars.system = std::string(999'990, 'x');
  chars.tools = {IdeAiTool{"n", "d", "s"}};                                        // 3
  chars.messages = {IdeAiMessage{false, {IdeAiTextPart{"가😀"},                     // 3
                                         IdeAiToolResultPart{"id", "", true}}}};   // 2, the flag counts nothing
  chars.messages[0].parts.push_back(IdeAiToolUsePart{"", "t", ""});               // 1
  chars.system += "x";                                                             // 999,991 + 9 = 1,000,000
  EXPECT_TRUE(IdeAiLimits::allows(chars));
  chars.system += "x";
  EXPECT_FALSE(IdeAiLimits::allows(chars));
}

TEST(IdeAiLimits, CountsTextsWithAnAsciiStartAsTheGeneralCountDoes) {
  // A character of more than one byte, or a malformed byte, at each place of the runs the
  // ASCII start is read in, and texts without one.
  std::vector<std::string> texts{"", std::string(1, 'a'), std::string(300, 'a'), "\xe3" + std::string(40, 'a')};
  for (const std::string piece : {"가", "😀", "\xe3", "\xf0\x9f"}) {
    for (const std::size_t at : {0, 1, 15, 16, 17, 63, 64, 65, 127, 130, 255, 256, 257, 287, 288, 319, 320, 400}) {
      texts.push_back(std::string(at, 'a') + piece + std::string(70, 'b'));
    }
  }
  for (const auto& text : texts) {
    const auto units = platform::utf16Length(text);
    IdeAiTurn turn;
    turn.system = text;
    turn.messages = {IdeAiMessage{false, {IdeAiTextPart{std::string(IdeAiLimits::kMaxCharacters - units, 'x')}}}};
    EXPECT_TRUE(IdeAiLimits::allows(turn)) << text;
    std::get<IdeAiTextPart>(turn.messages[0].parts[0]).text += "x";
    EXPECT_FALSE(IdeAiLimits::allows(turn)) << text;
  }
}

TEST(IdeAiReply, ParsesTextToolCallsAndStopReason) {
  const auto reply = IdeAiReply::fromJson(ordered_json::parse(
      R"({"text":"done","toolCalls":[{"id":"c1","name":"read_file","inputJson":"{}","extra":1}],"stopReason":"tool_use","x":0})"));
  EXPECT_EQ(reply.text, "done");
  EXPECT_EQ(reply.toolCalls, (std::vector<IdeAiToolCall>{{"c1", "read_file", "{}"}}));
  EXPECT_FALSE(reply.finished());
  EXPECT_TRUE(IdeAiReply::fromJson(ordered_json::parse(R"({"text":"","toolCalls":[],"stopReason":"end_turn"})")).finished());
  EXPECT_TRUE(IdeAiReply::fromJson(ordered_json::parse(R"({"text":"","toolCalls":[],"stopReason":"max_tokens"})")).cutOff());
  const auto noStop = IdeAiReply::fromJson(ordered_json::parse(R"({"text":"a","toolCalls":[],"stopReason":7})"));
  EXPECT_EQ(noStop.stopReason, "other");
  EXPECT_FALSE(noStop.finished() || noStop.cutOff());

  for (const char* bad : {R"({"text":null,"toolCalls":[]})", R"({"text":"a"})", R"({"text":"a","toolCalls":{}})",
                          R"([1])", R"({"text":"a","toolCalls":[{"id":"c","name":"n","inputJson":{}}]})",
                          R"({"text":"a","toolCalls":[5]})"}) {
    EXPECT_THROW(IdeAiReply::fromJson(ordered_json::parse(bad)), platform::FormatError) << bad;
  }
}

TEST(IdeAiFailureKind, FromCode) {
  for (const auto& [code, kind] : std::vector<std::pair<std::string, IdeAiFailureKind>>{
           {"ai_allowance_unfunded", IdeAiFailureKind::unfunded},
           {"ai_credit_limit", IdeAiFailureKind::creditLimit},
           {"ai_company_limit", IdeAiFailureKind::companyLimit},
           {"IDE_AI_UNAVAILABLE", IdeAiFailureKind::unavailable},
           {"IDE_AI_INPUT_TOO_LARGE", IdeAiFailureKind::tooLarge},
           {"IDE_AI_RATE_LIMITED", IdeAiFailureKind::rateLimited},
           {"IDE_AI_INVALID_REQUEST", IdeAiFailureKind::invalid},
           {"IDE_AI_REQUEST_REPLAYED", IdeAiFailureKind::invalid},
           {"ide_ai_unavailable", IdeAiFailureKind::failed},
           {"IDE_AI_CANCELLED", IdeAiFailureKind::failed},
           {"", IdeAiFailureKind::failed},
       }) {
    EXPECT_EQ(ideAiFailureKindFromCode(code), kind) << code;
  }
  EXPECT_EQ(std::string(IdeAiFailure(IdeAiFailureKind::creditLimit).what()), "IdeAiFailure(creditLimit)");
}

class IdeAiClientTest : public ::testing::Test {
 protected:
  IdeAiFailureKind failureOf(IdeAiTurn turn) {
    try {
      loop.runUntilComplete(client.turn(std::move(turn)));
    } catch (const IdeAiFailure& e) {
      return e.kind();
    }
    ADD_FAILURE() << "no failure";
    return IdeAiFailureKind::failed;
  }
  platform::EventLoop loop;
  testing::FakeIdeAiTransport transport;
  IdeAiClient client{transport};
};

TEST_F(IdeAiClientTest, SendsTheTurnWithAFreshKeyAndParsesTheReply) {
  transport.answer = [](const ordered_json&) {
    return ordered_json::parse(R"({"text":"hello","toolCalls":[{"id":"1","name":"n","inputJson":"{}"}],"stopReason":"tool_use"})");
  };
  const auto reply = loop.runUntilComplete(client.turn(sampleTurn()));
  EXPECT_EQ(reply.text, "hello");
  EXPECT_EQ(reply.toolCalls.size(), 1u);
  loop.runUntilComplete(client.turn(sampleTurn()));
  ASSERT_EQ(transport.requests.size(), 2u);
  EXPECT_EQ(transport.requests[0], sampleTurn().toJson());
  EXPECT_EQ(transport.requests[0]["maxOutputTokens"], 16384);
  EXPECT_NE(transport.keys[0], transport.keys[1]);
  for (const auto& key : transport.keys) {
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  }
}

TEST_F(IdeAiClientTest, EveryFailureBecomesAnIdeAiFailure) {
  IdeAiTurn tooLarge;
  tooLarge.system = std::string(1'000'001, 'x');
  EXPECT_EQ(failureOf(tooLarge), IdeAiFailureKind::tooLarge);
  EXPECT_TRUE(transport.requests.empty());  // nothing was sent

  struct Case {
    std::function<ordered_json(const ordered_json&)> answer;
    IdeAiFailureKind kind;
  };
  for (auto& c : std::vector<Case>{
           {[](auto&) -> ordered_json { throw IdeAiFailure(IdeAiFailureKind::signedOut); }, IdeAiFailureKind::signedOut},
           {[](auto&) -> ordered_json { throw IdeAiFailure(IdeAiFailureKind::rateLimited); }, IdeAiFailureKind::rateLimited},
           {[](auto&) -> ordered_json { throw std::runtime_error("socket"); }, IdeAiFailureKind::failed},
           {[](auto&) { return ordered_json::parse(R"({"text":null,"toolCalls":[]})"); }, IdeAiFailureKind::failed},
           {[](auto&) { return ordered_json::parse(R"({"text":"a"})"); }, IdeAiFailureKind::failed},
           {[](auto&) { return ordered_json::parse(R"({"text":"a","toolCalls":[{"id":"1","name":"n","inputJson":{}}]})"); },
            IdeAiFailureKind::failed},
       }) {
    transport.answer = c.answer;
    EXPECT_EQ(failureOf(sampleTurn()), c.kind);
  }
}

TEST(IdeAiClient, RequestKeysAreRandomHex) {
  std::set<std::string> keys;
  for (int i = 0; i < 200; ++i) {
    const auto key = newRequestKey();
    ASSERT_EQ(key.size(), 32u);
    ASSERT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 200u);
}

}  // namespace
}  // namespace tarvik
