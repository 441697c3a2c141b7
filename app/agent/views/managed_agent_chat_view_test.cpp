#include "app/agent/views/managed_agent_chat_view.hpp"

#include "app/agent/agent_test_support.hpp"
#include "app/agent/tarvik_agent_session.hpp"
#include "app/agent/views/managed_review_test_support.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/views/approval_summary.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_chat_composer.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/overlays/overlay.hpp"
#include "platform/async/shared_result.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace tarvik {
namespace {

using engine::find::byKey;
using engine::find::text;
using engine::find::textContaining;

engine::Key chatTestKey(const std::string& key) { return engine::ValueKey(key); }

class ChatViewTest : public ::testing::Test {
 protected:
  ChatViewTest() {
    views::registerTarvikIcons();
    transport.fallback = [] { return testing::reply("네, 반영했어요."); };
  }
  ~ChatViewTest() override {
    tester.pumpWidget(engine::SizedBox({}));
    failStop = false;
    tester.loop().runUntilComplete(host.close());
    host.dispose();
    tester.pump();
  }

  /// Starts a conversation whose first turn asks to write a file, with approval on.
  std::string startWithProposal() {
    transport.script.push_back(testing::reply(
        "예약 화면을 고칠게요.", {testing::call("c1", "write_file",
                                             R"({"path":"lib/booking.dart","content":"class Booking {}\n"})")}));
    auto c = tester.loop().runUntilComplete(host.start(std::nullopt, fixture.root.string(), "예약 화면 고치기", true));
    fixture.settle([&] { return !fixture.bridge->proposals().empty(); });
    tester.pump();
    return c->id;
  }
  std::string startPlain() {
    transport.script.push_back(testing::reply("무엇을 도와드릴까요?"));
    auto c = tester.loop().runUntilComplete(host.start(std::nullopt, fixture.root.string(), "안녕", false));
    settle();
    return c->id;
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      tester.pump();
      tester.loop().context().poll();
    }
    tester.pumpAndSettle();
  }
  void show(std::string id, bool panel = false, ManagedEditorIdentity identity = {"g1", "t1"}, double width = 760,
            double height = 640, bool settleAfter = true) {
    tester.host().setSize({width, height}, 1.0);
    if (!entry) entry = std::make_shared<engine::OverlayEntry>([this](engine::BuildContext&) { return view; });
    view = ManagedAgentChatView(
        {.host = &host,
         .sessionId = std::move(id),
         .bridge = fixture.bridge.get(),
         .onOpenReview = [this](ManagedAgentChatView::PresentedCallback cb) { presented = std::move(cb); ++reviews; },
         .codePanel = panel,
         .editorIdentity = identity,
         .capture = [this]() { return capture(); },
         .validate = [](ManagedEditorContext) -> awaitable<void> { co_return; }});
    entry->markNeedsBuild();
    tester.pumpWidget(views::look_test::lookRoot(engine::Overlay({.initialEntries = {entry}}), 1.0, {width, height}));
    if (settleAfter) tester.pumpAndSettle();
  }
  awaitable<std::optional<ManagedEditorContext>> capture() {
    ++captures;
    if (captureGate) co_await captureGate->get();
    co_return ManagedEditorContext("lib/main.dart", "runApp()", "v" + std::to_string(captures), 2, 1, 3, 1);
  }
  bool enabled(const std::string& key) {
    return static_cast<bool>(tester.widget<views::TarvikButton>(byKey(chatTestKey(key))).props.onPressed);
  }
  std::string inputText() {
    return tester.widget<views::TarvikChatComposer>(engine::find::byType<views::TarvikChatComposer>())
        .props.controller->text();
  }
  std::vector<std::string> sentTexts() {
    std::vector<std::string> out;
    for (const auto& m : host.conversation(id)->messages) {
      if (m.fromUser) out.push_back(m.text);
    }
    return out;
  }

