#include "app/builder/screen_feedback.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

TEST(ScreenFeedbackMessage, RendersRedactedBlocksAndJson) {
  BuilderSelection first{.number = 9,
                         .intent = BuilderSelectionIntent::change,
                         .request = "버튼을 키워 줘\n\n\n\n색도 token=abcdef12",
                         .widgetType = "ElevatedButton",
                         .text = "주문",
                         .sourcePath = R"(.\lib\home.dart)",
                         .line = 12,
                         .column = 4,
                         .widgetPath = {"MaterialApp", "  ", "Scaffold"},
                         .bounds = BuilderSelectionBounds{120.4, 47.6},
                         .substitutedFrom = "InkWell"};
  BuilderSelection second{.intent = BuilderSelectionIntent::question,
                          .widgetType = "\u200B",
                          .sourcePath = "/Users/kim/app/lib/a.dart",
                          .line = 3,
                          .column = 2};
  const PendingScreenFeedback pending({"가게 앱", "Pixel 7", 412, 915, "dark"}, {first, second});
  const auto& message = pending.message();
  EXPECT_EQ(message.text(),
            "화면 피드백 · 가게 앱 · Pixel 7 412×915 · dark\n\n"
            "#1 [수정] ElevatedButton \"주문\"\n"
            "   대체  InkWell → ElevatedButton (내 코드 위젯으로 바꿈)\n"
            "   위치  lib/home.dart:12:4\n"
            "   경로  MaterialApp › Scaffold\n"
            "   크기  120×48\n"
            "   요청  버튼을 키워 줘\n"
            "       \n"
            "       색도 token=[제외됨]\n\n"
            "#2 [질문] Widget");
  EXPECT_EQ(message.toJson()["selections"][0],
            (Json{{"number", 1},
                  {"intent", "change"},
                  {"widgetType", "ElevatedButton"},
                  {"text", "주문"},
                  {"substitutedFrom", "InkWell"},
                  {"source", {{"path", "lib/home.dart"}, {"line", 12}, {"column", 4}}},
                  {"path", {"MaterialApp", "Scaffold"}},
                  {"bounds", {{"width", 120}, {"height", 48}}},
                  {"request", "버튼을 키워 줘\n\n색도 token=[제외됨]"}}));
  EXPECT_EQ(message.toJson()["selections"][1], (Json{{"number", 2}, {"intent", "question"}, {"widgetType", "Widget"}}));
  EXPECT_FALSE(message.questionsOnly());
  EXPECT_EQ(message.sourceLines(), (std::vector<std::pair<std::string, std::vector<int>>>{{"lib/home.dart", {12}}}));
}

TEST(ScreenFeedbackMessage, ContextOnlyViewportLongPathsAndTheSizeLimit) {
  BuilderSelection s{.request = "", .widgetType = "Text"};
  for (int i = 0; i < 45; ++i) s.widgetPath.push_back("W" + std::to_string(i));
  const ScreenFeedbackMessage message(ScreenFeedbackContext{"", "", 390, 844, ""}, {s});
  EXPECT_EQ(message.text().substr(0, message.text().find('\n')), "화면 피드백 · 390×844");
  EXPECT_EQ(message.toJson()["context"], (Json{{"viewport", {{"width", 390}, {"height", 844}}}}));
  EXPECT_EQ(message.toJson()["selections"][0]["path"].size(), 40u);
  EXPECT_EQ(message.toJson()["selections"][0]["path"][0], "…");
  EXPECT_EQ(message.toJson()["selections"][0]["path"][1], "W6");

  // "#1 [수정] Text" plus the request line: size the request to hit the limit exactly.
  const std::string head = "#1 [수정] Text\n   요청  ";
  BuilderSelection big{.request = std::string(ScreenFeedbackMessage::kMaxBytes - head.size(), 'x'), .widgetType = "Text"};
  const std::string spaced = [&] {
    std::string r;
    for (std::size_t i = 0; i < big.request.size(); ++i) r += (i % 30 == 29) ? ' ' : 'x';
    return r;
  }();
  big.request = spaced;
  const ScreenFeedbackMessage exact(std::nullopt, {big});
  EXPECT_EQ(exact.byteLength(), ScreenFeedbackMessage::kMaxBytes);
  EXPECT_FALSE(exact.isTooLarge());
  big.request += "x";
  EXPECT_TRUE(ScreenFeedbackMessage(std::nullopt, {big}).isTooLarge());
}

TEST(PendingScreenFeedback, RenumbersAppendsAndRemoves) {
  const ScreenFeedbackContext context{"앱", "", 0, 0, ""};
  const PendingScreenFeedback one(context, {BuilderSelection{.number = 5, .widgetType = "A"}});
  EXPECT_EQ(one.selections()[0].number, 1);
  const auto two = one.append({BuilderSelection{.widgetType = "B"}}, ScreenFeedbackContext{"새 앱", "", 0, 0, ""});
  EXPECT_EQ(two.selections()[1].number, 2);
  EXPECT_EQ(two.context().appName, "새 앱");
  EXPECT_EQ(two.without(3), two);
  EXPECT_EQ(two.without(1)->selections()[0].widgetType, "B");
  EXPECT_EQ(two.without(1)->selections()[0].number, 1);
  EXPECT_EQ(one.without(1), std::nullopt);
  const auto bare = two.copyWith(false, std::nullopt);
  EXPECT_EQ(bare.message().text().rfind("#1", 0), 0u);
  EXPECT_FALSE(bare.includeScreenshots());
}

}  // namespace
}  // namespace tarvik
