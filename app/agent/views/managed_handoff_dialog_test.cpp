#include "app/agent/views/managed_handoff_dialog.hpp"

#include "app/agent/views/managed_handoff_flow.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "platform/async/event_loop.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace tarvik {
namespace {

using engine::find::byKey;
using engine::find::text;

engine::Key handoffTestKey(const std::string& suffix) { return engine::ValueKey("managed.handoff." + suffix); }

ManagedProviderChoices twoProviders(std::string codexLabel = "Codex") {
  return {{{AgentBackendKind::tarvikAgent, "claude"}, AgentProvider{"claude", "Claude Code"}},
          {{AgentBackendKind::tarvikAgent, "codex"}, AgentProvider{"codex", std::move(codexLabel)}}};
}

class HandoffDialogTest : public ::testing::Test {
 protected:
  HandoffDialogTest() { views::registerTarvikIcons(); }
  ~HandoffDialogTest() override { tester.pumpWidget(engine::SizedBox({})); }

  void show(ManagedProviderChoices providers, bool revising = false, double textScale = 1.0) {
    tester.pumpWidget(views::look_test::lookPage(
        ManagedHandoffDialog({.providers = std::move(providers),
                              .packet = ManagedHandoffPacket("적용된 파일 1개 · lib/main.dart", "예약 취소 시 환불"),
                              .transcript = {"사용자: 예약 취소 시 환불", "에이전트: 고칠게요"},
                              .revising = revising,
                              .onClose = [this](std::optional<ManagedHandoffDraft> d) {
                                ++closes;
                                draft = std::move(d);
                              }}),
        textScale, {640, 760}));
    tester.pumpAndSettle();
  }

  engine::WidgetTester tester{{640, 760}};
  engine::ReducedMotion::Scope motion{true};
  int closes = 0;
  std::optional<ManagedHandoffDraft> draft;
};

TEST_F(HandoffDialogTest, SubmitsTheChosenProviderAndTheCheckedParts) {
  show(twoProviders());
  EXPECT_TRUE(tester.exists(text("Codex 로 넘기기"))) << "codex is chosen first";
  EXPECT_TRUE(tester.exists(text("메시지 2개는 기본으로 빼요")));
  views::look_test::expectLookGolden(tester, "handoff_dialog", 1.0);

  tester.tap(byKey(handoffTestKey("provider.claude")));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(text("Claude Code 로 넘기기")));
  tester.enterText(byKey(handoffTestKey("field.2")), "테스트 추가");
  tester.tap(byKey(handoffTestKey("include.1")));
  tester.tap(byKey(handoffTestKey("transcript")));
  tester.pumpAndSettle();
  tester.tap(byKey(handoffTestKey("submit")));
  tester.pumpAndSettle();
  ASSERT_EQ(closes, 1);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->target, (ManagedAgentHost::ProviderKey{AgentBackendKind::tarvikAgent, "claude"}));
  EXPECT_EQ(draft->packet.goal(), "예약 취소 시 환불");
  EXPECT_EQ(draft->packet.completed(), "") << "an unchecked row gives an empty part";
  EXPECT_EQ(draft->packet.remaining(), "테스트 추가");
  EXPECT_EQ(draft->packet.transcript().size(), 2u);
}

TEST_F(HandoffDialogTest, ARefusedPacketKeepsTheDialogOpenWithItsErrorLine) {
  show(twoProviders(""), true);
  EXPECT_TRUE(tester.exists(text("넘길 내용 고치기")));
  EXPECT_TRUE(tester.exists(text("수정 내용 확인")));
  tester.tap(byKey(handoffTestKey("include.0")));
  tester.pumpAndSettle();
  tester.tap(byKey(handoffTestKey("submit")));
  tester.pumpAndSettle();
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(tester.exists(text("목표를 포함하고 넘길 내용을 24,000자 이내로 줄여 주세요.")));
  views::look_test::expectLookGolden(tester, "handoff_dialog_refused", 1.0);

  for (const auto* key : {"close", "cancel"}) {
    tester.tap(byKey(handoffTestKey(key)));
    tester.pumpAndSettle();
  }
  EXPECT_EQ(closes, 2);
  EXPECT_FALSE(draft);
}

TEST_F(HandoffDialogTest, LabelsWithoutAProviderName) {
  show(twoProviders(""));
  EXPECT_TRUE(tester.exists(text("에이전트 로 넘기기")));
  show({});
  tester.tap(byKey(handoffTestKey("submit")));
  tester.pumpAndSettle();
  EXPECT_EQ(closes, 0) << "nothing to hand over to";
}

/// A runtime that describes the in-process agent and a second provider.
class FlowTestRuntime final : public AgentRuntime {
 public:
  awaitable<std::vector<AgentProvider>> describeProviders() override {
    co_return std::vector<AgentProvider>{{"tarvik", "Tarvik AI"}, {"codex", "Codex"}};
  }
  awaitable<std::unique_ptr<AgentSession>> startSession(SessionRequest) override {
    throw platform::StateError("no sessions here");
    co_return nullptr;
  }
};

TEST(ManagedHandoffFlow, ChoicesPacketAndTranscript) {
  platform::EventLoop loop;
  FlowTestRuntime runtime;
  ManagedAgentHost host(loop.executor(), [](ManagedAgentRequestContext, AgentEvent) -> awaitable<void> { co_return; },
                        "owner", [](const ManagedAgentRequestContext&) -> awaitable<void> { co_return; },
                        {{AgentBackendKind::tarvikAgent, &runtime}},
                        [](ManagedAgentRequestContext) -> awaitable<void> { co_return; });
  loop.runUntilComplete(host.refreshProviders());
  auto ids = [](const ManagedProviderChoices& choices) {
    std::vector<std::string> out;
    for (const auto& c : choices) out.push_back(c.first.second);
    return out;
  };
  EXPECT_EQ(ids(managedHandoffChoices(host, true)), std::vector<std::string>{"tarvik"});
  EXPECT_EQ(ids(managedHandoffChoices(host, false)), std::vector<std::string>{"codex"});

  ManagedAgentConversation conversation;
  conversation.id = "me";
  conversation.messages = {{"a-1", "먼저 답해요", false}, {"user-1", "버튼을 고쳐 줘", true}, {"user-2", "또", true}};
  auto packet = managedHandoffStartPacket(conversation, {});
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->goal(), "버튼을 고쳐 줘");
  EXPECT_EQ(packet->completed(), "") << "no applied proposals";
  EXPECT_EQ(managedHandoffTranscript(conversation),
            (std::vector<std::string>{"에이전트: 먼저 답해요", "사용자: 버튼을 고쳐 줘", "사용자: 또"}));
  conversation.messages.clear();
  EXPECT_FALSE(managedHandoffStartPacket(conversation, {})) << "no goal: no dialog";

  loop.runUntilComplete(host.close());
  host.dispose();
  loop.context().poll();
}

}  // namespace
}  // namespace tarvik
