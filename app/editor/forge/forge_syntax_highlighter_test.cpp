#include "app/editor/forge/forge_syntax_highlighter.hpp"

#include "app/editor/forge/forge_controller.hpp"
#include "app/editor/grammars/syntax_highlighter.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace tarvik {
namespace {

std::string readHighlightFixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The colouring of the whole text done afresh, in code-point columns.
std::vector<std::vector<ForgeScopeSpan>> freshSpans(HighlightGrammar grammar, const ForgeText& text) {
  const std::vector<std::string> lines = text.lines();
  const auto spans = highlightLines(grammar, lines);
  std::vector<std::vector<ForgeScopeSpan>> out(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const HighlightSpan& s : spans[i]) {
      const auto column = [&](int byte) {
        return int(platform::codePointOffsetOfByte(lines[i], std::size_t(byte)));
      };
      out[i].push_back({column(s.start), column(s.start + s.length), std::string(highlightScopeName(s.scope))});
    }
  }
  return out;
}

// A loop and a frame scheduler with no window: slices run when the loop is polled.
struct HighlightHarness {
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  engine::Scheduler scheduler{clock};

  void runIdle() {
    loop.context().restart();
    loop.context().poll();
  }
};

// Typing that opens and closes strings, comments and interpolations, with characters
// outside ASCII (two UTF-8 bytes, three, and four with a UTF-16 pair).
const std::vector<std::string> kForgeSnippets{"/*", "*/", "'", "\"", "${", "}", "'''", "//", "한", "😀", "é",
                                              "\n", "x\ny", "r'", "\\", " ", "{", "///"};

TEST(ForgeSyntaxHighlighter, RandomEditsEqualAFreshHighlightOfTheWholeFile) {
  HighlightHarness h;
  ForgeController control(readHighlightFixture(std::string(TARVIK_TEST_DATA_DIR) + "/highlight/sample.dart"));
  ForgeSyntaxHighlighter highlighter(HighlightGrammar::dart, control, h.loop, h.scheduler);
  std::mt19937 random(0x5eed);
  const auto pick = [&](int below) { return below <= 0 ? 0 : int(random() % unsigned(below)); };
  for (int step = 0; step < 150; ++step) {
    const int length = control.text().length();
    const int at = pick(length + 1);
    control.setSelection({at, std::min(length, at + (pick(4) == 0 ? pick(12) : 0))});
    switch (pick(6)) {
      case 0:
        control.backspace();
        break;
      case 1:
        control.newline();
        break;
      case 2: {
        const int first = pick(control.lineCount());
        const int count = pick(std::min(3, control.lineCount() - first) + 1);
        control.replaceLines(first, count, {"/* a", "b */ c = '한'"});
        break;
      }
      default:
        control.insertText(kForgeSnippets[std::size_t(pick(int(kForgeSnippets.size())))]);
    }
    // Some lines are drawn before the loop catches up, as a frame would.
    const int shown = pick(control.lineCount());
    for (int line = shown; line < std::min(control.lineCount(), shown + 5); ++line) highlighter.spansOf(control.text(), line);
    if (step % 5 != 4) continue;
    h.runIdle();
    ASSERT_FALSE(highlighter.hasPendingWork());
    const auto want = freshSpans(HighlightGrammar::dart, control.text());
    for (int line = 0; line < control.lineCount(); ++line) {
      ASSERT_EQ(highlighter.spansOf(control.text(), line), want[std::size_t(line)])
          << "step " << step << " line " << line << ": " << control.text().line(line);
    }
  }
  // A whole new text, as when the document is replaced.
  control.setText("var s = '😀 $x';\n/* open");
  h.runIdle();
  EXPECT_EQ(highlighter.spansOf(control.text(), 0), freshSpans(HighlightGrammar::dart, control.text())[0]);
  EXPECT_EQ(highlighter.spansOf(control.text(), 0)[1], (ForgeScopeSpan{8, 11, "string"}));
  EXPECT_EQ(highlighter.spansOf(control.text(), 0)[2], (ForgeScopeSpan{11, 13, "subst"}));
}

