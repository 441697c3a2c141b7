#include "app/builder/views/workspace_chat_feedback.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using engine::find::byKey;
using engine::find::text;

engine::Key trayTestKey(const std::string& suffix) { return engine::ValueKey("tarvik.workspace_chat." + suffix); }

TEST(WorkspaceChatFeedbackText, SizesAndShortSources) {
  for (auto [bytes, want] : std::vector<std::pair<std::size_t, std::string>>{
           {0, "0.1KB"}, {51, "0.1KB"}, {1024, "1.0KB"}, {1536, "1.5KB"}, {2048, "2.0KB"}, {32768, "32.0KB"}}) {
    EXPECT_EQ(workspaceChatKb(bytes), want) << bytes;
  }
  EXPECT_EQ(workspaceChatSizeLabel(2048), "약 2.0KB");
  for (auto [source, want] : std::vector<std::pair<std::string, std::string>>{{"lib\\pages\\home.dart:42:7", "home.dart:42"},
                                                                              {"home.dart", "home.dart"},
                                                                              {"a/b/main.dart:9", "main.dart:9"},
                                                                              {"lib/pages/home.dart:42:7", "home.dart:42"}}) {
    EXPECT_EQ(workspaceChatShortSource(source), want) << source;
  }
}

BuilderSelection feedbackPick(int number, BuilderSelectionIntent intent, std::string request, std::optional<std::string> label) {
  return BuilderSelection{.number = number,
                          .intent = intent,
                          .request = std::move(request),
                          .widgetType = "ElevatedButton",
                          .text = std::move(label),
                          .sourcePath = std::string("lib/pages/booking_page.dart"),
                          .line = 42,
                          .column = 7};
}

class FeedbackViewsTest : public ::testing::Test {
 protected:
  FeedbackViewsTest() { views::registerTarvikIcons(); }
  void show(engine::WidgetRef child, double height = 620) {
    tester.host().setSize({560, height}, 1.0);
    tester.pumpWidget(views::look_test::lookPage(engine::SizedBox({.width = 520, .child = std::move(child)}), 1.0, {560, height}));
    tester.pumpAndSettle();
  }
  std::string copyLabel() {
    const auto& button = tester.widget<kit::Button>(byKey(trayTestKey("tray.copy")));
    return dynamic_cast<const engine::Text&>(*button.props.child).props.text;
  }
  engine::WidgetTester tester{{560, 620}};
  engine::ReducedMotion::Scope motion{true};
  std::vector<std::string> calls;
};

TEST_F(FeedbackViewsTest, TrayShowsWhatTheAiGetsAndCopiesIt) {
  PendingScreenFeedback pending(ScreenFeedbackContext{.appName = "예약 앱", .device = "iPhone 15"},
                                {feedbackPick(1, BuilderSelectionIntent::change, "버튼을 파란색으로", std::string("예약하기")),
                                 feedbackPick(2, BuilderSelectionIntent::question, "이 문구는 어디서 오나요?", std::string(""))});
  show(WorkspaceChatFeedbackTray({.feedback = pending,
                                  .onIncludeContext = [&](bool on) { calls.push_back(on ? "context on" : "context off"); },
                                  .onRemove = [&](int n) { calls.push_back("remove " + std::to_string(n)); },
                                  .onClear = [&] { calls.push_back("clear"); }}));
  EXPECT_TRUE(tester.exists(text("화면 요청 2개")));
  EXPECT_TRUE(tester.exists(text("\"예약하기\"")));
  EXPECT_EQ(tester.findAll(engine::find::textContaining("\"\"")).size(), 0u) << "an empty label is not quoted";
  EXPECT_FALSE(tester.exists(byKey(trayTestKey("tray.questions"))));
  EXPECT_FALSE(tester.exists(byKey(trayTestKey("tray.too_large"))));
  views::look_test::expectLookGolden(tester, "feedback_tray", 1.0);

  tester.tap(byKey(trayTestKey("tray.chip.2.remove")));
  tester.tap(byKey(trayTestKey("tray.clear")));
  tester.tap(byKey(trayTestKey("tray.context")));
  EXPECT_EQ(calls, (std::vector<std::string>{"remove 2", "clear", "context off"}));

  tester.tap(byKey(trayTestKey("tray.copy")));
  tester.pump();
  EXPECT_EQ(copyLabel(), "복사했어요");
  auto& clipboard = dynamic_cast<engine::MemoryClipboard&>(tester.dispatcher().clipboard());
  EXPECT_EQ(clipboard.text(), pending.message().text());
  tester.pump(std::chrono::milliseconds(1000));
  tester.tap(byKey(trayTestKey("tray.copy")));
  tester.pump(std::chrono::milliseconds(1001));
  EXPECT_EQ(copyLabel(), "원문 복사") << "a second press does not lengthen the period";
}

TEST_F(FeedbackViewsTest, QuestionsOnlyAndTooLargeNotes) {
  PendingScreenFeedback questions(ScreenFeedbackContext{},
                                  {feedbackPick(1, BuilderSelectionIntent::question, "왜 두 줄인가요?", std::nullopt)});
  show(WorkspaceChatFeedbackTray({.feedback = questions}), 520);
  EXPECT_TRUE(tester.exists(byKey(trayTestKey("tray.questions"))));
  views::look_test::expectLookGolden(tester, "feedback_tray_questions", 1.0);

  std::vector<BuilderSelection> many;
  for (int i = 1; i <= 12; ++i) many.push_back(feedbackPick(i, BuilderSelectionIntent::change, std::string(4000, 'x'), std::nullopt));
  PendingScreenFeedback large(ScreenFeedbackContext{}, many);
  ASSERT_TRUE(large.message().isTooLarge());
  show(WorkspaceChatFeedbackTray({.feedback = large}), 1160);
  EXPECT_TRUE(tester.exists(byKey(trayTestKey("tray.too_large"))));
  views::look_test::expectLookGolden(tester, "feedback_tray_too_large", 1.0);
}

TEST_F(FeedbackViewsTest, CardExpandsToTheFullMessage) {
  PendingScreenFeedback pending(ScreenFeedbackContext{.appName = "예약 앱"},
                                {feedbackPick(1, BuilderSelectionIntent::change, "버튼을 파란색으로", std::string("예약하기"))});
  auto feedback = WorkspaceChatFeedback::fromMessage(pending.message());
  show(WorkspaceChatFeedbackCard({.feedback = feedback}));
  EXPECT_FALSE(tester.exists(byKey(trayTestKey("feedback.text"))));
  tester.tap(byKey(trayTestKey("feedback.toggle")));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(byKey(trayTestKey("feedback.text"))));
  EXPECT_TRUE(tester.exists(text("원문 접기")));
  views::look_test::expectLookGolden(tester, "feedback_card_expanded", 1.0);
}

}  // namespace
}  // namespace tarvik
