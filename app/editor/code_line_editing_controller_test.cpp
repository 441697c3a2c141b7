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

}  // namespace
}  // namespace tarvik