  engine::WidgetTester tester{{760, 640}};
  engine::ReducedMotion::Scope motion{true};
  testing::ReviewBridgeFixture fixture{tester, ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  testing::ScriptedIdeAiTransport transport;
  IdeAiClient client{transport};
  TarvikAgentRuntime runtime{LlmProviderRegistry({std::make_shared<ServerLlmProvider>(client)}), tester.clock()};
  bool failStop = false;
  ManagedAgentHost host{tester.loop().executor(),
                        [this](ManagedAgentRequestContext ctx, AgentEvent request) {
                          return fixture.bridge->handle(std::move(ctx), std::move(request));
                        },
                        "owner",
                        [](const ManagedAgentRequestContext&) -> awaitable<void> { co_return; },
                        {{AgentBackendKind::tarvikAgent, &runtime}},
                        [this](ManagedAgentRequestContext ctx) -> awaitable<void> {
                          if (failStop) throw platform::StateError("stop failed");
                          co_await fixture.bridge->stop(ctx);
                        }};
  std::string id;
  engine::WidgetRef view;
  engine::OverlayEntryRef entry;
  ManagedAgentChatView::PresentedCallback presented;
  int reviews = 0;
  int captures = 0;
  std::optional<platform::SharedResult<void>> captureGate;
};

TEST_F(ChatViewTest, AllowStaysDisabledUntilTheReviewPageReportedEveryPendingChange) {
  id = startWithProposal();
  show(id);
  ASSERT_TRUE(tester.exists(byKey(chatTestKey("managed.chat.approval"))));
  EXPECT_FALSE(tester.widget<views::TarvikChangeApprovalSummary>(byKey(chatTestKey("managed.chat.approval"))).approveEnabled());
  views::look_test::expectLookGolden(tester, "chat_page_pending", 1.0);

  tester.tap(byKey(chatTestKey("managed.chat.review")));
  ASSERT_EQ(reviews, 1);
  std::set<std::string> ids;
  for (const auto& p : fixture.bridge->proposals()) ids.insert(p.id);
  presented(ids);
  tester.pumpAndSettle();
  ASSERT_TRUE(enabled("managed.chat.approve"));
  tester.tap(byKey(chatTestKey("managed.chat.approve")));
  fixture.settle([&] { return fixture.bridge->proposals().at(0).phase == ManagedEditPhase::applied; });
  settle();
  EXPECT_EQ(fixture.read("lib/booking.dart"), "class Booking {}\n");
  ASSERT_TRUE(tester.exists(byKey(chatTestKey("managed.chat.applied"))));
  EXPECT_TRUE(tester.exists(text("파일 1개를 바꿨어요 (+1 -0)")));
  views::look_test::expectLookGolden(tester, "chat_page_applied", 1.0);

  show(id, true);
  views::look_test::expectLookGolden(tester, "code_panel_applied", 1.0);
}

TEST_F(ChatViewTest, AnotherConversationNeedsANewReview) {
  id = startWithProposal();
  show(id);
  std::set<std::string> ids;
  for (const auto& p : fixture.bridge->proposals()) ids.insert(p.id);
  tester.tap(byKey(chatTestKey("managed.chat.review")));
  presented(ids);
  tester.pumpAndSettle();
  ASSERT_TRUE(enabled("managed.chat.approve"));

  // The same view given another conversation, then the first again: approval needs a
  // new report from the review page.
  transport.script.push_back(testing::reply("다른 세션"));
  auto other = tester.loop().runUntilComplete(host.start(std::nullopt, fixture.root.string(), "다른 일", false));
  settle();
  show(other->id);
  show(id);
  EXPECT_FALSE(enabled("managed.chat.approve"));
}

TEST_F(ChatViewTest, RejectedChangesOfferRetryOnlyWhenIdle) {
  id = startWithProposal();
  show(id);
  tester.tap(byKey(chatTestKey("managed.chat.reject")));
  settle();
  fixture.settle([&] { return host.conversation(id)->phase == ManagedAgentPhase::idle; });
  settle();
  ASSERT_TRUE(tester.exists(byKey(chatTestKey("managed.chat.rejected"))));
  EXPECT_TRUE(tester.exists(text("Tarvik AI 세션에서 원하는 방향을 적어 다시 요청할 수 있어요.")));
  views::look_test::expectLookGolden(tester, "chat_page_rejected", 1.0);
  ASSERT_TRUE(enabled("managed.chat.retry"));
  tester.tap(byKey(chatTestKey("managed.chat.retry")));
  tester.pumpAndSettle();
  EXPECT_EQ(inputText(), "예약 화면 고치기");
}

TEST_F(ChatViewTest, BlankInputWithFeedbackSendsTheDefaultAndTooLargeFeedbackNothing) {
  id = startPlain();
  show(id);
  BuilderSelection pick{.number = 1, .request = "버튼 색을 바꿔 줘", .widgetType = "ElevatedButton"};
  ASSERT_TRUE(host.addScreenFeedback(id, {pick}, ScreenFeedbackContext{.appName = "예약"}));
  tester.pumpAndSettle();
  EXPECT_EQ(tester.widget<views::TarvikChatComposer>(engine::find::byType<views::TarvikChatComposer>()).props.placeholderText,
            "추가로 알려 줄 내용이 있나요? (선택)");
  tester.tap(byKey(chatTestKey("tarvik.workspace_chat.send")));
  settle();
  EXPECT_EQ(sentTexts(), (std::vector<std::string>{"안녕", "화면 피드백을 반영해 주세요"}));
  EXPECT_TRUE(tester.exists(byKey(chatTestKey("tarvik.workspace_chat.feedback"))));
  views::look_test::expectLookGolden(tester, "chat_page_feedback_card", 1.0);

  BuilderSelection big{.number = 1, .request = std::string(40000, 'x'), .widgetType = "Text"};
  std::vector<BuilderSelection> many;
  for (int i = 1; i <= 12; ++i) {
    big.number = i;
    many.push_back(big);
  }
  ASSERT_TRUE(host.addScreenFeedback(id, many, ScreenFeedbackContext{.appName = "예약"}));
  ASSERT_TRUE(host.conversation(id)->pendingScreenFeedback->message().isTooLarge());
  show(id);
  EXPECT_TRUE(tester.exists(byKey(chatTestKey("tarvik.workspace_chat.tray.too_large"))));
  EXPECT_LE(tester.getRect(byKey(chatTestKey("tarvik.workspace_chat.send"))).bottom, 640.0)
      << "the tray scrolls inside its share of the page and leaves the composer on screen";
  views::look_test::expectLookGolden(tester, "chat_page_tray_too_large", 1.0);
  for (bool panel : {false, true}) {
    show(id, panel);
    tester.enterText(byKey(chatTestKey("managed.chat.input")), "같이 봐 줘");
    tester.tap(byKey(chatTestKey(panel ? "managed.code.send" : "tarvik.workspace_chat.send")));
    settle();
    EXPECT_EQ(sentTexts().size(), 2u) << (panel ? "panel" : "page");
  }
}

TEST_F(ChatViewTest, StopFailureIsShownAndTheEntryComesBack) {
  id = startPlain();
  show(id);
  failStop = true;
  tester.tap(byKey(chatTestKey("managed.chat.actions")));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(text("대기")));
  views::look_test::expectLookGolden(tester, "chat_page_menu", 1.0);
  tester.tap(byKey(chatTestKey("managed.chat.stop")));
  settle();
  EXPECT_TRUE(tester.exists(text("세션 정리를 마치지 못했어요. 다시 중지해 주세요.")));
  EXPECT_FALSE(tester.exists(byKey(chatTestKey("managed.handoff.open")))) << "one provider: no hand-over";
}

