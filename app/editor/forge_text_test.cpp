#include "app/editor/forge_text.hpp"

#include "platform/text/utf8.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarvik {
namespace {

// "a😀b" holds a character outside the basic plane: one code point, two UTF-16 units.
TEST(ForgeText, OffsetsConvertBetweenPositionsCodePointsAndUtf16) {
  const ForgeText text("a\U0001F600b\n한글\r\nend");
  EXPECT_EQ(text.lineCount(), 3);
  EXPECT_EQ(text.length(), 3 + 1 + 2 + 1 + 3);
  EXPECT_EQ(text.utf16TotalLength(), 4 + 1 + 2 + 1 + 3);
  struct Case {
    ForgePosition position;
    int codePoint;
    int utf16;
  };
  for (const Case& c : {Case{{0, 0}, 0, 0}, Case{{0, 1}, 1, 1}, Case{{0, 2}, 2, 3}, Case{{0, 3}, 3, 4},
                        Case{{1, 0}, 4, 5}, Case{{1, 2}, 6, 7}, Case{{2, 3}, 10, 11}}) {
    SCOPED_TRACE(c.codePoint);
    EXPECT_EQ(text.offsetOf(c.position), c.codePoint);
    EXPECT_EQ(text.positionOf(c.codePoint), c.position);
    EXPECT_EQ(text.utf16OffsetOf(c.codePoint), c.utf16);
    EXPECT_EQ(text.codePointOffsetOfUtf16(c.utf16), c.codePoint);
  }
  EXPECT_EQ(text.utf16ColumnOf(0, 2), 3);
  EXPECT_EQ(text.codePointColumnOf(0, 3), 2);
  EXPECT_EQ(text.positionOf(99), (ForgePosition{2, 3}));
  EXPECT_EQ(text.offsetOf({7, 0}), 7);  // clamped to the last line, column kept
}

TEST(ForgeText, ReplacingKeepsRunningSumsRight) {
  ForgeText text("one\ntwo\nthree");
  EXPECT_EQ(text.offsetOf({2, 0}), 8);
  EXPECT_EQ(text.replace({0, 1}, {1, 1}, "X\nY\nZ"), (ForgePosition{2, 1}));
  EXPECT_EQ(text.text(), "oX\nY\nZwo\nthree");
  EXPECT_EQ(text.offsetOf({3, 0}), 9);
  EXPECT_EQ(text.textBetween({0, 1}, {2, 1}), "X\nY\nZ");
  text.replaceLines(1, 2, {"😀😀"});
  EXPECT_EQ(text.text(), "oX\n😀😀\nthree");
  EXPECT_EQ(text.utf16OffsetOf(text.offsetOf({2, 0})), 3 + 4 + 1);
  EXPECT_EQ(text.longestLine(), 5);
  text.replaceLines(2, 1, {"x"});
  EXPECT_EQ(text.longestLine(), 2);
  text.replaceLines(0, 3, {});
  EXPECT_EQ(text.lineCount(), 1);
  EXPECT_EQ(text.text(), "");
}

// Typing on one line shifts the sums after it instead of summing again; a mix of such
// keys with edits that add, remove and join lines, queried in between, must always
// answer what a fresh text of the same content answers.
TEST(ForgeText, OffsetsStayRightThroughAMixOfEdits) {
  ForgeText text("alpha\nbeta 😀\n\ngamma\n한글 delta\nend");
  std::mt19937 random(7);
  const std::vector<std::string> inserts{"x", "😀", "한", "", "\n", "ab\ncd", "\n\n"};
  for (int step = 0; step < 300; ++step) {
    const int length = text.length();
    const int at = int(random() % std::uint32_t(length + 1));
    // Mostly keys on the line the last one was on, as typing is.
    const bool sameLine = random() % 4 != 0;
    const ForgePosition from = text.positionOf(at);
    ForgePosition to = from;
    if (!sameLine) to = text.positionOf(std::min(length, at + int(random() % 8)));
    const std::string& insert = sameLine && random() % 3 ? inserts[random() % 3] : inserts[random() % inserts.size()];
    text.replace(from, to, insert);
    if (random() % 2 == 0) continue;  // let some edits pile up before the next question
    const ForgeText fresh(text.text());
    ASSERT_EQ(text.length(), fresh.length()) << "step " << step;
    ASSERT_EQ(text.utf16TotalLength(), fresh.utf16TotalLength()) << "step " << step;
    for (int offset = 0; offset <= fresh.length(); ++offset) {
      ASSERT_EQ(text.positionOf(offset), fresh.positionOf(offset)) << "step " << step << " offset " << offset;
      ASSERT_EQ(text.offsetOf(fresh.positionOf(offset)), offset);
      const int utf16 = fresh.utf16OffsetOf(offset);
      ASSERT_EQ(text.utf16OffsetOf(offset), utf16);
      ASSERT_EQ(text.codePointOffsetOfUtf16(utf16), offset);
    }
  }
}

}  // namespace
}  // namespace tarvik
