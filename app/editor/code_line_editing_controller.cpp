#include "app/editor/code_line_editing_controller.hpp"

#include <algorithm>
#include <iterator>

namespace tarvik {

CodeLineEditingController::CodeLineEditingController(std::string_view text) { value_.lines = splitLines(text); }

CodeLineEditingController::CodeLineEditingController(std::vector<std::string> lines) {
  if (lines.empty()) lines.emplace_back();
  value_.lines = std::move(lines);
}

void CodeLineEditingController::offerControlText(std::shared_ptr<ForgeText> text) {
  controlText_ = std::move(text);
  controlTextVersion_ = textVersion_;
}

std::shared_ptr<ForgeText> CodeLineEditingController::takeControlText() {
  std::shared_ptr<ForgeText> text = std::move(controlText_);
  controlText_.reset();
  if (controlTextVersion_ != textVersion_) text.reset();
  return text;
}

void CodeLineEditingController::offerText(std::string text) {
  offeredText_ = std::move(text);
  offeredTextVersion_ = textVersion_;
}

std::string CodeLineEditingController::takeText() {
  std::optional<std::string> offered = std::move(offeredText_);
  offeredText_.reset();
  if (offered && offeredTextVersion_ == textVersion_) return std::move(*offered);
  return text();
}

void CodeLineEditingController::textChanged() {
  ++textVersion_;
  controlText_.reset();
  offeredText_.reset();
}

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
  std::size_t size = value_.lines.size() - 1;
  for (const auto& line : value_.lines) size += line.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < value_.lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += value_.lines[i];
  }
  return out;
}

void CodeLineEditingController::setSelection(CodeLineSelection selection) {
  if (selection == value_.selection) return;
  typing_.reset();
  value_.selection = selection;
  notifyListeners();
}

void CodeLineEditingController::setValue(CodeLineEditingValue value) { replace(std::move(value)); }

void CodeLineEditingController::runRevocableReplace(CodeLineEditingValue value) { replace(std::move(value)); }

void CodeLineEditingController::runRevocableReplaceLines(std::size_t first, std::size_t count,
                                                         std::vector<std::string> lines, CodeLineSelection selection,
                                                         CodeLineEditGrouping grouping) {
  const auto& current = value_.lines;
  first = std::min(first, current.size());
  count = std::min(count, current.size() - first);
  // A document keeps at least one line.
  if (current.size() - count + lines.size() == 0) lines.emplace_back();
  // The lines the edit leaves as they were stay out of the history, as in `replace`.
  std::size_t head = 0;
  while (head < count && head < lines.size() && current[first + head] == lines[head]) ++head;
  std::size_t tail = 0;
  while (tail < count - head && tail < lines.size() - head &&
         current[first + count - 1 - tail] == lines[lines.size() - 1 - tail]) {
    ++tail;
  }
  const bool sameLines = count - head - tail == 0 && lines.size() - head - tail == 0;
  if (sameLines && selection == value_.selection && value_.composing == CodeLineRange{}) return;
  Step edit{.first = first + head,
            .count = count - head - tail,
            .lines = std::vector<std::string>(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(head)),
                                              std::make_move_iterator(lines.end() - static_cast<std::ptrdiff_t>(tail))),
            .selection = selection,
            .composing = {}};
  const std::optional<bool> typedBlank =
      grouping == CodeLineEditGrouping::typing ? typedCharacter(edit) : std::nullopt;
  // The key continues the word when it lands where the previous key left the caret, on
  // top of that key's step, and does not begin a new word after a blank.
  const bool continues = typedBlank && typing_ && typing_->depth == undo_.size() &&
                         typing_->line == value_.selection.baseIndex &&
                         typing_->column == value_.selection.baseOffset && !(typing_->endsInBlank && !*typedBlank);
  if (continues) {
    // The word's step already takes the line back to before its first key.
    apply(std::move(edit));
  } else {
    undo_.push_back(apply(std::move(edit)));
  }
  redo_.clear();
  typing_.reset();
  if (typedBlank) {
    typing_ = TypingRun{.depth = undo_.size(),
                        .line = value_.selection.baseIndex,
                        .column = value_.selection.baseOffset,
                        .endsInBlank = *typedBlank};
  }
  notifyListeners();
}

