#include "app/editor/forge/render_forge_editor.hpp"

#include "app/editor/forge/forge_editor.hpp"
#include "app/editor/forge/tarvik_forge_surface.hpp"
#include "engine/headless/widget_tester.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

struct ForgeBoxHarness {
  explicit ForgeBoxHarness(std::string_view text) : controller(text) {
    const TarvikSyntaxScheme& scheme = TarvikSyntaxScheme::dark();
    tester.pumpWidget(ForgeEditor({.controller = &controller,
                                   .scrollController = &scroll,
                                   .look = forgeLookOf(TarvikEditorTheme::toEditorStyle({}, {}, scheme), scheme)}));
    box = ForgeEditor::renderBelow(tester.element(engine::find::byType<ForgeEditor>()));
  }
  ForgeController controller;
  ForgeScrollController scroll;
  engine::WidgetTester tester{{400, 210}};
  RenderForgeEditor* box = nullptr;
};

TEST(RenderForgeEditor, LaysOutOnlyTheLinesInViewAndReusesThem) {
  std::string text;
  for (int i = 0; i < 10'000; ++i) text += "line " + std::to_string(i) + "\n";
  ForgeBoxHarness h(text);
  ASSERT_NE(h.box, nullptr);
  // 210 units show ten 21-unit lines, one more partly.
  EXPECT_LE(h.box->lastShapedLines(), 11);
  h.scroll.jumpTo(5'000 * 21);
  h.tester.pump();
  EXPECT_LE(h.box->lastShapedLines(), 11);
  EXPECT_LE(h.box->cachedLines(), std::size_t(11 + 2 * 8));
  // Typing on a line shapes that line again, and nothing else.
  h.controller.setSelection({h.controller.text().offsetOf({5'003, 0}), h.controller.text().offsetOf({5'003, 0})});
  h.controller.insertText("x");
  h.tester.pump();
  EXPECT_EQ(h.box->lastShapedLines(), 1);
  // ...and the frame redraws only that line.
  EXPECT_EQ(h.box->lastRecordedLines(), 1);
  EXPECT_LT(h.tester.host().lastDamage().height(), 1.5 * h.box->lineHeight());
}

TEST(RenderForgeEditor, FramesDrawnInPartsEqualAFrameDrawnWhole) {
  // Edits, a new line that moves the lines below, a selection across lines, a wheel
  // scroll and a diagnostic: whatever the frames kept from before must match a redraw.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "value" + std::to_string(i) + " = " + std::to_string(i * 3) + ";\n";
  ForgeBoxHarness h(text);
  const ForgeText& t = h.controller.text();
  h.controller.setSelection({t.offsetOf({2, 3}), t.offsetOf({2, 3})});
  h.controller.insertText("abc");
  h.tester.pump();
  h.controller.newline();
  h.tester.pump();
  h.controller.backspace();
  h.controller.backspace();
  h.tester.pump();
  h.controller.setSelection({t.offsetOf({1, 4}), t.offsetOf({4, 2})});
  h.tester.pump();
  h.controller.setDiagnostics({{.severity = 1, .startLine = 5, .endLine = 5, .endColumn = 1}});
  h.tester.pump();
  h.scroll.jumpTo(3 * h.box->lineHeight());
  h.tester.pump();
  h.controller.setSelection({t.offsetOf({6, 1}), t.offsetOf({6, 1})});
  h.tester.pump();
  const std::vector<std::uint8_t> drawnInParts = h.tester.host().encodePng();
  h.tester.host().setSize({400, 210}, 1.0);
  h.tester.pump();
  EXPECT_TRUE(drawnInParts == h.tester.host().encodePng());
}

TEST(RenderForgeEditor, ShapesALongLineOnlyNearTheViewport) {
  ForgeBoxHarness h(std::string(200'000, 'a') + "\nend");
  EXPECT_LE(h.box->lastShapedLines(), 3);  // the first chunk or two of the long line, and "end"
  // The caret at the end of the long line scrolls there, still shaping a few chunks.
  h.controller.setSelection({200'000, 200'000});
  h.box->revealOffset(200'000);
  h.tester.pump();
  EXPECT_GT(h.scroll.horizontalOffset(), 100'000);
  EXPECT_LE(h.box->lastShapedLines(), 4);
  const engine::Rect caret = h.box->caretRect(200'000);
  EXPECT_GT(caret.left, h.box->gutterWidth());
  EXPECT_LT(caret.left, 400);
  // A point maps back to a column near where it is drawn.
  const int back = h.box->offsetForPoint({caret.left - 0.1, 5});
  EXPECT_NEAR(back, 200'000, 1);
}

TEST(RenderForgeEditor, CaretAndPointsSkipOverEscapedFormatCharacters) {
  // U+202E is drawn as "<U+202E>": eight characters wide, one column of the text.
  ForgeBoxHarness h("ab\u202Ecd");
  const double before = h.box->caretRect(2).left;
  const double after = h.box->caretRect(3).left;
  const double c = h.box->caretRect(4).left;
  const double width = c - after;  // one ordinary character
  EXPECT_NEAR(after - before, 8 * width, 0.5);
  // A point inside the escape goes to its nearer end.
  EXPECT_EQ(h.box->offsetForPoint({before + 2 * width, 5}), 2);
  EXPECT_EQ(h.box->offsetForPoint({after - 2 * width, 5}), 3);
  EXPECT_EQ(h.box->offsetForPoint({c + 0.2 * width, 5}), 4);
}

}  // namespace
}  // namespace tarvik
