#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// A place in a `ForgeText`: a line and a column in Unicode code points.
struct ForgePosition {
  int line = 0;
  int column = 0;
  auto operator<=>(const ForgePosition&) const = default;
};

/// The code control's text: lines without their line feeds, each with its UTF-16 and
/// code-point lengths kept beside it, and running sums over them kept valid up to the
/// first line changed since they were last needed. Converting between a line and column,
/// a code-point offset and a UTF-16 offset of the whole text is then a lookup (a binary
/// search for offsets), never a walk over the text.
class ForgeText {
 public:
  explicit ForgeText(std::string_view text = "");
  /// A copy of lines already split (none is one empty line).
  explicit ForgeText(const std::vector<std::string>& lines);

  int lineCount() const { return int(lines_.size()); }
  const std::string& line(int index) const { return lines_[std::size_t(index)].text; }
  int codePointLength(int index) const { return lines_[std::size_t(index)].codePoints; }
  int utf16Length(int index) const { return lines_[std::size_t(index)].utf16; }
  /// Code points of the whole text, a line feed between lines counting one.
  int length() const;
  int utf16TotalLength() const;
  /// Code points of the longest line.
  int longestLine() const { return lengthCounts_.empty() ? 0 : lengthCounts_.rbegin()->first; }

  /// The position clamped into the text.
  ForgePosition clamp(ForgePosition position) const;
  int offsetOf(ForgePosition position) const;
  ForgePosition positionOf(int codePointOffset) const;
  int utf16OffsetOf(int codePointOffset) const;
  int codePointOffsetOfUtf16(int utf16Offset) const;
  /// The UTF-16 column of a code-point column within a line, and back.
  int utf16ColumnOf(int line, int codePointColumn) const;
  int codePointColumnOf(int line, int utf16Column) const;
  /// The UTF-8 byte offset of a code-point column within a line.
  int byteColumnOf(int line, int codePointColumn) const;

  std::string text() const;
  std::string textBetween(ForgePosition from, ForgePosition to) const;
  std::vector<std::string> lines() const;

  /// Replaces the text between two positions; answers where the inserted text ends.
  ForgePosition replace(ForgePosition from, ForgePosition to, std::string_view text);
  /// Replaces `count` lines from `first` with `lines` (at least one line stays).
  void replaceLines(int first, int count, std::vector<std::string> lines);

 private:
  struct Line {
    std::string text;
    int codePoints = 0;
    int utf16 = 0;
  };
  static Line makeLine(std::string text);
  void replaceLineRecords(int first, int count, std::vector<Line> made);
  void invalidateFrom(int line);
  void ensureSums(int upToLine) const;
  /// Offsets before a line, a pending shift included.
  int codePointStart(int line) const;
  int utf16Start(int line) const;
  /// The line holding an offset: the last whose start is at most `offset`.
  int lineAtCodePoint(int offset) const;
  int lineAtUtf16(int utf16Offset) const;

  void countLength(const Line& line, int delta);

  std::vector<Line> lines_;
  // How many lines have each length, so the longest is known without a walk.
  std::map<int, int> lengthCounts_;
  // Code points and UTF-16 units before each line, line feeds included; valid below
  // `validSums_`.
  mutable std::vector<int> codePointStart_;
  mutable std::vector<int> utf16Start_;
  mutable int validSums_ = 0;
  // Typing within one line changes the offsets of every line after it by the same
  // amount: that is kept as a shift of the sums from `shiftFrom_` on (none when -1)
  // rather than by summing the lines again on every key.
  int shiftFrom_ = -1;
  int shiftCodePoints_ = 0;
  int shiftUtf16_ = 0;
};

}  // namespace tarvik
