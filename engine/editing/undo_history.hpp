#pragma once

#include "engine/editing/text_editing_value.hpp"

#include <chrono>
#include <optional>
#include <vector>

namespace tarvik::engine {

/// The undo stack of a text field. Edits that follow each other quickly (typing a word)
/// merge into one step; values being composed by an input method are not recorded until
/// the composition ends; selection-only changes are not steps.
class UndoHistory {
 public:
  static constexpr std::chrono::milliseconds kMergeWindow{500};
  /// Records `value` at `time` (after an edit).
  void record(const TextEditingValue& value, std::chrono::microseconds time);
  bool canUndo() const { return index_ > 0; }
  bool canRedo() const { return index_ + 1 < stack_.size(); }
  /// The value to go back (forward) to, if any.
  std::optional<TextEditingValue> undo();
  std::optional<TextEditingValue> redo();
  void reset(const TextEditingValue& value);
  /// The value the history stands at (null before anything was recorded).
  const TextEditingValue* current() const { return stack_.empty() ? nullptr : &stack_[index_]; }

 private:
  std::vector<TextEditingValue> stack_;
  std::size_t index_ = 0;
  std::chrono::microseconds lastTime_{-1'000'000'000};
};

}  // namespace tarvik::engine
