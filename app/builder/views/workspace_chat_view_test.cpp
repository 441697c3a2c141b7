#include "app/builder/views/workspace_chat_view.hpp"

#include "app/builder/views/workspace_chat_change_card.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_chat_composer.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/editing/text_editing_value.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using engine::find::byKey;
using engine::find::text;
using Json = nlohmann::ordered_json;

engine::Key chatViewTestKey(const std::string& suffix) { return engine::ValueKey("tarvik.workspace_chat." + suffix); }

Json feedbackJson() {
  PendingScreenFeedback pending(ScreenFeedbackContext{.appName = "예약 앱"},
                                {BuilderSelection{.number = 1, .request = "버튼을 초록색으로", .widgetType = "ElevatedButton",
                                                  .text = std::string("예약하기"),
                                                  .sourcePath = std::string("lib/pages/booking_page.dart"), .line = 42}});
  return WorkspaceChatFeedback::fromMessage(pending.message()).toJson();
}

Json editJson() {
  return Json{{"directory", "/work/booking"},
              {"before", Json{{"lib/pages/booking_page.dart", "old"}}},
              {"after", Json{{"lib/pages/booking_page.dart", "new"}, {"lib/theme.dart", "added"}}}};
}

class BuilderChatViewTest : public ::testing::Test {
 protected:
  BuilderChatViewTest() {
    views::registerTarvikIcons();
    registerBuilderIcons();
  }
  ~BuilderChatViewTest() override { tester.pumpWidget(engine::SizedBox({})); }
  void show(WorkspaceChatController& c) {
    tester.pumpWidget(views::look_test::lookRoot(
        WorkspaceChatView({.controller = &c, .projectPath = "/work/booking", .canApply = [] { return true; }}), 1.0,
        {720, 760}));
    tester.pumpAndSettle();
  }
  std::string inputText() {
    return tester.widget<views::TarvikChatComposer>(engine::find::byType<views::TarvikChatComposer>()).props.controller->text();
  }
  bool enabled(const std::string& key) {
    return static_cast<bool>(tester.widget<views::TarvikButton>(byKey(chatViewTestKey(key))).props.onPressed);
  }
  engine::WidgetTester tester{{720, 760}};
  engine::ReducedMotion::Scope motion{true};
};

TEST_F(BuilderChatViewTest, EmptyChatSuggestsAndASuggestionOnlyFillsTheComposer) {
  WorkspaceChatController chat(nullptr, std::nullopt);
  show(chat);
  EXPECT_TRUE(tester.exists(text("앱에 대해 질문하거나 바꾸고 싶은 점을 알려 주세요.")));
  views::look_test::expectLookGolden(tester, "builder_chat_empty", 1.0);
  tester.tap(text("예약 버튼을 초록색으로 바꿔줘"));
  tester.pumpAndSettle();
  EXPECT_EQ(inputText(), "예약 버튼을 초록색으로 바꿔줘");
  EXPECT_EQ(chat.draft(), "예약 버튼을 초록색으로 바꿔줘") << "the draft follows the composer";
  EXPECT_TRUE(chat.turns().empty());

  // Blanks without feedback send nothing.
  tester.widget<views::TarvikChatComposer>(engine::find::byType<views::TarvikChatComposer>()).props.onSend("   ");
  tester.pumpAndSettle();
  EXPECT_TRUE(chat.turns().empty());
}

TEST_F(BuilderChatViewTest, TurnsCardsAndARetryThatLostItsElements) {
  Json snapshot{{"phase", "failed"},
                {"draft", "초안"},
                {"error", "앱이 종료되어 요청이 중단됐어요. 다시 보내 주세요."},
                {"turns",
                 Json::array({Json{{"prompt", "예약 버튼을 초록색으로 바꿔줘"},
                                   {"reply", "**바꿨어요.** `ElevatedButton` 색을 바꿨습니다."},
                                   {"undone", false},
                                   {"edit", editJson()}},
                              Json{{"prompt", "화면 피드백을 반영해 주세요"},
                                   {"reply", ""},
                                   {"undone", false},
                                   {"feedback", feedbackJson()}}})}};
  WorkspaceChatController chat(nullptr, snapshot);
  show(chat);
  EXPECT_EQ(inputText(), "초안") << "a new view starts with the saved draft";
  EXPECT_EQ(tester.findAll(text("화면 피드백을 반영해 주세요")).size(), 0u) << "a feedback-only turn has no user bubble";
  EXPECT_TRUE(tester.exists(text("이 수정은 하지 못했어요")));
  EXPECT_FALSE(enabled("retry")) << "the picked elements are gone";
  EXPECT_TRUE(tester.exists(byKey(chatViewTestKey("retry_unavailable"))));
  EXPECT_FALSE(tester.exists(byKey(chatViewTestKey("reword")))) << "a feedback-only turn has nothing to reword";
  ASSERT_TRUE(tester.exists(byKey(chatViewTestKey("change.0"))));
  EXPECT_TRUE(tester.widget<WorkspaceChatChangeCard>(byKey(chatViewTestKey("change.0"))).props.canToggle);
  views::look_test::expectLookGolden(tester, "builder_chat_warning_no_retry", 1.0);
}

TEST_F(BuilderChatViewTest, AnInterruptedPlainTurnCanBeRetriedOrReworded) {
  Json snapshot{{"phase", "planning"},
                {"draft", ""},
                {"error", nullptr},
                {"turns", Json::array({Json{{"prompt", "예약 화면 구조를 설명해줘"}, {"reply", ""}, {"undone", false}}})}};
  WorkspaceChatController chat(nullptr, snapshot);
  show(chat);
  EXPECT_TRUE(tester.exists(text("요청을 완료하지 못했어요")));
  EXPECT_TRUE(enabled("retry"));
  tester.tap(byKey(chatViewTestKey("reword")));
  tester.pumpAndSettle();
  EXPECT_EQ(inputText(), "예약 화면 구조를 설명해줘");
  views::look_test::expectLookGolden(tester, "builder_chat_warning_retry", 1.0);
}

}  // namespace
}  // namespace tarvik
