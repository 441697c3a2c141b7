#include "app/editor/forge/forge_controller.hpp"

#include "engine/editing/text_boundaries.hpp"
#include "platform/text/utf8.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace tarvik {

namespace {

int forgeColumnOfByte(const std::string& line, int byte) {
  return int(platform::codePointOffsetOfByte(line, std::size_t(std::max(0, byte))));
}

bool forgeIsIdentifierPoint(utf8proc_int32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_' || cp == '$';
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_PC:
      return true;
    default:
      return false;
  }
}

/// The code point starting at `byte` and its length in bytes; -1 past the end.
std::pair<utf8proc_int32_t, int> forgePointAt(const std::string& line, int byte) {
  if (byte < 0 || byte >= int(line.size())) return {-1, 0};
  utf8proc_int32_t cp = -1;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(line.data()) + byte,
                                  utf8proc_ssize_t(line.size()) - byte, &cp);
  return {n > 0 ? cp : -1, n > 0 ? int(n) : 1};
}

/// The byte where the code point before `byte` starts.
int forgePreviousPoint(const std::string& line, int byte) {
  int b = byte - 1;
  while (b > 0 && (static_cast<unsigned char>(line[std::size_t(b)]) & 0xC0) == 0x80) --b;
  return std::max(0, b);
}

/// Character and word boundaries near one byte of a line. A long line (a minified file)
/// is segmented only in a window around that byte, so a key in its middle never walks it
/// whole; a word longer than the window ends at the window's edge.
class ForgeNearBoundaries {
 public:
  ForgeNearBoundaries(const std::string& line, int byte) {
    constexpr std::size_t kWholeLine = 4096;
    constexpr int kReach = 1024;
    if (line.size() <= kWholeLine) {
      boundaries_ = engine::TextBoundaries::get(line);
      return;
    }
    const auto continuation = [&](int b) { return (static_cast<unsigned char>(line[std::size_t(b)]) & 0xC0) == 0x80; };
    int from = std::max(0, byte - kReach);
    while (from > 0 && continuation(from)) --from;
    int to = std::min(int(line.size()), byte + kReach);
    while (to < int(line.size()) && continuation(to)) ++to;
    base_ = from;
    boundaries_ = engine::TextBoundaries::get(line.substr(std::size_t(from), std::size_t(to - from)));
  }
  int previousCharacter(int byte) const { return base_ + boundaries_->previousCharacter(byte - base_); }
  int nextCharacter(int byte) const { return base_ + boundaries_->nextCharacter(byte - base_); }
  int previousWordStart(int byte) const { return base_ + boundaries_->previousWordStart(byte - base_); }
  int nextWordEnd(int byte) const { return base_ + boundaries_->nextWordEnd(byte - base_); }

 private:
  std::shared_ptr<const engine::TextBoundaries> boundaries_;
  int base_ = 0;
};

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

void ForgeController::setText(std::string_view text) { setText(ForgeText(text)); }

void ForgeController::setText(ForgeText text) {
  const int old = text_.lineCount();
  text_ = std::move(text);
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
      const int at = text_.byteColumnOf(p.line, p.column);
      const int byte = ForgeNearBoundaries(line, at).previousCharacter(at);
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
      const int at = text_.byteColumnOf(p.line, p.column);
      const int byte = ForgeNearBoundaries(line, at).nextCharacter(at);
      to = text_.offsetOf({p.line, forgeColumnOfByte(line, byte)});
    }
    selection_ = {selection_.extent, to};
  }
  replaceSelection("");
}

void ForgeController::newline() {
  const std::string& line = text_.line(text_.positionOf(selection_.start()).line);
  const std::size_t indent = std::min(line.find_first_not_of(" \t"), line.size());
  std::string text(1, '\n');
  text.append(line, 0, indent);
  replaceSelection(text);
}

void ForgeController::moveCaret(ForgeMove move, bool extend) {
  const ForgePosition p = caret();
  const std::string& line = text_.line(p.line);
  // Boundaries are found only for the moves that need them: a long line costs a walk.
  const int byte = text_.byteColumnOf(p.line, p.column);
  const auto bounds = [&] { return ForgeNearBoundaries(line, byte); };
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

ForgeSelection ForgeController::wordAt(int offset) const {
  const ForgePosition p = text_.positionOf(offset);
  const std::string& line = text_.line(p.line);
  if (line.empty()) return {offset, offset};
  const int byte = text_.byteColumnOf(p.line, p.column);
  const bool after = forgeIsIdentifierPoint(forgePointAt(line, byte).first);
  const bool before = byte > 0 && forgeIsIdentifierPoint(forgePointAt(line, forgePreviousPoint(line, byte)).first);
  int from = byte;
  int to = byte;
  if (after || before) {
    while (from > 0) {
      const int previous = forgePreviousPoint(line, from);
      if (!forgeIsIdentifierPoint(forgePointAt(line, previous).first)) break;
      from = previous;
    }
    while (to < int(line.size())) {
      const auto [cp, length] = forgePointAt(line, to);
      if (!forgeIsIdentifierPoint(cp)) break;
      to += length;
    }
  } else {
    // A run of blanks, else the one mark clicked (the one before at the line's end).
    const auto blank = [&](int b) { return b >= 0 && b < int(line.size()) && (line[std::size_t(b)] == ' ' || line[std::size_t(b)] == '\t'); };
    const int at = byte < int(line.size()) ? byte : forgePreviousPoint(line, byte);
    if (blank(at)) {
      from = to = at;
      while (from > 0 && blank(from - 1)) --from;
      while (blank(to)) ++to;
    } else {
      from = at;
      to = at + forgePointAt(line, at).second;
    }
  }
  return {text_.offsetOf({p.line, forgeColumnOfByte(line, from)}), text_.offsetOf({p.line, forgeColumnOfByte(line, to)})};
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
