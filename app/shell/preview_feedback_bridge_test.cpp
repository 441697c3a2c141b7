#include "app/shell/preview_feedback_bridge.hpp"

#include "app/preview_inspector/preview_inspect_controller.hpp"
#include "app/run/preview/editor_preview_tab.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

PreviewAnnotation annotation(int number, PreviewAnnotationIntent intent, std::string note, PreviewSelection selection) {
  return {.number = number, .intent = intent, .note = std::move(note), .selection = std::move(selection)};
}

PreviewPathNode node(std::string type) {
  PreviewPathNode out;
  out.widgetType = std::move(type);
  return out;
}

/// A picked element; the project's own when it has a location.
PreviewSelection element(std::string type, std::optional<std::string> text = std::nullopt,
                         std::optional<PreviewSourceLocation> location = std::nullopt,
                         std::vector<PreviewPathNode> path = {}, std::optional<PreviewBounds> bounds = std::nullopt,
                         std::optional<std::string> substitutedFrom = std::nullopt) {
  PreviewSelection out;
  out.valueId = "v";
  out.widgetType = std::move(type);
  out.text = std::move(text);
  out.location = std::move(location);
  out.path = std::move(path);
  out.bounds = bounds;
  out.substitutedFrom = std::move(substitutedFrom);
  return out;
}

TEST(PreviewFeedbackBridge, EachAnnotationBecomesOneSelectionInOrder) {
  const std::vector<PreviewAnnotation> annotations{
      annotation(1, PreviewAnnotationIntent::change, "파란색으로",
                 element("ElevatedButton", "주문", PreviewSourceLocation{"lib/home.dart", 12, 5},
                         {node("MaterialApp"), node("ElevatedButton")}, PreviewBounds{120.4, 47.6}, "InkWell")),
      // Outside the project's code: no location, no path, no bounds.
      annotation(2, PreviewAnnotationIntent::question, "이건 뭐죠?", element("Icon")),
  };
  const auto selections = PreviewFeedbackBridge::selections(annotations);
  ASSERT_EQ(selections.size(), 2u);
  EXPECT_EQ(selections[0], (BuilderSelection{.number = 1,
                                             .intent = BuilderSelectionIntent::change,
                                             .request = "파란색으로",
                                             .widgetType = "ElevatedButton",
                                             .text = "주문",
                                             .sourcePath = "lib/home.dart",
                                             .line = 12,
                                             .column = 5,
                                             .widgetPath = {"MaterialApp", "ElevatedButton"},
                                             .bounds = BuilderSelectionBounds{120.4, 47.6},
                                             .substitutedFrom = "InkWell"}));
  EXPECT_EQ(selections[1], (BuilderSelection{.number = 2,
                                             .intent = BuilderSelectionIntent::question,
                                             .request = "이건 뭐죠?",
                                             .widgetType = "Icon"}));
}

TEST(PreviewFeedbackBridge, TheTextHasAHeaderOnlyWhenTheScreenSaysSomething) {
  const std::vector<PreviewAnnotation> annotations{
      annotation(1, PreviewAnnotationIntent::change, "굵게\n크게",
                 element("Text", "안녕", PreviewSourceLocation{"lib/main.dart", 3, 7}, {node("MaterialApp"), node("Text")},
                         PreviewBounds{80, 20}))};
  const std::string body =
      "#1 [수정] Text \"안녕\"\n   위치  lib/main.dart:3:7\n   경로  MaterialApp › Text\n   크기  80×20\n"
      "   요청  굵게\n       크게";
  struct Case {
    PreviewScreenInfo screen;
    std::string want;
  };
  for (const auto& [screen, want] : std::vector<Case>{
           {{.appName = "cafe", .device = "Pixel 7", .width = 412, .height = 915, .theme = "다크"},
            "화면 피드백 · cafe · Pixel 7 412×915 · 다크\n\n" + body},
           // A viewport of zero is no viewport; nothing else is known.
           {{.appName = "", .device = "", .width = 0, .height = 915, .theme = ""}, body},
           {PreviewScreenInfo(), body},
       }) {
    EXPECT_EQ(PreviewFeedbackBridge::text(annotations, screen), want) << screen.appName << screen.width;
  }
}

}  // namespace
}  // namespace tarvik
