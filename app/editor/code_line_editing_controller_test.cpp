#include "app/editor/code_line_editing_controller.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace {

CodeLineEditingValue valueOf(std::vector<std::string> lines, int line = 0, int offset = 0) {
  return {.lines = std::move(lines), .selection = CodeLineSelection::collapsed(line, offset)};
}

// The history keeps only the replaced lines of each step; undoing and redoing every kind
// of edit must still give back each value exactly, selection and composing range included.
TEST(CodeLineHistory, UndoAndRedoGiveBackEveryValueOfAMixedSequence) {
  CodeLineEditingController controller("a\nb\nc\nd");
  std::vector<CodeLineEditingValue> values{controller.value()};
  const std::vector<CodeLineEditingValue> edits{
      valueOf({"a", "bX", "c", "d"}, 1, 2),                 // a key inside a line
      valueOf({"a", "bX", "", "c", "d"}, 2, 0),             // a new line
      valueOf({"a", "d"}, 1, 0),                            // lines removed
      valueOf({"d", "a"}, 0, 1),                            // the ends swapped
      valueOf({"d", "a"}, 1, 1),                            // the selection alone
      {.lines = {"d", "a한"}, .selection = CodeLineSelection::collapsed(1, 2), .composing = {3, 4}},
      valueOf({"x", "x", "x"}, 2, 1),                       // everything replaced
      valueOf({"x", "x", "x", "x"}, 3, 0),                  // a line equal to its neighbours
      valueOf({}, 0, 0),                                    // emptied
  };
  for (const auto& edit : edits) {
    controller.runRevocableReplace(edit);
    values.push_back(controller.value());
  }
  EXPECT_EQ(values.back().lines, std::vector<std::string>{""});

  for (std::size_t i = values.size() - 1; i > 0; --i) {
    ASSERT_TRUE(controller.canUndo());
    controller.undo();
    EXPECT_EQ(controller.value(), values[i - 1]) << "undo to value " << i - 1;
  }
  EXPECT_FALSE(controller.canUndo());
  for (std::size_t i = 1; i < values.size(); ++i) {
    ASSERT_TRUE(controller.canRedo());
    controller.redo();
    EXPECT_EQ(controller.value(), values[i]) << "redo to value " << i;
  }
  EXPECT_FALSE(controller.canRedo());

  // A new edit after undoing drops what could have been redone.
  controller.undo();
  controller.setValue(valueOf({"new"}));
  EXPECT_FALSE(controller.canRedo());
  controller.undo();
  EXPECT_EQ(controller.value(), values[values.size() - 2]);
}

// Replacing a range of lines must leave the same value and the same history as replacing
// the whole value with the result.
TEST(CodeLineHistory, ReplacingLinesIsTheSameStepAsReplacingTheWholeValue) {
  struct Edit {
    std::size_t first;
    std::size_t count;
    std::vector<std::string> lines;
    CodeLineSelection selection;
  };
  const std::vector<Edit> edits{
      {1, 1, {"bX"}, CodeLineSelection::collapsed(1, 2)},           // a key inside a line
      {1, 1, {"b", "X"}, CodeLineSelection::collapsed(2, 0)},       // a line split
      {0, 2, {"a", "b"}, CodeLineSelection::collapsed(0, 1)},       // lines left as they were
      {0, 2, {"a", "b"}, CodeLineSelection::collapsed(0, 1)},       // nothing changed at all
      {2, 2, {}, CodeLineSelection::collapsed(1, 0)},               // lines removed
      {0, 9, {}, CodeLineSelection::collapsed(0, 0)},               // emptied, count past the end
      {5, 0, {"tail"}, CodeLineSelection::collapsed(1, 4)},         // appended, first past the end
  };
  CodeLineEditingController ranged("a\nb\nc\nd");
  CodeLineEditingController whole("a\nb\nc\nd");
  int notified = 0;
  auto listening = ranged.addListener([&] { ++notified; });
  std::vector<CodeLineEditingValue> values{ranged.value()};
  for (const Edit& e : edits) {
    CodeLineEditingValue expected = whole.value();
    auto& lines = expected.lines;
    const std::size_t first = std::min(e.first, lines.size());
    const std::size_t count = std::min(e.count, lines.size() - first);
    lines.erase(lines.begin() + std::ptrdiff_t(first), lines.begin() + std::ptrdiff_t(first + count));
    lines.insert(lines.begin() + std::ptrdiff_t(first), e.lines.begin(), e.lines.end());
    expected.selection = e.selection;
    expected.composing = {};
    const std::vector<std::string> linesBefore = ranged.lines();
    const auto versionBefore = ranged.textVersion();
    whole.runRevocableReplace(expected);
    ranged.runRevocableReplaceLines(e.first, e.count, e.lines, e.selection);
    ASSERT_EQ(ranged.value(), whole.value());
    // The text version moves with the lines and only with them.
    EXPECT_EQ(ranged.textVersion() != versionBefore, ranged.lines() != linesBefore);
    EXPECT_EQ(whole.textVersion(), ranged.textVersion());
    if (values.back() != ranged.value()) values.push_back(ranged.value());
  }
  EXPECT_EQ(notified, int(values.size()) - 1) << "one notification per change, none for an edit that changes nothing";
  EXPECT_EQ(ranged.value().lines, (std::vector<std::string>{"", "tail"}));
  for (std::size_t i = values.size() - 1; i > 0; --i) {
    const auto versionBefore = ranged.textVersion();
    ranged.undo();
    whole.undo();
    EXPECT_EQ(ranged.textVersion() != versionBefore, values[i].lines != values[i - 1].lines);
    EXPECT_EQ(ranged.value(), values[i - 1]) << "undo to value " << i - 1;
    EXPECT_EQ(ranged.value(), whole.value());
  }
  EXPECT_FALSE(ranged.canUndo());
}

