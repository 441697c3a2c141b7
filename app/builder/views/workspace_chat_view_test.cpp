#include "app/builder/views/workspace_chat_view.hpp"

#include "app/builder/views/workspace_chat_change_card.hpp"
#include "app/builder/workspace_editor.hpp"
#include "app/builder/workspace_editor_test_support.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_chat_composer.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/editing/text_editing_value.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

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

/// Holds every completion until `release`, which fails it.
class HeldCompleter final : public WorkspaceTextCompleter {
 public:
  explicit HeldCompleter(boost::asio::any_io_executor executor) : timer_(executor, std::chrono::hours(1)) {}
  void release() { timer_.cancel(); }
  awaitable<void> complete(std::string, std::string, platform::CancelSignal, PieceSink) override {
    boost::system::error_code ignored;
    co_await timer_.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
    throw IdeAiFailure(IdeAiFailureKind::failed);
  }

 private:
  boost::asio::steady_timer timer_;
};

class BuilderChatViewTest : public ::testing::Test {
 protected:
  BuilderChatViewTest() {
    views::registerTarvikIcons();
    registerBuilderIcons();
  }
  ~BuilderChatViewTest() override { tester.pumpWidget(engine::SizedBox({})); }
  void show(WorkspaceChatController& c, std::string projectPath = "/work/booking") {
    tester.pumpWidget(views::look_test::lookRoot(
        WorkspaceChatView({.controller = &c, .projectPath = projectPath, .canApply = [] { return true; }}), 1.0,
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

TEST_F(BuilderChatViewTest, ARequestUnderWayShowsItsProgressUntilItEnds) {
  const auto root = std::filesystem::temp_directory_path() / ("builder-progress-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "lib");
  std::ofstream(root / "lib" / "main.dart") << "void main() {}\n";
  HeldCompleter completer(tester.loop().executor());
  testing::ListingLauncher launcher;
  launcher.list({"lib/main.dart"});
  WorkspaceEditor editor(completer, launcher);
  WorkspaceChatController chat(&editor, std::nullopt);
  show(chat, root.string());
  tester.widget<views::TarvikChatComposer>(engine::find::byType<views::TarvikChatComposer>()).props.onSend("예약 버튼을 초록색으로 바꿔줘");
  // The project's files are read off the loop before the model is asked.
  for (int i = 0; i < 200 && chat.phase() != WorkspaceChatPhase::planning; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tester.pump();
  }
  tester.pump();
  ASSERT_EQ(chat.phase(), WorkspaceChatPhase::planning);
  EXPECT_TRUE(tester.exists(text("예약 버튼을 초록색으로 바꿔줘")));
  views::look_test::expectLookGolden(tester, "builder_chat_progress", 1.0);

  completer.release();
  tester.pumpAndSettle();
  EXPECT_EQ(chat.phase(), WorkspaceChatPhase::failed);
  EXPECT_TRUE(tester.exists(text("요청을 완료하지 못했어요")));
  chat.dispose();
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tarvik