namespace {

/// The byte offset of code point `column` in `line`; npos past its end.
std::size_t byteOffsetOfColumn(const std::string& line, int column) {
  std::size_t at = 0;
  for (int i = 0; i < column; ++i) {
    if (at >= line.size()) return std::string::npos;
    ++at;
    while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

}  // namespace

std::optional<bool> CodeLineEditingController::typedCharacter(const Step& edit) const {
  const CodeLineSelection& before = value_.selection;
  const CodeLineSelection& after = edit.selection;
  if (!before.isCollapsed() || !after.isCollapsed() || value_.composing != CodeLineRange{}) return std::nullopt;
  if (edit.count != 1 || edit.lines.size() != 1 || before.baseIndex < 0 ||
      static_cast<std::size_t>(before.baseIndex) != edit.first || after.baseIndex != before.baseIndex ||
      after.baseOffset != before.baseOffset + 1) {
    return std::nullopt;
  }
  const std::string& old = value_.lines[edit.first];
  const std::string& typed = edit.lines.front();
  const std::size_t at = byteOffsetOfColumn(old, before.baseOffset);
  if (at == std::string::npos || typed.size() <= old.size()) return std::nullopt;
  const std::size_t length = typed.size() - old.size();
  if (typed.compare(0, at, old, 0, at) != 0 || typed.compare(at + length, std::string::npos, old, at) != 0) {
    return std::nullopt;
  }
  const std::string_view character = std::string_view(typed).substr(at, length);
  // One code point: a lead byte followed only by continuation bytes.
  for (std::size_t i = 1; i < character.size(); ++i) {
    if ((static_cast<unsigned char>(character[i]) & 0xC0) != 0x80) return std::nullopt;
  }
  return character == " " || character == "\t";
}

void CodeLineEditingController::replace(CodeLineEditingValue value) {
  if (value.lines.empty()) value.lines.emplace_back();
  if (value == value_) return;
  // The lines the edit left alone at both ends stay out of the history.
  const auto& before = value_.lines;
  const auto& after = value.lines;
  std::size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  typing_.reset();
  Step step{.first = head,
            .count = after.size() - head - tail,
            .lines = std::vector<std::string>(before.begin() + static_cast<std::ptrdiff_t>(head),
                                              before.end() - static_cast<std::ptrdiff_t>(tail)),
            .selection = value_.selection,
            .composing = value_.composing};
  if (step.count > 0 || !step.lines.empty()) textChanged();
  undo_.push_back(std::move(step));
  redo_.clear();
  value_ = std::move(value);
  notifyListeners();
}

CodeLineEditingController::Step CodeLineEditingController::apply(Step step) {
  auto& lines = value_.lines;
  const auto first = lines.begin() + static_cast<std::ptrdiff_t>(step.first);
  const auto last = first + static_cast<std::ptrdiff_t>(step.count);
  Step inverse{.first = step.first,
               .count = step.lines.size(),
               .lines = std::vector<std::string>(std::make_move_iterator(first), std::make_move_iterator(last)),
               .selection = value_.selection,
               .composing = value_.composing};
  // Lines are overwritten in place and the rest of the document shifts once, if at all:
  // a key in a long document moves one line, not every line after it.
  const std::size_t common = std::min(step.count, step.lines.size());
  std::move(step.lines.begin(), step.lines.begin() + static_cast<std::ptrdiff_t>(common), first);
  if (step.lines.size() > common) {
    lines.insert(first + static_cast<std::ptrdiff_t>(common),
                 std::make_move_iterator(step.lines.begin() + static_cast<std::ptrdiff_t>(common)),
                 std::make_move_iterator(step.lines.end()));
  } else if (step.count > common) {
    lines.erase(first + static_cast<std::ptrdiff_t>(common), last);
  }
  if (step.count > 0 || !step.lines.empty()) textChanged();
  value_.selection = step.selection;
  value_.composing = step.composing;
  return inverse;
}

void CodeLineEditingController::undo() {
  typing_.reset();
  if (undo_.empty()) return;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(apply(std::move(step)));
  notifyListeners();
}

void CodeLineEditingController::redo() {
  typing_.reset();
  if (redo_.empty()) return;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(apply(std::move(step)));
  notifyListeners();
}

}  // namespace tarvik
