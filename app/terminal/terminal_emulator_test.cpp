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