TEST_F(ChatViewTest, AReadOfAnEditorThatWasSwitchedAwayIsDropped) {
  id = startPlain();
  platform::SharedResult<void> held;
  captureGate = held;
  show(id, true, {"g1", "t1"});
  EXPECT_EQ(captures, 1) << "a shown code panel reads the selection";
  EXPECT_TRUE(tester.exists(text("기준 코드 읽는 중…")));
  show(id, true, {"g1", "t2"});
  captureGate.reset();
  held.set();
  settle();
  EXPECT_EQ(captures, 2) << "the switch scheduled a new read";
  EXPECT_TRUE(tester.exists(text("기준: main.dart · 2줄")));
  views::look_test::expectLookGolden(tester, "code_panel_base", 1.0);
  tester.enterText(byKey(chatTestKey("managed.chat.input")), "설명해 줘");
  tester.tap(byKey(chatTestKey("managed.code.send")));
  settle();
  EXPECT_EQ(sentTexts().back(), "설명해 줘");
  EXPECT_TRUE(tester.exists(text("기준: main.dart · 2줄"))) << "the base stays after a send";
}

TEST_F(ChatViewTest, AReadScheduledAsTheViewLeavesIsDropped) {
  id = startPlain();
  // The code panel asks for the editor's selection as it is built; it leaves the tree
  // before the loop gets to start that read.
  show(id, true, {"g1", "t1"}, 760, 640, /*settleAfter=*/false);
  tester.pumpWidget(engine::SizedBox({}));
  settle();
  EXPECT_EQ(captures, 0);
}

