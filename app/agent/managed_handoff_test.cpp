#include "app/agent/managed_handoff.hpp"

#include "app/agent/agent_test_support.hpp"
#include "app/agent/managed_agent_host.hpp"
#include "app/agent/tarvik_agent_session.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace tarvik {
namespace {

std::string argumentMessage(const std::function<void()>& build) {
  try {
    build();
  } catch (const platform::ArgumentError& e) {
    return e.message();
  }
  return "accepted";
}

TEST(ManagedHandoffPacket, LimitsTable) {
  const std::string k12000(12000, 'a');
  const std::string k7000(7000, 'b');
  struct Case {
    const char* name;
    std::function<void()> build;
    std::string want;
  };
  const std::vector<Case> cases{
      {"goal of 12000", [&] { ManagedHandoffPacket("", k12000); }, "accepted"},
      {"goal of 12001", [&] { ManagedHandoffPacket("", k12000 + "a"); }, "Handoff text is too long"},
      {"rules of 12001", [&] { ManagedHandoffPacket("", "g", "", k12000 + "a"); }, "Handoff text is too long"},
      {"transcript line of 12001",
       [&] { ManagedHandoffPacket("", "g", "", "", {k12000 + "a"}); },
       "Handoff text is too long"},
      {"blank goal", [&] { ManagedHandoffPacket("done", " \n\t "); }, "A bounded, reviewed goal is required"},
      {"four parts of 7000", [&] { ManagedHandoffPacket(k7000, k7000, k7000, k7000); },
       "A bounded, reviewed goal is required"},
  };
  for (const auto& c : cases) EXPECT_EQ(argumentMessage(c.build), c.want) << c.name;
  // Characters, not bytes: 12000 syllables are 36000 bytes.
  std::string korean;
  for (int i = 0; i < 12000; ++i) korean += "가";
  EXPECT_EQ(argumentMessage([&] { ManagedHandoffPacket("", korean); }), "accepted");
}

TEST(ManagedHandoffPacket, EncodesTrimmedRedactedPartsAndTranscriptOnlyWhenPresent) {
  ManagedHandoffPacket plain("  한 일 ", " 목표\n", "남은", "규칙");
  EXPECT_EQ(plain.encoded(), R"({"goal":"목표","completed":"한 일","remaining":"남은","rules":"규칙"})");
  ManagedHandoffPacket withLines("", "g", "", "", {" 사용자: 안녕 "});
  EXPECT_EQ(withLines.encoded(), R"({"goal":"g","completed":"","remaining":"","rules":"","transcript":["사용자: 안녕"]})");
  ManagedHandoffPacket secret("", "key sk-abcdefghijklmnopqrstuvwxyz123456");
  EXPECT_EQ(secret.goal().find("sk-abcdefghijklmnopqrstuvwxyz123456"), std::string::npos) << secret.goal();
}

std::string ackReply(const std::string& nonce, const std::string& digest, const std::string& files = "lib/a.dart") {
  nlohmann::ordered_json summary{{"completed", "한 일"}, {"remaining", "남은 일"}, {"rules", "규칙"}, {"files", files}};
  return nlohmann::ordered_json{{"nonce", nonce}, {"digest", digest}, {"summary", summary}}.dump();
}

std::string stateMessage(const std::function<void()>& read) {
  try {
    read();
  } catch (const platform::StateError& e) {
    return e.message();
  }
  return "accepted";
}

TEST(HandoffProtocol, RequestAndAcknowledgement) {
  ManagedHandoffPacket packet("", "목표");
  auto nonce = handoff_protocol::makeNonce();
  EXPECT_TRUE(std::regex_match(nonce, std::regex("[0-9a-f]{24}")));
  EXPECT_NE(nonce, handoff_protocol::makeNonce());
  auto digest = handoff_protocol::digestOf(packet);
  EXPECT_EQ(digest.size(), 64u);
  auto request = handoff_protocol::acknowledgementRequest(nonce, digest, packet);
  EXPECT_NE(request.find(R"({"nonce":")" + nonce + R"(","digest":")" + digest +
                         R"(","summary":{"completed":"Korean summary","remaining":"Korean summary","rules":)"
                         R"("Korean summary","files":"Explicitly mentioned paths only, or unknown"}}. Report)"),
            std::string::npos);
  EXPECT_TRUE(request.ends_with("\n<handoff_packet>" + packet.encoded() + "</handoff_packet>"));

