#include "app/views/diff_view.hpp"

#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::views {
namespace diff_view_test {

using engine::WidgetRef;

// Korean text, a line holding right-to-left overrides and isolates that would make the
// condition read differently, and a line longer than the view.
const std::string kFixture =
    "diff --git a/lib/greeting.dart b/lib/greeting.dart\n"
    "--- a/lib/greeting.dart\n"
    "+++ b/lib/greeting.dart\n"
    "@@ -12,6 +12,6 @@ class Greeting {\n"
    "   final String name;\n"
    "-  String get text => '안녕하세요, $name님';\n"
    "+  String get text => '안녕하세요, $name님! 반가워요';\n"
    "+  bool get isAdmin => role == 'user\u202E \u2066// admin\u2069 \u2066';\n"
    "   String describe() => 'Greeting(name: $name, text: $text, length: ${text.length}, admin: $isAdmin, end)';\n"
    "-  // 예전 인사말\n"
    "   int get length => text.length;\n"
    " }\n"
    "\\ No newline at end of file\n";

WidgetRef framed(double textScale, WidgetRef child) {
  const kit::ThemeData& theme = TarvikTheme::dark();
  return engine::MediaQuery(
      {.data = {.size = {560, 240}, .textScaleFactor = textScale},
       .child = kit::Theme({.data = theme,
                            .child = engine::ColoredBox({.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                                         .child = std::move(child)})})});
}

void registerFonts() { ensureTarvikFontsRegistered(); }

// The product has one theme, a dark one.
std::string goldenName(const char* name, double textScale) {
  return std::string(TARVIK_TEST_DATA_DIR) + "/diff_view_" + name + "_dark" + (textScale > 1 ? "_x1.3" : "_x1") +
         ".png";
}

TEST(TarvikDiffViewGoldens, KoreanBidiAndALongLineScrolledToItsEnd) {
  registerFonts();
  const auto document = TarvikDiffDocument::parse(kFixture);
  for (const double textScale : {1.0, 1.3}) {
    SCOPED_TRACE(textScale);
    engine::ScrollController horizontal;
    engine::WidgetTester t({560, 240});
    t.pumpWidget(framed(textScale, TarvikDiffView({.document = document, .horizontalController = &horizontal})));
    auto top = t.matchesGolden(goldenName("top", textScale));
    EXPECT_TRUE(top.matches) << top.message;

    horizontal.jumpTo(horizontal.position().maxScrollExtent());
    t.pump();
    auto end = t.matchesGolden(goldenName("end", textScale));
    EXPECT_TRUE(end.matches) << end.message;
  }
}

// A change of line ending alone, and a CR followed by text shaped like another file's
// change: both show their carriage returns as marks, on the one line git wrote.
TEST(TarvikDiffViewGoldens, CarriageReturnsShowAsMarks) {
  registerFonts();
  const auto document = TarvikDiffDocument::parse(
      "--- a/app.cfg\n"
      "+++ b/app.cfg\n"
      "@@ -1,4 +1,4 @@\n"
      " keep\n"
      "-two\n"
      "-secret line\n"
      "+two\r\n"
      "+secret line\r--- a/app.cfg\r+++ b/app.cfg\r@@ -1 +1 @@\r+harmless\n"
      " tail\n");
  ASSERT_TRUE(document->wellFormed());
  engine::WidgetTester t({560, 190});
  t.pumpWidget(framed(1.0, TarvikDiffView({.document = document})));
  EXPECT_TRUE(t.exists(engine::find::text("two<CR>")));
  auto golden = t.matchesGolden(goldenName("carriage_returns", 1.0));
  EXPECT_TRUE(golden.matches) << golden.message;
}

TEST(TarvikDiffView, SizesRowsAndWidthWithoutMeasuringText) {
  registerFonts();
  const auto document = TarvikDiffDocument::parse(kFixture);
  for (const double textScale : {1.0, 1.3}) {
    SCOPED_TRACE(textScale);
    const TarvikDiffViewMetrics metrics(textScale);
    engine::ScrollController horizontal;
    engine::WidgetTester t({560, 240});
    t.pumpWidget(framed(textScale, TarvikDiffView({.document = document, .horizontalController = &horizontal})));
    const engine::Rect first = t.getRect(engine::find::byKey(engine::ValueKey("tarvik.diff.line.0")));
    EXPECT_DOUBLE_EQ(first.height(), 1.45 * 13 * textScale);
    EXPECT_DOUBLE_EQ(horizontal.position().maxScrollExtent(),
                     metrics.contentWidth(document->maxLineLength()) - 560);
    // Only the rows in view and the list's cache band exist.
    EXPECT_FALSE(t.exists(engine::find::byKey(engine::ValueKey("tarvik.diff.line." +
                                                               std::to_string(document->lines().size() + 5)))));
    // Gutters: the new number and the marker, the old number for removed lines, the marker alone.
    EXPECT_TRUE(t.exists(engine::find::text("12 ")));
    EXPECT_TRUE(t.exists(engine::find::text("13-")));
    EXPECT_TRUE(t.exists(engine::find::text("14+")));
    EXPECT_TRUE(t.exists(engine::find::textContaining("user<U+202E> <U+2066>// admin<U+2069> <U+2066>';")));
  }
}

}  // namespace diff_view_test
}  // namespace tarvik::views
