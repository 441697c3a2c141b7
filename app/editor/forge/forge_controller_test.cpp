#include "app/editor/forge/forge_controller.hpp"

#include "platform/text/utf8.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tarvik {
namespace {

// Caret written as "|" in the text, selection as "[" (base) ... "|" (extent).
struct Marked {
  std::string text;
  ForgeSelection selection;
};

Marked unmark(std::string marked) {
  Marked m;
  int base = -1;
  int extent = -1;
  int cp = 0;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    const char c = marked[i];
    if (c == '[') {
      base = cp;
      continue;
    }
    if (c == '|') {
      extent = cp;
      continue;
    }
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++cp;
    m.text += c;
  }
  m.selection = {base < 0 ? extent : base, extent};
  return m;
}

std::string mark(const ForgeController& c) {
  const std::string text = c.fullText();
  std::string out;
  int cp = 0;
  const ForgeSelection s = c.selection();
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool boundary = i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (boundary) {
      if (!s.isCollapsed() && cp == s.base) out += '[';
      if (cp == s.extent) out += '|';
      ++cp;
    }
    if (i < text.size()) out += text[i];
  }
  return out;
}

TEST(ForgeController, KeyboardEditingAndNavigation) {
  struct Case {
    const char* name;
    const char* before;
    std::function<void(ForgeController&)> act;
    const char* after;
  };
  const Case cases[] = {
      {"backspace removes a whole emoji", "a😀|b", [](ForgeController& c) { c.backspace(); }, "a|b"},
      {"backspace at a line start joins lines", "ab\n|cd", [](ForgeController& c) { c.backspace(); }, "ab|cd"},
      {"delete removes a flag of two code points", "|🇰🇷x", [](ForgeController& c) { c.deleteForward(); }, "|x"},
      {"delete at the end does nothing", "ab|", [](ForgeController& c) { c.deleteForward(); }, "ab|"},
      {"typing replaces the selection", "a[bc|d", [](ForgeController& c) { c.insertText("X\nY"); }, "aX\nY|d"},
      {"newline keeps the indentation", "  if (x) {|}", [](ForgeController& c) { c.newline(); }, "  if (x) {\n  |}"},
      {"left collapses a selection to its start", "a[bc|d", [](ForgeController& c) { c.moveCaret(ForgeMove::left, false); },
       "a|bcd"},
      {"right crosses a line end", "ab|\ncd", [](ForgeController& c) { c.moveCaret(ForgeMove::right, false); }, "ab\n|cd"},
      {"shift right extends", "|abc", [](ForgeController& c) { c.moveCaret(ForgeMove::right, true); }, "[a|bc"},
      {"home goes to the indentation, then the line start", "    x|y",
       [](ForgeController& c) { c.moveCaret(ForgeMove::lineStart, false); }, "    |xy"},
      {"home twice", "    |xy", [](ForgeController& c) { c.moveCaret(ForgeMove::lineStart, false); }, "|    xy"},
      {"down keeps the column over a short line", "abcd|\nx\nefgh",
       [](ForgeController& c) {
         c.moveCaret(ForgeMove::down, false);
         c.moveCaret(ForgeMove::down, false);
       },
       "abcd\nx\nefgh|"},
      {"up from the first line goes to the start", "ab|c", [](ForgeController& c) { c.moveCaret(ForgeMove::up, false); },
       "|abc"},
      {"page down stops at the last line", "a|\nb\nc", [](ForgeController& c) { c.moveLines(20, false); }, "a\nb\nc|"},
      {"word right", "|foo bar", [](ForgeController& c) { c.moveCaret(ForgeMove::wordRight, false); }, "foo| bar"},
      {"select all", "a|b\nc", [](ForgeController& c) { c.selectAll(); }, "[ab\nc|"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Marked m = unmark(k.before);
    ForgeController c(m.text);
    c.setSelection(m.selection);
    k.act(c);
    EXPECT_EQ(mark(c), k.after);
  }
}

// A minified file's line is segmented only around the caret: keys in its middle must still
// act on whole characters and words, and a line edited in place must keep its lengths.
TEST(ForgeController, KeysInTheMiddleOfAVeryLongLineActAsInAShortOne) {
  struct Case {
    const char* name;
    const char* before;
    std::function<void(ForgeController&)> act;
    const char* after;
  };
  const Case cases[] = {
      {"backspace removes a whole emoji", "a👍🏽|b", [](ForgeController& c) { c.backspace(); }, "a|b"},
      {"delete removes a flag", "a|🇰🇷b", [](ForgeController& c) { c.deleteForward(); }, "a|b"},
      {"right steps over an emoji", "|👍🏽x", [](ForgeController& c) { c.moveCaret(ForgeMove::right, false); }, "👍🏽|x"},
      {"word left", " foo ba|r", [](ForgeController& c) { c.moveCaret(ForgeMove::wordLeft, false); }, " foo |bar"},
      {"word right", " fo|o bar", [](ForgeController& c) { c.moveCaret(ForgeMove::wordRight, false); }, " foo| bar"},
      {"typing", "한|글", [](ForgeController& c) { c.insertText("😀"); }, "한😀|글"},
  };
  const std::string pad(6'000, 'q');
  for (const Case& k : cases) {
    for (const std::string& around : {std::string(), pad}) {
      SCOPED_TRACE(std::string(k.name) + (around.empty() ? "" : " in a long line"));
      const Marked m = unmark(around + " " + k.before + " " + around);
      ForgeController c(m.text);
      c.setSelection(m.selection);
      k.act(c);
      EXPECT_EQ(mark(c), around + " " + k.after + " " + around);
      const std::string& line = c.text().line(0);
      EXPECT_EQ(c.text().codePointLength(0), int(platform::codePointLength(line)));
      EXPECT_EQ(c.text().utf16Length(0), int(platform::utf16Length(line)));
    }
  }
}

TEST(ForgeController, RecordsTheEditedLinesAndTheVersion) {
  ForgeController c("a\nb\nc\nd");
  const int version = c.editVersion();
  c.setSelection({2, 2});
  EXPECT_EQ(c.editVersion(), version);
  EXPECT_TRUE(c.selectionOnly());
  EXPECT_FALSE(c.editedLines());
  c.insertText("x\ny");  // line 1 becomes two lines
  EXPECT_FALSE(c.selectionOnly());
  EXPECT_EQ(c.editVersion(), version + 1);
  EXPECT_EQ(c.editedLines(), (ForgeEditedLines{1, 2}));
  c.setSelection({0, 0});
  c.insertText("z");  // widens to line 0, the tail stays
  EXPECT_EQ(c.editedLines(), (ForgeEditedLines{0, 2}));
  c.setSelection({c.text().length(), c.text().length()});
  c.backspace();  // touches the last line
  EXPECT_EQ(c.editedLines(), (ForgeEditedLines{0, 0}));
  c.takeEditedLines();
  EXPECT_FALSE(c.editedLines());
}

}  // namespace
}  // namespace tarvik
