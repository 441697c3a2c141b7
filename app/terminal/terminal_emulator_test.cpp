#include "app/terminal/terminal_emulator.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

std::vector<TerminalLine> allLines(const TerminalEmulator& t) {
  std::vector<TerminalLine> lines;
  for (int i = 0; i < t.scrollbackSize() + t.rows(); ++i) lines.push_back(t.line(i));
  return lines;
}

// Long runs of plain lines take a shortcut past the engine's per-line scrolling; whatever
// the chunking, the buffer must come out as if every byte went through the engine.
TEST(TerminalEmulator, BulkScrollingMatchesByteByByteFeeding) {
  std::string output = "\x1b[32m$ \x1b[0mseq 1 100\r\n";
  for (int i = 1; i <= 100; ++i) output += std::to_string(i) + "\r\n";
  output += "\x1b[1mbold\x1b[0m tail\r\n";
  for (int i = 0; i < 30; ++i) output += "line " + std::to_string(i) + " " + std::string(std::size_t(i), 'x') + "\r\n";
  output += "\x1b[44mblue\r\n";
  for (int i = 0; i < 12; ++i) output += "on blue " + std::to_string(i) + "\r\n";
  output += "\x1b[0m\x1b[2;5rregion\r\n";
  for (int i = 0; i < 12; ++i) output += "in region " + std::to_string(i) + "\r\n";
  output += "\x1b[r$ ";
  for (const int maxLines : {1000, 20, 0}) {
    TerminalEmulator whole(6, 20, maxLines);
    TerminalEmulator bytes(6, 20, maxLines);
    whole.write(output);
    for (const char c : output) bytes.write(std::string_view(&c, 1));
    EXPECT_EQ(whole.scrollbackSize(), bytes.scrollbackSize()) << maxLines;
    EXPECT_EQ(whole.droppedLines(), bytes.droppedLines()) << maxLines;
    EXPECT_EQ(allLines(whole), allLines(bytes)) << maxLines;
    EXPECT_EQ(whole.cursor(), bytes.cursor()) << maxLines;
    EXPECT_EQ(whole.screenText(), bytes.screenText()) << maxLines;
  }
}

// Rows read once are kept and move with the engine's scrolling; rows a bulk scroll drew
// are filled in without the engine. A session painted after every chunk, one never read
// until the end (a hidden one, then shown) and one fed a byte at a time must show the same.
TEST(TerminalEmulator, ReadAfterEveryChunkOrOnlyAtTheEndShowsTheSameBuffer) {
  std::string output = "\x1b[33mstart\x1b[0m 한글 넓은 글자\r\n";
  for (int i = 0; i < 40; ++i) output += "build step " + std::to_string(i) + "\r\n";
  output += "\x1b[1;31mred bold\r\n";
  for (int i = 0; i < 9; ++i) output += "still red " + std::to_string(i) + "\r\n";
  output += "\x1b[0m";
  // Scrolls inside a region, up and down, lines inserted and deleted, a reverse index.
  output += "\x1b[2;5r\x1b[5;1Hin region a\r\nin region b\r\n\x1b[2;1H\x1bMabove\x1b[3;1H\x1b[2L\x1b[1M";
  output += "\x1b[2S\x1b[1T\x1b[r";
  // Characters inserted and deleted inside a row, side margins.
  output += "\x1b[6;3H\x1b[3@ins\x1b[6;1H\x1b[2P\x1b[?69h\x1b[3;12s\x1b[1;3Hm\r\nn\x1b[?69l\x1b[r\x1b[6;1H\r\n";
  for (int i = 0; i < 30; ++i) output += "after " + std::to_string(i) + std::string(std::size_t(i % 7), '.') + "\r\n";
  output += "\x1b[?1049halt screen\r\nrow two\x1b[?1049l";
  for (int i = 0; i < 25; ++i) output += "tail " + std::to_string(i) + "\r\n";
  output += "$ ";

  for (const std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(64), std::size_t(300)}) {
    TerminalEmulator painted(6, 20, 200);
    TerminalEmulator hidden(6, 20, 200);
    TerminalEmulator bytes(6, 20, 200);
    for (std::size_t at = 0; at < output.size(); at += chunk) {
      const std::string_view piece = std::string_view(output).substr(at, chunk);
      painted.write(piece);
      hidden.write(piece);
      allLines(painted);
    }
    for (const char c : output) bytes.write(std::string_view(&c, 1));
    EXPECT_EQ(allLines(painted), allLines(bytes)) << chunk;
    EXPECT_EQ(allLines(hidden), allLines(bytes)) << chunk;
    EXPECT_EQ(painted.cursor(), bytes.cursor()) << chunk;
    EXPECT_EQ(hidden.screenText(), bytes.screenText()) << chunk;
  }
}

// The numbered lines of the whole buffer, oldest first; blank lines are skipped.
std::vector<int> numberedLines(const TerminalEmulator& t) {
  std::vector<int> numbers;
  for (int i = 0; i < t.scrollbackSize() + t.rows(); ++i) {
    const std::string text = t.text(i, 0, i, t.columns());
    if (!text.empty()) numbers.push_back(std::stoi(text));
  }
  return numbers;
}

std::vector<int> numbersFrom(int first, int last) {
  std::vector<int> numbers;
  for (int i = first; i <= last; ++i) numbers.push_back(i);
  return numbers;
}

// A full scrollback drops its oldest line for each new one; a taller screen takes lines
// back from its newest end, and later lines follow them. Whether the lines scroll one by
// one or in bulk, the buffer holds the newest lines in order.
TEST(TerminalEmulator, AFullScrollbackKeepsTheNewestLinesInOrder) {
  const auto numbered = [](int first, int last) {
    std::string out;
    for (int i = first; i <= last; ++i) out += std::to_string(i) + "\r\n";
    return out;
  };
  for (const std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
    TerminalEmulator t(6, 20, 20);
    const auto feed = [&](const std::string& text) {
      for (std::size_t at = 0; at < text.size(); at += chunk) t.write(std::string_view(text).substr(at, chunk));
    };
    feed(numbered(1, 100));
    EXPECT_EQ(t.scrollbackSize(), 20) << chunk;
    EXPECT_EQ(t.droppedLines(), 75) << chunk;
    EXPECT_EQ(numberedLines(t), numbersFrom(76, 100)) << chunk;

    t.resize(20, 10);
    EXPECT_EQ(numberedLines(t), numbersFrom(76, 100)) << chunk;
    EXPECT_LT(t.scrollbackSize(), 20) << chunk;

    feed(numbered(101, 160));
    EXPECT_EQ(t.scrollbackSize(), 20) << chunk;
    EXPECT_EQ(numberedLines(t), numbersFrom(160 - 28, 160)) << chunk;
    EXPECT_EQ(t.droppedLines() + t.scrollbackSize() + t.rows(), 161) << chunk;
  }
}

TEST(TerminalEmulator, PasteCannotEndItsBracketEarly) {
  TerminalEmulator t(4, 20, 100);
  std::string sent;
  t.onOutput = [&](const std::string& s) { sent += s; };
  t.write("\x1b[?2004h");
  t.paste("echo a\x1b[201~; rm -rf x\n");
  EXPECT_EQ(sent, "\x1b[200~echo a; rm -rf x\r\x1b[201~");
}

}  // namespace
}  // namespace tarvik