std::shared_ptr<ManagedHandoffState> noticeState(std::string source, std::string receiving, ManagedHandoffPhase phase,
                                                bool summary, std::optional<std::string> error = std::nullopt) {
  auto state = std::make_shared<ManagedHandoffState>(
      ManagedHandoffState{std::move(source), std::move(receiving), "Tarvik AI", "Codex", ManagedHandoffPacket("", "목표"), phase});
  if (summary) state->summary = ManagedHandoffSummary{"버튼 색을 바꿨어요", "테스트 추가", "결제 코드는 건드리지 않기", "lib/booking.dart"};
  state->errorText = std::move(error);
  return state;
}

TEST_F(ChatViewTest, TheHandOverNoticeInEveryPhaseOnBothSides) {
  id = startPlain();
  auto buttonEnabled = [&](const std::string& key) {
    return tester.widget<kit::Button>(byKey(chatTestKey("managed.handoff." + key))).props.enabled.value_or(true);
  };
  struct Case {
    const char* name;
    bool source;
    ManagedHandoffPhase phase;
    bool summary;
    std::optional<std::string> error;
    std::string title;
    std::vector<std::string> enabled;
    std::vector<std::string> disabled;
  };
  using P = ManagedHandoffPhase;
  const std::vector<Case> cases{
      {"receiving", false, P::receiving, false, std::nullopt, "Codex 에 넘기고 있어요", {}, {}},
      {"failed source", true, P::failed, false, std::nullopt, "Codex 에 넘기지 못했어요", {"retry", "original"}, {}},
      {"failed receiving", false, P::failed, false, std::string("시간이 지났어요"), "Codex 에 넘기지 못했어요", {}, {}},
      {"review receiving", false, P::review, true, std::nullopt, "Tarvik AI 세션에서 이어받았어요",
       {"navigate", "continue", "revise"}, {}},
      {"review source", true, P::review, true, std::nullopt, "Tarvik AI 의 원래 세션이에요 (읽기 전용)", {"navigate"},
       {"continue", "revise"}},
      {"ready receiving", false, P::ready, true, std::nullopt, "Tarvik AI 세션에서 이어받았어요", {"navigate"}, {}},
  };
  for (const auto& c : cases) {
    host.enterHandoffForTesting(id, c.source ? noticeState(id, "other", c.phase, c.summary, c.error)
                                             : noticeState("other", id, c.phase, c.summary, c.error),
                                false);
    show(id);
    EXPECT_TRUE(tester.exists(text(c.title))) << c.name;
    EXPECT_EQ(tester.exists(byKey(chatTestKey("managed.handoff.summary"))), c.summary) << c.name;
    for (const auto& key : c.enabled) EXPECT_TRUE(buttonEnabled(key)) << c.name << " " << key;
    for (const auto& key : c.disabled) EXPECT_FALSE(buttonEnabled(key)) << c.name << " " << key;
    if (c.phase == P::failed && !c.source) {
      EXPECT_FALSE(tester.exists(byKey(chatTestKey("managed.handoff.retry")))) << "no buttons on the receiving side";
    }
    if (c.phase == P::failed && !c.error) {
      EXPECT_TRUE(tester.exists(text("응답을 확인하지 못했어요."))) << c.name;
    }
    std::string name = std::string("handoff_notice_") + c.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    views::look_test::expectLookGolden(tester, name, 1.0);
  }

  // The source goes back to itself after a failure: the notice disappears.
  host.enterHandoffForTesting(id, noticeState(id, "other", P::failed, false), false);
  show(id);
  tester.tap(byKey(chatTestKey("managed.handoff.original")));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(byKey(chatTestKey("managed.handoff.notice"))));
}

TEST_F(ChatViewTest, ConfirmingTheSummaryTwiceSendsOneConfirmation) {
  id = startPlain();
  auto state = noticeState("other", id, ManagedHandoffPhase::review, true);
  host.enterHandoffForTesting(id, state, true);
  show(id);
  EXPECT_FALSE(host.canSend(*host.conversation(id))) << "an active hand-over holds the input";
  tester.tap(byKey(chatTestKey("managed.handoff.continue")));
  tester.tap(byKey(chatTestKey("managed.handoff.continue")));
  settle();
  EXPECT_EQ(state->phase, ManagedHandoffPhase::ready);
  const auto sent = sentTexts();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "인수인계 요약을 확인했어요. 지킬 규칙을 유지하며 남은 작업을 계속해 주세요."), 1);
}

}  // namespace
}  // namespace tarvik