  auto offByOne = nonce;
  offByOne.back() = offByOne.back() == '0' ? '1' : '0';
  const std::vector<std::pair<std::string, std::string>> cases{
      {ackReply(offByOne, digest), "No matching recipient acknowledgement"},
      {ackReply(nonce, digest + "0"), "No matching recipient acknowledgement"},
      {ackReply(nonce, digest, "  "), "Incomplete recipient summary"},
      {ackReply(nonce, digest, std::string(4001, 'f')), "Incomplete recipient summary"},
      {"  " + std::string(32769, 'x') + "  ", "Handoff response too large"},
      {"  " + std::string(32768, ' ') + ackReply(nonce, digest) + "  ", "accepted"},
      {"[1]", "No matching recipient acknowledgement"},
  };
  for (const auto& [reply, want] : cases) {
    EXPECT_EQ(stateMessage([&] { handoff_protocol::readAcknowledgement(reply, nonce, digest); }), want)
        << reply.substr(0, 80);
  }
  EXPECT_THROW(handoff_protocol::readAcknowledgement("not json", nonce, digest), nlohmann::json::parse_error);
  auto summary = handoff_protocol::readAcknowledgement("\n" + ackReply(nonce, digest) + "\n", nonce, digest);
  EXPECT_EQ(summary, (ManagedHandoffSummary{"한 일", "남은 일", "규칙", "lib/a.dart"}));
}

/// A second registered provider, answering through the same scripted service.
class SecondTestProvider final : public LlmProvider {
 public:
  explicit SecondTestProvider(std::shared_ptr<LlmProvider> inner) : inner_(std::move(inner)) {}
  const std::string& id() const override { return id_; }
  const std::string& label() const override { return label_; }
  awaitable<LlmTurnResult> runTurn(platform::CancelSignal stop, LlmTurnRequest request) override {
    return inner_->runTurn(std::move(stop), std::move(request));
  }

 private:
  std::shared_ptr<LlmProvider> inner_;
  std::string id_ = "codex";
  std::string label_ = "Codex";
};

class HandoffHostTest : public ::testing::Test {
 protected:
  HandoffHostTest() {
    host.setClock(clock);
    transport.fallback = [this] { return acknowledge(); };
  }
  ~HandoffHostTest() override {
    loop.runUntilComplete(host.close());
    host.dispose();
    clock.flush();
  }

  /// Answers the acknowledgement request with the nonce and digest it carries.
  testing::ScriptedIdeAiTransport::Step acknowledge() {
    auto request = transport.requests.back().dump();
    std::smatch nonce, digest;
    std::regex_search(request, nonce, std::regex("nonce[^0-9a-f]*([0-9a-f]{24})"));
    std::regex_search(request, digest, std::regex("digest[^0-9a-f]*([0-9a-f]{64})"));
    auto n = nonce[1].str();
    if (breakNonce) n.back() = n.back() == '0' ? '1' : '0';
    return testing::reply(ackReply(n, digest[1].str()));
  }

  std::shared_ptr<const ManagedAgentConversation> start() {
    if (!host.providersLoaded()) loop.runUntilComplete(host.refreshProviders());
    host.choose({AgentBackendKind::tarvikAgent, "tarvik"});
    transport.script.push_back(testing::reply("시작했어요"));
    auto c = loop.runUntilComplete(host.start(std::nullopt, "/work/project", "목표를 해 줘", false));
    clock.flush();
    return c;
  }

  std::shared_ptr<ManagedHandoffState> reviewing(const std::string& id) {
    auto state = std::make_shared<ManagedHandoffState>(ManagedHandoffState{
        "source-1", id, "Codex", "Tarvik AI", ManagedHandoffPacket("", "처음 목표"), ManagedHandoffPhase::review});
    host.enterHandoffForTesting(id, state, true);
    return state;
  }

