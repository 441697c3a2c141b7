#pragma once

#include "app/editor/forge_text.hpp"
#include "engine/foundation/change_notifier.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// A selection of the code control in code-point offsets of its whole text.
struct ForgeSelection {
  int base = 0;
  int extent = 0;
  bool isCollapsed() const { return base == extent; }
  int start() const { return base < extent ? base : extent; }
  int end() const { return base < extent ? extent : base; }
  bool operator==(const ForgeSelection&) const = default;
};

/// A semantic token as the control draws it: line and UTF-16 column from 0, length in
/// UTF-16 units, the token type's number and name and its modifier bits.
struct ForgeSemanticToken {
  int line = 0;
  int column = 0;
  int length = 0;
  int type = 0;
  unsigned modifiers = 0;
  std::string typeName{};
  bool operator==(const ForgeSemanticToken&) const = default;
};

/// Modifier bit of a deprecated symbol: drawn struck through.
inline constexpr unsigned kForgeDeprecatedModifier = 1u << 4;

/// A diagnostic shown in the gutter: severity 1 error, 2 warning; positions in lines and
/// UTF-16 columns.
struct ForgeDiagnostic {
  int severity = 1;
  int startLine = 0;
  int startColumn = 0;
  int endLine = 0;
  int endColumn = 0;
  std::string message{};
  bool operator==(const ForgeDiagnostic&) const = default;
};

/// The history the control undoes into; the control keeps none of its own.
class ForgeUndoController {
 public:
  virtual ~ForgeUndoController() = default;
  virtual bool canUndo() const = 0;
  virtual bool canRedo() const = 0;
  virtual bool undo() = 0;
  virtual bool redo() = 0;
};

/// Lines changed since they were last taken: `first` is the first changed line and
/// `unchangedTail` the number of lines at the end that no edit touched. The lines in
/// between replace as many lines of the text as it had before the edits.
struct ForgeEditedLines {
  int first = 0;
  int unchangedTail = 0;
  bool operator==(const ForgeEditedLines&) const = default;
};

enum class ForgeMove {
  left,
  right,
  wordLeft,
  wordRight,
  up,
  down,
  lineStart,
  lineEnd,
  documentStart,
  documentEnd,
};

/// The code control's model: the text, the selection, the input method's preedit (kept
/// beside the text, never in it: what is being composed is no edit until committed), the
/// semantic tokens and diagnostics it draws, and an edit version that changes with
/// every change of the text. Notifies on every change, a mere selection change included;
/// `selectionOnly` tells which. Loop thread only.
class ForgeController : public engine::ChangeNotifier {
 public:
  explicit ForgeController(std::string_view text = "");

  const ForgeText& text() const { return text_; }
  std::string fullText() const { return text_.text(); }
  int lineCount() const { return text_.lineCount(); }
  /// Changes with every change of the text.
  int editVersion() const { return editVersion_; }
  /// Whether the last notification was for the selection (or preedit) alone.
  bool selectionOnly() const { return selectionOnly_; }
  void clearSelectionOnly() { selectionOnly_ = false; }

  /// Told of every change of the text, before the listeners: `removed` lines from
  /// `first` gave way to `inserted` lines. For models kept line by line beside the text.
  using LinesReplaced = std::function<void(int first, int removed, int inserted)>;
  void setLinesReplacedObserver(LinesReplaced observer) { linesReplaced_ = std::move(observer); }

  /// The lines edited since the last `takeEditedLines`, none when the text is unchanged.
  std::optional<ForgeEditedLines> editedLines() const { return edited_; }
  void takeEditedLines() { edited_.reset(); }

  /// Replaces the whole text; the selection is clamped into it.
  void setText(std::string_view text);
  /// The same with a text already made, as one built away from the loop.
  void setText(ForgeText text);
  /// Replaces `count` lines from `first`, as a document edit of those lines only.
  void replaceLines(int first, int count, std::vector<std::string> lines);

  const ForgeSelection& selection() const { return selection_; }
  void setSelection(ForgeSelection selection);
  ForgePosition caret() const { return text_.positionOf(selection_.extent); }
  std::string selectedText() const;

  // Editing as the keyboard does it; each is one change of the text.
  void insertText(std::string_view text);
  void backspace();
  void deleteForward();
  /// A line break that keeps the current line's leading white space.
  void newline();
  void moveCaret(ForgeMove move, bool extend);
  /// Moves the caret `lines` down (negative: up), keeping its column where it can.
  void moveLines(int lines, bool extend);
  void selectAll();
  /// The word around an offset, as a double click picks it: an identifier whole (letters,
  /// digits, "_" and "$"), else a run of blanks or a single mark.
  ForgeSelection wordAt(int offset) const;

  // Input method composition.
  const std::string& preedit() const { return preedit_; }
  /// The preedit's caret, in code points into it.
  int preeditCursor() const { return preeditCursor_; }
  bool isComposing() const { return !preedit_.empty(); }
  /// The input method's text being composed, shown at the caret; empty ends it.
  void updateComposing(std::string text, int cursor);
  /// The input method committed text: it replaces the selection as one edit.
  void commitText(std::string_view text);

  void setUndoController(ForgeUndoController* undo) { undo_ = undo; }
  bool canUndo() const { return undo_ && undo_->canUndo(); }
  bool canRedo() const { return undo_ && undo_->canRedo(); }
  bool undo() { return undo_ && undo_->undo(); }
  bool redo() { return undo_ && undo_->redo(); }

  const std::vector<ForgeSemanticToken>& semanticTokens() const { return tokens_; }
  void setSemanticTokens(std::vector<ForgeSemanticToken> tokens);
  const std::vector<ForgeDiagnostic>& diagnostics() const { return diagnostics_; }
  void setDiagnostics(std::vector<ForgeDiagnostic> diagnostics);
  /// Bumped when tokens or diagnostics change, so painters know to look again.
  int decorationVersion() const { return decorationVersion_; }

 private:
  void replaceSelection(std::string_view text);
  void noteEdit(int first, int count, int oldLineCount);
  void textChanged();

  ForgeText text_;
  ForgeSelection selection_{};
  std::string preedit_;
  int preeditCursor_ = 0;
  int editVersion_ = 0;
  int decorationVersion_ = 0;
  bool selectionOnly_ = false;
  std::optional<ForgeEditedLines> edited_;
  LinesReplaced linesReplaced_;
  // The lines the change under way replaces: first, count and the line count before.
  int replacedFirst_ = 0;
  int replacedCount_ = 0;
  int replacedOf_ = 0;
  // Where vertical moves try to stay, in code points; none after a horizontal move.
  std::optional<int> goalColumn_;
  ForgeUndoController* undo_ = nullptr;
  std::vector<ForgeSemanticToken> tokens_;
  std::vector<ForgeDiagnostic> diagnostics_;
};

}  // namespace tarvik