// Keys typed one after the other undo as words; anything between two keys (a caret move,
// an undo, another kind of edit) or the start of a word after a blank starts a new step.
TEST(CodeLineHistory, TypedKeysUndoAWordAtATime) {
  // Each action: a character typed at the caret ("\x01" moves the caret one to the left,
  // "\x02" types a line break as an edit of its own). `undoes` lists the texts that undo
  // gives back one press after another.
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> undoes;
  };
  const std::vector<Case> cases{
      {"one word", {"h", "i"}, {""}},
      {"two words, the blank with the first", {"a", "b", " ", "c", "d"}, {"ab ", ""}},
      {"blanks after blanks", {"a", " ", " ", "b"}, {"a  ", ""}},
      {"Korean syllables", {"안", "녕", " ", "세"}, {"안녕 ", ""}},
      {"caret moved between keys", {"a", "b", "\x01", "c"}, {"ab", ""}},
      {"a line break between keys", {"a", "\x02", "b"}, {"a\n", "a", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeLineEditingController controller("");
    for (const std::string& key : c.keys) {
      const CodeLineSelection caret = controller.selection();
      std::string line = controller.lines()[std::size_t(caret.baseIndex)];
      std::size_t at = 0;
      for (int i = 0; i < caret.baseOffset; ++i) {
        ++at;
        while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
      }
      if (key == "\x01") {
        controller.setSelection(CodeLineSelection::collapsed(caret.baseIndex, caret.baseOffset - 1));
      } else if (key == "\x02") {
        controller.runRevocableReplaceLines(std::size_t(caret.baseIndex), 1, {line.substr(0, at), line.substr(at)},
                                            CodeLineSelection::collapsed(caret.baseIndex + 1, 0),
                                            CodeLineEditGrouping::typing);
      } else {
        line.insert(at, key);
        controller.runRevocableReplaceLines(std::size_t(caret.baseIndex), 1, {line},
                                            CodeLineSelection::collapsed(caret.baseIndex, caret.baseOffset + 1),
                                            CodeLineEditGrouping::typing);
      }
    }
    const std::string typed = controller.text();
    for (const std::string& expected : c.undoes) {
      ASSERT_TRUE(controller.canUndo());
      controller.undo();
      EXPECT_EQ(controller.text(), expected);
    }
    EXPECT_FALSE(controller.canUndo());
    while (controller.canRedo()) controller.redo();
    EXPECT_EQ(controller.text(), typed);
  }
}

// Edits that are not typed keys stay one step each, also when they insert one character.
TEST(CodeLineHistory, EditsOutsideTypingNeverJoinAStep) {
  CodeLineEditingController controller("");
  controller.runRevocableReplaceLines(0, 1, {"a"}, CodeLineSelection::collapsed(0, 1), CodeLineEditGrouping::typing);
  controller.runRevocableReplaceLines(0, 1, {"ab"}, CodeLineSelection::collapsed(0, 2));
  controller.runRevocableReplaceLines(0, 1, {"abc"}, CodeLineSelection::collapsed(0, 3), CodeLineEditGrouping::typing);
  controller.runRevocableReplace({.lines = {"abcd"}, .selection = CodeLineSelection::collapsed(0, 4)});
  for (const char* expected : {"abc", "ab", "a", ""}) {
    controller.undo();
    EXPECT_EQ(controller.text(), expected);
  }
  EXPECT_FALSE(controller.canUndo());
}

// The joined text offered beside the lines is handed over whole, once, and never after
// the lines changed: a stale copy would open the document in the language server with
// text the person no longer sees.
TEST(CodeLineText, AnOfferedTextIsTakenOnceAndOnlyWhileItMatches) {
  // Long enough to live on the heap, where a move keeps its bytes in place.
  const std::vector<std::string> lines{"alpha", "", std::string(40, 'b')};
  for (const bool editFirst : {false, true}) {
    SCOPED_TRACE(editFirst ? "edited before taken" : "unchanged");
    CodeLineEditingController controller(lines);
    std::string offered = CodeLineEditingController(lines).text();
    const char* offeredBytes = offered.data();
    controller.offerText(std::move(offered));
    if (editFirst) controller.runRevocableReplaceLines(2, 1, {"gamma"}, CodeLineSelection::collapsed(2, 5));
    const std::string taken = controller.takeText();
    EXPECT_EQ(taken, controller.text());
    EXPECT_EQ(taken.data() == offeredBytes, !editFirst);
    EXPECT_EQ(controller.takeText(), controller.text());
  }
}

}  // namespace
}  // namespace tarvik
