#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::views {

enum class TarvikDiffLineKind { fileHeader, hunkHeader, context, added, removed, meta };

/// One classified line of a unified diff. Its text points into the document that holds
/// the line: a copy of the line is valid only while that document lives.
struct TarvikDiffLine {
  TarvikDiffLineKind kind = TarvikDiffLineKind::meta;
  /// Added, removed and context lines without their marker character; the whole line
  /// for the other kinds. Never holds a line feed; a carriage return stays part of the
  /// line, as it is part of the file's line.
  std::string_view text;
  /// Number in the old file (removed and context lines inside a hunk).
  std::optional<std::int32_t> oldLine;
  /// Number in the new file (added and context lines inside a hunk).
  std::optional<std::int32_t> newLine;

  /// "+", "-", " " for added, removed and context lines; empty for the others.
  std::string_view marker() const;
  bool operator==(const TarvikDiffLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TarvikDiffLine& line);

/// A piece of a line as drawn: either text shown as it is, or an escape such as
/// "<U+202E>" that stands for one invisible or direction-changing character.
struct TarvikDiffRun {
  std::string text;
  bool escaped = false;
  bool operator==(const TarvikDiffRun&) const = default;
};

/// The drawn form of a line's text. Bidirectional controls, other format characters,
/// line and paragraph separators and C0/C1 controls other than the tab become visible
/// escapes, so a line cannot look like something other than what it holds (a carriage
/// return, mostly a line ending, is "<CR>"; a change of line endings alone shows as
/// one); bytes that are not UTF-8 are drawn as U+FFFD.
std::vector<TarvikDiffRun> tarvikDiffDrawnRuns(std::string_view text);

/// The length of the drawn form of `text` in UTF-16 code units.
std::size_t tarvikDiffDrawnLength(std::string_view text);

/// A unified diff split into classified, numbered lines. Immutable; it keeps one copy of
/// the text, which its lines point into.
class TarvikDiffDocument {
 public:
  /// Reads unified-diff text as git and `UnifiedDiff` write it. Lines end at "\n" only,
  /// as git ends them: a carriage return is part of its line (of the file's line, for a
  /// hunk line), so a file holding CR bytes cannot split or forge lines of the diff. A
  /// final line feed adds no empty line. Inside a hunk, lines are classified by the
  /// counts its header announced (a missing count is 1), so a removed line "--- x" or an
  /// added line "+++ y" stays a change; "--- " and "+++ " start file headers only once
  /// both counts are used up. The empty text gives one shared empty document.
  static std::shared_ptr<const TarvikDiffDocument> parse(std::string_view text);

  const std::vector<TarvikDiffLine>& lines() const { return lines_; }
  /// The longest drawn text of a line in UTF-16 code units (0 without lines); the view
  /// sizes its width from it without measuring text.
  std::size_t maxLineLength() const { return maxLineLength_; }
  /// Whether the text reads as a diff git would read: every hunk header well formed,
  /// every hunk holding exactly the lines its counts announce (changes, context and the
  /// no-newline note only), and no change or context line outside a hunk. A review that
  /// asks a person to decide on a change shows no document that is not.
  bool wellFormed() const { return wellFormed_; }

 private:
  TarvikDiffDocument() = default;
  TarvikDiffDocument(const TarvikDiffDocument&) = delete;
  TarvikDiffDocument& operator=(const TarvikDiffDocument&) = delete;
  std::string text_;
  std::vector<TarvikDiffLine> lines_;
  std::size_t maxLineLength_ = 0;
  bool wellFormed_ = true;
};

}  // namespace tarvik::views

template <>
struct tarvik::platform::EnumNames<tarvik::views::TarvikDiffLineKind> {
  static constexpr std::string_view type = "TarvikDiffLineKind";
  static constexpr std::array<std::string_view, 6> values{"fileHeader", "hunkHeader", "context",
                                                          "added",      "removed",    "meta"};
};
