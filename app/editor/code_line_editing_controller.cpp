#include "app/editor/code_line_editing_controller.hpp"

namespace tarvik {

CodeLineEditingController::CodeLineEditingController(std::string_view text) { value_.lines = splitLines(text); }

std::vector<std::string> CodeLineEditingController::splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.emplace_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

std::string CodeLineEditingController::text() const {
  std::string out;
  for (std::size_t i = 0; i < value_.lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += value_.lines[i];
  }
  return out;
}

void CodeLineEditingController::setSelection(CodeLineSelection selection) {
  if (selection == value_.selection) return;
  value_.selection = selection;
  notifyListeners();
}

void CodeLineEditingController::setValue(CodeLineEditingValue value) { replace(std::move(value)); }

void CodeLineEditingController::runRevocableReplace(CodeLineEditingValue value) { replace(std::move(value)); }

void CodeLineEditingController::replace(CodeLineEditingValue value) {
  if (value.lines.empty()) value.lines.emplace_back();
  if (value == value_) return;
  undo_.push_back(value_);
  redo_.clear();
  value_ = std::move(value);
  notifyListeners();
}

void CodeLineEditingController::undo() {
  if (undo_.empty()) return;
  redo_.push_back(std::move(value_));
  value_ = std::move(undo_.back());
  undo_.pop_back();
  notifyListeners();
}

void CodeLineEditingController::redo() {
  if (redo_.empty()) return;
  undo_.push_back(std::move(value_));
  value_ = std::move(redo_.back());
  redo_.pop_back();
  notifyListeners();
}

}  // namespace tarvik
