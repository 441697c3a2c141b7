#include "app/shell/editor_stack_feed.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TarvikProblemEntryRef problem(std::string path, int line, TarvikProblemSeverity severity, std::string message) {
  return std::make_shared<const TarvikProblemEntry>(
      TarvikProblemEntry{.path = std::move(path), .line = line, .severity = severity, .message = std::move(message)});
}

TEST(EditorStackFeed, GutterMarksKeepTheErrorElseTheLastWarning) {
  using S = TarvikProblemSeverity;
  const auto marks = gutterDiagnosticsOf({
      problem("a.dart", 3, S::error, "e1"),
      problem("a.dart", 3, S::warning, "w-after-error"),
      problem("a.dart", 5, S::warning, "w1"),
      problem("a.dart", 5, S::warning, "w2"),
      problem("a.dart", 7, S::warning, "w-before-error"),
      problem("a.dart", 7, S::error, "e2"),
      problem("a.dart", 9, S::info, "skipped"),
      problem("b.dart", 1, S::hint, "skipped"),
  });
  const TarvikGutterDiagnostics want{{2, {TarvikGutterSeverity::error, "e1"}},
                                     {4, {TarvikGutterSeverity::warning, "w2"}},
                                     {6, {TarvikGutterSeverity::error, "e2"}}};
  ASSERT_EQ(marks.count("a.dart"), 1u);
  EXPECT_EQ(marks.at("a.dart"), want);
  EXPECT_TRUE(!marks.contains("b.dart") || marks.at("b.dart").empty());
}

TEST(EditorStackFeed, PreviewTabTitlesFollowThePreviewState) {
  const std::vector<std::pair<PreviewRunState, std::string>> cases{
      {PreviewShowing{.url = "http://127.0.0.1:8080/#/home"}, "미리보기 · 127.0.0.1:8080"},
      {PreviewFailed{"boom"}, "미리보기 · 실행 실패"},
      {PreviewEnded{0}, "미리보기 · 러너 종료"},
      {PreviewWaiting{}, "미리보기 · 주소 대기"},
      {PreviewIdle{}, "미리보기 · 주소 없음"},
  };
  for (const auto& [state, want] : cases) EXPECT_EQ(previewToolTabTitle(state), want);
}

TEST(EditorStackFeed, DropsBecomeMovesOrSplitsWithTheAltCopyFlag) {
  EXPECT_EQ(splitDirectionOf(EditorDropZone::center), std::nullopt);
  EXPECT_EQ(splitDirectionOf(EditorDropZone::down), EditorSplitDirection::down);
  const EditorTabId tab = EditorFileTabId{"lib/a.dart"};
  const auto move = editorDropEvent({.tab = tab, .sourceGroupId = 1, .targetGroupId = 2, .index = 0});
  ASSERT_TRUE(std::holds_alternative<MoveTabRequested>(move));
  EXPECT_EQ(std::get<MoveTabRequested>(move).index, 0);
  EXPECT_FALSE(std::get<MoveTabRequested>(move).copy);
  const auto split = editorDropEvent(
      {.tab = tab, .sourceGroupId = 1, .targetGroupId = 1, .split = EditorSplitDirection::right, .copy = true});
  ASSERT_TRUE(std::holds_alternative<SplitTabRequested>(split));
  EXPECT_EQ(std::get<SplitTabRequested>(split).direction, EditorSplitDirection::right);
  EXPECT_TRUE(std::get<SplitTabRequested>(split).copy);
}

}  // namespace
}  // namespace tarvik
