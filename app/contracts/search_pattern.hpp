#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// A regular expression gave up on a text because it needed too many steps (typically
/// nested repetition that backtracks exponentially). The search stops with this error
/// rather than hanging.
class SearchPatternLimitError : public std::runtime_error {
 public:
  SearchPatternLimitError();
};

/// One match in UTF-8 text, in bytes. Editors and hit lists count columns in UTF-16 code
/// units: convert with `platform::utf16OffsetOfByte`.
struct SearchMatch {
  std::size_t start = 0;
  std::size_t length = 0;
  bool operator==(const SearchMatch&) const = default;
};

/// When matching one text (a file) must give up: every call made for that text shares
/// it, so an expression that is slow at every position cannot run for ever over a long
/// text even though each single attempt stays under the step limit.
using SearchDeadline = std::chrono::steady_clock::time_point;

/// A compiled search expression over UTF-8 text. Immutable and shareable between threads;
/// each match runs under fixed step and depth limits, and under a deadline when given one.
/// Character classes such as \w, \d and \b know Unicode letters and digits.
class SearchPattern {
 public:
  /// Compiles `expression`; `FormatError` with the engine's message and offset when it is
  /// not a valid expression.
  SearchPattern(std::string expression, bool caseSensitive);

  const std::string& expression() const { return expression_; }
  bool caseSensitive() const { return caseSensitive_; }

  /// The first match starting at or after byte `from`; text before `from` is still seen by
  /// look-behind. Throws `SearchPatternLimitError` when the limits are hit or `deadline`
  /// passes, and `ArgumentError` when `text` is not UTF-8.
  std::optional<SearchMatch> firstMatch(std::string_view text, std::size_t from = 0,
                                        std::optional<SearchDeadline> deadline = std::nullopt) const;

  /// Every non-overlapping match from the start; after an empty match the search moves on
  /// by one character.
  std::vector<SearchMatch> allMatches(std::string_view text,
                                      std::optional<SearchDeadline> deadline = std::nullopt) const;

  /// Called with a line's number (from 1), its text and one match in it.
  using LineMatchVisitor = std::function<void(int line, std::string_view lineText, const SearchMatch& match)>;
  /// `allMatches` of every line of UTF-8 `text` on its own (lines end at a line feed, which
  /// they do not hold), in order, under one deadline for the whole text. Expressions that
  /// see a line as they see the text around it skip, in one pass, the lines without a match.
  void forEachLineMatch(std::string_view text, SearchDeadline deadline, const LineMatchVisitor& visit) const;

 private:
  struct Compiled;
  std::string expression_;
  bool caseSensitive_;
  std::shared_ptr<const Compiled> compiled_;
};

/// The expression a search uses: the query itself when `isRegex`, else the query matched
/// literally; case-sensitive when `matchCase`; with `wholeWord`, matches must start at the
/// start of the text, after a separator or on a separator, and end at the end of the text,
/// before a separator or just after one they contain. Separators are the 35 characters
/// `~!@#$%^&*()-=+[{]}\|;:'",.<>/? space, tab, CR and LF; everything else is a word character.
SearchPattern searchPatternOf(bool isRegex, bool matchCase, std::string_view query, bool wholeWord);

/// `replacement` adapted to the letter case of `matched`: all upper, all lower, or a capital
/// first letter; piece by piece when both split alike at "-" (or at "_", but not both).
std::string preserveCaseOf(std::string_view matched, std::string_view replacement);

}  // namespace tarvik