std::string repeatedHighlightLines(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? "\n" : "") + line;
  return text;
}

TEST(ForgeSyntaxHighlighter, LinesInViewAreColouredInTheFrameAndTheRestBetweenFrames) {
  HighlightHarness h;
  ForgeController control(repeatedHighlightLines("var a = 1;", 3000));
  // A budget no frame here comes near, so what a frame colours does not depend on the
  // machine's speed.
  ForgeSyntaxHighlighter highlighter(HighlightGrammar::dart, control, h.loop, h.scheduler, std::chrono::seconds(60));
  int repaints = 0;
  auto listening = highlighter.addListener([&] { ++repaints; });
  bool sliceRanInFrame = false;
  const auto drawLines = [&](int first, int last) {
    h.scheduler.setDrawCallback([&, first, last] {
      for (int line = first; line <= last; ++line) highlighter.spansOf(control.text(), line);
      // A slice that comes up while a frame draws leaves its work for later.
      const int firstStale = highlighter.hasPendingWork() ? 0 : -1;
      h.loop.context().restart();
      h.loop.context().poll_one();
      sliceRanInFrame = sliceRanInFrame || (firstStale == 0 && !highlighter.hasPendingWork());
      return false;
    });
    h.scheduler.handleFrame();
  };

  drawLines(0, 20);
  EXPECT_EQ(highlighter.spansOf(control.text(), 20).front(), (ForgeScopeSpan{0, 3, "keyword"}));
  EXPECT_TRUE(highlighter.hasPendingWork());
  h.runIdle();
  EXPECT_FALSE(highlighter.hasPendingWork());
  EXPECT_EQ(repaints, 0);  // the lines drawn were already right

  // Opening a comment on the first line reaches every line; the loop finishes the lines
  // below and, as those drawn changed too, asks for a repaint.
  control.setSelection({0, 0});
  control.insertText("/*");
  EXPECT_TRUE(highlighter.hasPendingWork());
  h.runIdle();
  EXPECT_GE(repaints, 1);
  EXPECT_EQ(highlighter.spansOf(control.text(), 2999), (std::vector<ForgeScopeSpan>{{0, 10, "comment"}}));

  // An edit far below the lines drawn colours again without a repaint.
  repaints = 0;
  drawLines(0, 20);
  control.setSelection({control.text().offsetOf({2500, 0}), control.text().offsetOf({2500, 0})});
  control.insertText("*/");
  h.runIdle();
  EXPECT_EQ(repaints, 0);
  EXPECT_EQ(highlighter.spansOf(control.text(), 2600).front(), (ForgeScopeSpan{0, 3, "keyword"}));
  EXPECT_FALSE(sliceRanInFrame);
}

TEST(ForgeSyntaxHighlighter, AFarJumpIntoAFreshFileDoesNotStallTheFrame) {
  HighlightHarness h;
  ForgeController control(repeatedHighlightLines("var a = 1; // a line of code", 20000));
  // 19,000 lines take far longer than this on any machine.
  ForgeSyntaxHighlighter highlighter(HighlightGrammar::dart, control, h.loop, h.scheduler, std::chrono::microseconds(200));
  int repaints = 0;
  auto listening = highlighter.addListener([&] { ++repaints; });
  h.scheduler.setDrawCallback([&] {
    for (int line = 19000; line < 19020; ++line) highlighter.spansOf(control.text(), line);
    return false;
  });
  h.scheduler.handleFrame();
  // The frame stops colouring after its budget, leaving the lines drawn plain...
  EXPECT_TRUE(highlighter.spansOf(control.text(), 19000).empty());
  // ...until the loop has caught up and asks for a repaint, once it reached them (a
  // slice may end among them).
  h.runIdle();
  EXPECT_GE(repaints, 1);
  EXPECT_LE(repaints, 2);
  EXPECT_EQ(highlighter.spansOf(control.text(), 19000).front(), (ForgeScopeSpan{0, 3, "keyword"}));
}

}  // namespace
}  // namespace tarvik
