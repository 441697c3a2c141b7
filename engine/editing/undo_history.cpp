#include "engine/editing/undo_history.hpp"

namespace tarvik::engine {

void UndoHistory::record(const TextEditingValue& value, std::chrono::microseconds time) {
  if (value.isComposing()) return;
  TextEditingValue clean = value;
  clean.composing = {};
  if (stack_.empty()) {
    stack_.push_back(clean);
    index_ = 0;
    lastTime_ = time;
    return;
  }
  if (stack_[index_].text == clean.text) {
    stack_[index_].selection = clean.selection;  // the caret of a step follows its last edit
    return;
  }
  stack_.resize(index_ + 1);  // an edit after undo drops the redo steps
  const bool merge = index_ > 0 && time - lastTime_ < kMergeWindow;
  if (merge) {
    stack_[index_] = clean;
  } else {
    stack_.push_back(clean);
    ++index_;
  }
  lastTime_ = time;
}

std::optional<TextEditingValue> UndoHistory::undo() {
  if (!canUndo()) return std::nullopt;
  --index_;
  lastTime_ = std::chrono::microseconds(-1'000'000'000);
  return stack_[index_];
}

std::optional<TextEditingValue> UndoHistory::redo() {
  if (!canRedo()) return std::nullopt;
  ++index_;
  lastTime_ = std::chrono::microseconds(-1'000'000'000);
  return stack_[index_];
}

void UndoHistory::reset(const TextEditingValue& value) {
  stack_.clear();
  index_ = 0;
  record(value, std::chrono::microseconds(-1'000'000'000));
}

}  // namespace tarvik::engine
