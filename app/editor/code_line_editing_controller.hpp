#pragma once

#include "engine/foundation/change_notifier.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class ForgeText;

enum class TextAffinity { upstream, downstream };

/// A selection between two positions; offsets count Unicode code points within a line.
struct CodeLineSelection {
  int baseIndex = 0;
  int baseOffset = 0;
  int extentIndex = 0;
  int extentOffset = 0;
  TextAffinity baseAffinity = TextAffinity::downstream;
  TextAffinity extentAffinity = TextAffinity::downstream;

  static CodeLineSelection collapsed(int index, int offset) { return {index, offset, index, offset}; }
  bool isCollapsed() const { return baseIndex == extentIndex && baseOffset == extentOffset; }
  bool operator==(const CodeLineSelection&) const = default;
};

/// The text being composed by an input method, as code point offsets into the text
/// joined with line feeds; empty when start is -1.
struct CodeLineRange {
  int start = -1;
  int end = -1;
  bool operator==(const CodeLineRange&) const = default;
};

/// How an edit joins the history.
enum class CodeLineEditGrouping {
  /// The edit is a step of its own.
  own,
  /// The edit is a key typed at the caret: a character typed right after the previous
  /// one joins its step, so undo takes back a typed word (with the blanks after it) at
  /// once. The first character of a word after a blank, a caret moved in between, an
  /// undo or any other edit starts a new step.
  typing,
};

struct CodeLineEditingValue {
  std::vector<std::string> lines{""};
  CodeLineSelection selection{};
  CodeLineRange composing{};
  bool operator==(const CodeLineEditingValue&) const = default;
};

/// The editing model behind every code editor surface: the text as lines, the selection,
/// the composing range and an undo history. Notifies on every change of its value, a mere
/// selection change included. Loop thread only.
///
/// The history keeps, for each step, only the lines that the step replaced, so a key in a
/// long document costs a line of memory rather than a copy of the document.
class CodeLineEditingController : public engine::ChangeNotifier {
 public:
  explicit CodeLineEditingController(std::string_view text = "");
  /// Starts from lines already split as `splitLines` splits (none is taken as one empty
  /// line), so a long text can be split away from the loop.
  explicit CodeLineEditingController(std::vector<std::string> lines);

  const CodeLineEditingValue& value() const { return value_; }
  const std::vector<std::string>& lines() const { return value_.lines; }
  const CodeLineSelection& selection() const { return value_.selection; }
  /// Changes with every change of the lines (not of the selection alone), so a view can
  /// tell whether the text changed without comparing it.
  std::uint64_t textVersion() const { return textVersion_; }
  /// The lines joined with single line feeds.
  std::string text() const;

  void setSelection(CodeLineSelection selection);
  /// Replaces the whole value as an edit of its own (undoable).
  void setValue(CodeLineEditingValue value);
  /// Replaces the value as one undoable operation.
  void runRevocableReplace(CodeLineEditingValue value);
  /// Replaces `count` lines from `first` with `lines` and sets the selection, ending any
  /// composition, as one undoable operation: the same step as `runRevocableReplace` of
  /// the whole resulting value, without copying or comparing the lines left alone.
  void runRevocableReplaceLines(std::size_t first, std::size_t count, std::vector<std::string> lines,
                                CodeLineSelection selection,
                                CodeLineEditGrouping grouping = CodeLineEditGrouping::own);

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  void undo();
  void redo();

  /// Splits text at every CR LF, lone CR and LF; a text without breaks is one line.
  static std::vector<std::string> splitLines(std::string_view text);

  /// The code control's copy of the current lines, built away from the loop beside them:
  /// the first control to show them takes it instead of copying a long text on the loop.
  /// It goes once taken, as soon as the text changes, or with `dropControlText` (a
  /// document shown elsewhere than in a code control needs no second copy).
  void offerControlText(std::shared_ptr<ForgeText> text);
  /// The offered copy while it still matches the lines, else nothing; either way it is
  /// no longer held.
  std::shared_ptr<ForgeText> takeControlText();
  void dropControlText() { controlText_.reset(); }

  /// The current lines joined with line feeds, made away from the loop beside them: the
  /// first to need the whole text (the language client's open of the document) takes it
  /// instead of joining a long text on the loop. It goes once taken or as soon as the
  /// text changes.
  void offerText(std::string text);
  /// What `text()` answers: the offered copy while it still matches the lines (no longer
  /// held then), else the lines joined now.
  std::string takeText();

 private:
  /// One step of the history: putting `lines` in place of the `count` lines from `first`
  /// and restoring the selection and composing range takes the value back across it.
  struct Step {
    std::size_t first = 0;
    std::size_t count = 0;
    std::vector<std::string> lines;
    CodeLineSelection selection;
    CodeLineRange composing;
  };

  /// The word being typed: its step is the top of the history while `depth` equals the
  /// history's size, and the next key continues it at `line`, `column`.
  struct TypingRun {
    std::size_t depth = 0;
    int line = 0;
    int column = 0;
    bool endsInBlank = false;
  };

  void replace(CodeLineEditingValue value);
  /// Whether `edit` inserts exactly one character at the collapsed caret and leaves the
  /// caret after it; gives the character's blankness.
  std::optional<bool> typedCharacter(const Step& edit) const;
  /// Applies `step` to the value and returns the step that undoes it.
  Step apply(Step step);
  /// A new text version; an offered control copy no longer matches.
  void textChanged();

  CodeLineEditingValue value_;
  std::uint64_t textVersion_ = 0;
  std::vector<Step> undo_;
  std::vector<Step> redo_;
  std::optional<TypingRun> typing_;
  std::shared_ptr<ForgeText> controlText_;
  std::uint64_t controlTextVersion_ = 0;
  std::optional<std::string> offeredText_;
  std::uint64_t offeredTextVersion_ = 0;
};

}  // namespace tarvik