  /// Runs `reviseHandoff` in the background; returns its error text once it ended.
  std::shared_ptr<std::optional<std::string>> revise(const std::string& id, ManagedHandoffPacket packet) {
    auto out = std::make_shared<std::optional<std::string>>();
    loop.spawn([](ManagedAgentHost& h, std::string i, ManagedHandoffPacket p,
                  std::shared_ptr<std::optional<std::string>> o) -> awaitable<void> {
      try {
        co_await h.reviseHandoff(i, p);
        *o = "";
      } catch (const std::exception& e) {
        *o = platform::errorText(e);
      }
    }(host, id, std::move(packet), out));
    clock.flush();
    return out;
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  testing::ScriptedIdeAiTransport transport;
  IdeAiClient client{transport};
  std::shared_ptr<LlmProvider> server = std::make_shared<ServerLlmProvider>(client);
  TarvikAgentRuntime runtime{LlmProviderRegistry({server, std::make_shared<SecondTestProvider>(server)}), clock};
  ManagedAgentHost host{loop.executor(),
                        [](ManagedAgentRequestContext, AgentEvent) -> awaitable<void> { co_return; },
                        "owner",
                        [](const ManagedAgentRequestContext&) -> awaitable<void> { co_return; },
                        {{AgentBackendKind::tarvikAgent, &runtime}},
                        [](ManagedAgentRequestContext) -> awaitable<void> { co_return; }};
  bool breakNonce = false;
};

TEST_F(HandoffHostTest, TargetsAndTheRefusedStart) {
  auto c = start();
  EXPECT_TRUE(host.hasHandoffTarget(*c));
  EXPECT_TRUE(host.canHandoff(*c));
  EXPECT_EQ(stateMessage([&] {
              loop.runUntilComplete(host.handoff(ManagedHandoffPacket("", "g"), {AgentBackendKind::tarvikAgent, "codex"},
                                                 c->id));
            }),
            "An active source and a different registered provider are required");
  reviewing(c->id);
  EXPECT_FALSE(host.canHandoff(*c)) << "a receiving conversation in an active hand-over";
  EXPECT_FALSE(host.canSend(*c));
}

TEST(HandoffSingleProvider, NoTargetAndNoHandoff) {
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  testing::ScriptedIdeAiTransport transport;
  transport.script.push_back(testing::reply("네"));
  IdeAiClient client{transport};
  TarvikAgentRuntime runtime{LlmProviderRegistry({std::make_shared<ServerLlmProvider>(client)}), clock};
  ManagedAgentHost host{loop.executor(),
                        [](ManagedAgentRequestContext, AgentEvent) -> awaitable<void> { co_return; },
                        "owner",
                        [](const ManagedAgentRequestContext&) -> awaitable<void> { co_return; },
                        {{AgentBackendKind::tarvikAgent, &runtime}},
                        [](ManagedAgentRequestContext) -> awaitable<void> { co_return; }};
  auto c = loop.runUntilComplete(host.start(std::nullopt, "/p", "해 줘", false));
  clock.flush();
  EXPECT_FALSE(host.hasHandoffTarget(*c));
  EXPECT_FALSE(host.canHandoff(*c));
  loop.runUntilComplete(host.close());
  host.dispose();
  clock.flush();
}

TEST_F(HandoffHostTest, RevisionCollectsTheAcknowledgementOutsideTheChat) {
  auto c = start();
  auto state = reviewing(c->id);
  auto lines = c->messages.size();
  auto outcome = revise(c->id, ManagedHandoffPacket("고친 일", "고친 목표"));
  ASSERT_TRUE(outcome->has_value());
  EXPECT_EQ(**outcome, "");
  EXPECT_EQ(state->phase, ManagedHandoffPhase::review);
  EXPECT_EQ(state->packet.goal(), "고친 목표");
  ASSERT_TRUE(state->summary);
  EXPECT_EQ(state->summary->files, "lib/a.dart");
  EXPECT_EQ(c->messages.size(), lines) << "the acknowledgement is neither a user line nor a chat reply";

  // Accepting the summary lets the receiving conversation go on.
  loop.runUntilComplete(host.continueHandoff(c->id));
  clock.flush();
  EXPECT_EQ(state->phase, ManagedHandoffPhase::ready);
  EXPECT_FALSE(c->handoffActive);
  EXPECT_EQ(c->messages[lines].text, "인수인계 요약을 확인했어요. 지킬 규칙을 유지하며 남은 작업을 계속해 주세요.");
  EXPECT_EQ(stateMessage([&] { loop.runUntilComplete(host.continueHandoff(c->id)); }),
            "A reviewed receiving session is required");
}

TEST_F(HandoffHostTest, RevisionFailuresStopTheReceivingConversation) {
  {
    auto c = start();
    auto state = reviewing(c->id);
    breakNonce = true;
    auto outcome = revise(c->id, ManagedHandoffPacket("", "목표"));
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(**outcome, "Bad state: No matching recipient acknowledgement");
    EXPECT_EQ(state->phase, ManagedHandoffPhase::failed);
    EXPECT_EQ(state->errorText, "수정한 내용을 확인하지 못했어요. 기록을 확인하고 새 세션에서 다시 시작해 주세요.");
    EXPECT_EQ(c->phase, ManagedAgentPhase::failed);
    EXPECT_EQ(stateMessage([&] { loop.runUntilComplete(host.reviseHandoff(c->id, ManagedHandoffPacket("", "g"))); }),
              "A receiving session awaiting review is required");
  }
  {
    breakNonce = false;
    auto c = start();
    auto state = reviewing(c->id);
    transport.script.push_back({{}, std::nullopt, true});
    auto outcome = revise(c->id, ManagedHandoffPacket("", "목표"));
    clock.advance(std::chrono::seconds(29));
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(state->phase, ManagedHandoffPhase::receiving);
    clock.advance(std::chrono::seconds(1));
    clock.flush();
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(state->phase, ManagedHandoffPhase::failed);
    EXPECT_EQ(c->phase, ManagedAgentPhase::failed);
  }
}

TEST_F(HandoffHostTest, DismissingAFailureOnlyOnTheSource) {
  auto c = start();
  auto state = std::make_shared<ManagedHandoffState>(ManagedHandoffState{
      c->id, "other", "Tarvik AI", "Codex", ManagedHandoffPacket("", "g"), ManagedHandoffPhase::review});
  host.enterHandoffForTesting(c->id, state, false);
  EXPECT_EQ(stateMessage([&] { host.dismissHandoffFailure(c->id); }),
            "A retained source with a failed handoff is required");
  state->phase = ManagedHandoffPhase::failed;
  host.dismissHandoffFailure(c->id);
  EXPECT_EQ(c->handoff, nullptr);
}

}  // namespace
}  // namespace tarvik
