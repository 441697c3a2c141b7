#include "app/editor/forge/forge_controller.hpp"

#include "engine/editing/text_boundaries.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>

namespace tarvik {

namespace {

int forgeColumnOfByte(const std::string& line, int byte) {
  return int(platform::codePointOffsetOfByte(line, std::size_t(std::max(0, byte))));
}

}  // namespace

ForgeController::ForgeController(std::string_view text) : text_(text) {}

void ForgeController::noteEdit(int first, int count, int oldLineCount) {
  replacedFirst_ = first;
  replacedCount_ = count;
  replacedOf_ = oldLineCount;
  // Lines after the replaced ones are untouched; earlier edits may have touched fewer.
  const int tail = oldLineCount - (first + count);
  if (!edited_) {
    edited_ = ForgeEditedLines{first, tail};
  } else {
    edited_->first = std::min(edited_->first, first);
    edited_->unchangedTail = std::min(edited_->unchangedTail, tail);
  }
}

void ForgeController::textChanged() {
  if (linesReplaced_) linesReplaced_(replacedFirst_, replacedCount_, text_.lineCount() - (replacedOf_ - replacedCount_));
  ++editVersion_;
  selectionOnly_ = false;
  notifyListeners();
}

void ForgeController::setText(std::string_view text) {
  const int old = text_.lineCount();
  text_ = ForgeText(text);
  noteEdit(0, old, old);
  edited_->unchangedTail = 0;
  const int n = text_.length();
  selection_ = {std::clamp(selection_.base, 0, n), std::clamp(selection_.extent, 0, n)};
  textChanged();
}

void ForgeController::replaceLines(int first, int count, std::vector<std::string> lines) {
  const int old = text_.lineCount();
  first = std::clamp(first, 0, old);
  count = std::clamp(count, 0, old - first);
  noteEdit(first, count, old);
  text_.replaceLines(first, count, std::move(lines));
  const int n = text_.length();
  selection_ = {std::clamp(selection_.base, 0, n), std::clamp(selection_.extent, 0, n)};
  textChanged();
}

void ForgeController::setSelection(ForgeSelection selection) {
  const int n = text_.length();
  selection = {std::clamp(selection.base, 0, n), std::clamp(selection.extent, 0, n)};
  goalColumn_.reset();
  if (selection == selection_) return;
  selection_ = selection;
  selectionOnly_ = true;
  notifyListeners();
}

std::string ForgeController::selectedText() const {
  return text_.textBetween(text_.positionOf(selection_.start()), text_.positionOf(selection_.end()));
}

void ForgeController::replaceSelection(std::string_view text) {
  const ForgePosition from = text_.positionOf(selection_.start());
  const ForgePosition to = text_.positionOf(selection_.end());
  const int old = text_.lineCount();
  noteEdit(from.line, to.line - from.line + 1, old);
  const ForgePosition end = text_.replace(from, to, text);
  const int caret = text_.offsetOf(end);
  selection_ = {caret, caret};
  goalColumn_.reset();
  textChanged();
}

void ForgeController::insertText(std::string_view text) {
  if (text.empty() && selection_.isCollapsed()) return;
  replaceSelection(text);
}

void ForgeController::backspace() {
  if (selection_.isCollapsed()) {
    if (selection_.extent == 0) return;
    const ForgePosition p = caret();
    int to = selection_.extent - 1;
    if (p.column > 0) {
      const std::string& line = text_.line(p.line);
      const int byte = engine::TextBoundaries::of(line).previousCharacter(text_.byteColumnOf(p.line, p.column));
      to = text_.offsetOf({p.line, forgeColumnOfByte(line, byte)});
    }
    selection_ = {to, selection_.extent};
  }
  replaceSelection("");
}

void ForgeController::deleteForward() {
  if (selection_.isCollapsed()) {
    if (selection_.extent >= text_.length()) return;
    const ForgePosition p = caret();
    int to = selection_.extent + 1;
    if (p.column < text_.codePointLength(p.line)) {
      const std::string& line = text_.line(p.line);
      const int byte = engine::TextBoundaries::of(line).nextCharacter(text_.byteColumnOf(p.line, p.column));
      to = text_.offsetOf({p.line, forgeColumnOfByte(line, byte)});
    }
    selection_ = {selection_.extent, to};
  }
  replaceSelection("");
}

void ForgeController::newline() {
  const std::string& line = text_.line(text_.positionOf(selection_.start()).line);
  const std::size_t indent = std::min(line.find_first_not_of(" \t"), line.size());
  replaceSelection("\n" + line.substr(0, indent));
}

void ForgeController::moveCaret(ForgeMove move, bool extend) {
  const ForgePosition p = caret();
  const std::string& line = text_.line(p.line);
  // Boundaries are found only for the moves that need them: a long line costs a walk.
  const auto bounds = [&]() -> const engine::TextBoundaries& { return engine::TextBoundaries::of(line); };
  const int byte = text_.byteColumnOf(p.line, p.column);
  int target = selection_.extent;
  switch (move) {
    case ForgeMove::left:
      if (!extend && !selection_.isCollapsed()) {
        target = selection_.start();
      } else if (p.column > 0) {
        target = text_.offsetOf({p.line, forgeColumnOfByte(line, bounds().previousCharacter(byte))});
      } else {
        target = std::max(0, target - 1);
      }
      break;
    case ForgeMove::right:
      if (!extend && !selection_.isCollapsed()) {
        target = selection_.end();
      } else if (p.column < text_.codePointLength(p.line)) {
        target = text_.offsetOf({p.line, forgeColumnOfByte(line, bounds().nextCharacter(byte))});
      } else {
        target = std::min(text_.length(), target + 1);
      }
      break;
    case ForgeMove::wordLeft:
      target = p.column == 0 ? std::max(0, target - 1)
                             : text_.offsetOf({p.line, forgeColumnOfByte(line, bounds().previousWordStart(byte))});
      break;
    case ForgeMove::wordRight:
      target = p.column >= text_.codePointLength(p.line)
                   ? std::min(text_.length(), target + 1)
                   : text_.offsetOf({p.line, forgeColumnOfByte(line, bounds().nextWordEnd(byte))});
      break;
    case ForgeMove::up:
      moveLines(-1, extend);
      return;
    case ForgeMove::down:
      moveLines(1, extend);
      return;
    case ForgeMove::lineStart: {
      // Home goes to the first non-blank character, and from there to the line's start.
      const int indent = int(std::min(line.find_first_not_of(" \t"), line.size()));
      target = text_.offsetOf({p.line, p.column == indent ? 0 : indent});
      break;
    }
    case ForgeMove::lineEnd:
      target = text_.offsetOf({p.line, text_.codePointLength(p.line)});
      break;
    case ForgeMove::documentStart:
      target = 0;
      break;
    case ForgeMove::documentEnd:
      target = text_.length();
      break;
  }
  setSelection({extend ? selection_.base : target, target});
}

void ForgeController::moveLines(int lines, bool extend) {
  const ForgePosition p = caret();
  const int goal = goalColumn_.value_or(p.column);
  const int line = std::clamp(p.line + lines, 0, text_.lineCount() - 1);
  int target;
  if (p.line + lines < 0) {
    target = 0;
  } else if (p.line + lines >= text_.lineCount()) {
    target = text_.length();
  } else {
    target = text_.offsetOf({line, goal});
  }
  setSelection({extend ? selection_.base : target, target});
  goalColumn_ = goal;
}

void ForgeController::selectAll() { setSelection({0, text_.length()}); }

void ForgeController::updateComposing(std::string text, int cursor) {
  if (text == preedit_) return;
  if (!text.empty() && preedit_.empty() && !selection_.isCollapsed()) {
    // Composition replaces the selection; removing it is an edit of its own.
    replaceSelection("");
  }
  preedit_ = std::move(text);
  preeditCursor_ = std::clamp(cursor, 0, int(platform::codePointLength(preedit_)));
  selectionOnly_ = true;
  notifyListeners();
}

void ForgeController::commitText(std::string_view text) {
  preedit_.clear();
  preeditCursor_ = 0;
  if (text.empty()) {
    selectionOnly_ = true;
    notifyListeners();
    return;
  }
  replaceSelection(text);
}

void ForgeController::setSemanticTokens(std::vector<ForgeSemanticToken> tokens) {
  if (tokens == tokens_) return;
  tokens_ = std::move(tokens);
  ++decorationVersion_;
  selectionOnly_ = true;
  notifyListeners();
}

void ForgeController::setDiagnostics(std::vector<ForgeDiagnostic> diagnostics) {
  if (diagnostics == diagnostics_) return;
  diagnostics_ = std::move(diagnostics);
  ++decorationVersion_;
  selectionOnly_ = true;
  notifyListeners();
}

}  // namespace tarvik
