#pragma once

#include "app/editor/grammars/grammar_regex.hpp"
#include "app/editor/grammars/highlight_grammar.hpp"
#include "app/editor/grammars/highlight_span.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvik {

/// A mode entered and not yet left, with the text its end was made from. A mode whose
/// lines another grammar colours also keeps that grammar and the modes open in it.
struct HighlightFrame {
  int mode = 0;
  std::string capture{};
  /// The `HighlightGrammar` of the lines inside, -1 for none.
  int embedded = -1;
  std::vector<HighlightFrame> inner{};
  bool operator==(const HighlightFrame&) const = default;
};

/// Where a line leaves the grammar: the modes open at its end, outermost first (the
/// root is not listed, so the state outside every mode is empty).
struct HighlightState {
  std::vector<HighlightFrame> frames{};
  bool operator==(const HighlightState&) const = default;
};

/// The state the first line of a document starts in.
HighlightState initialHighlightState(const Grammar& grammar);

/// Colours one line at a time with one grammar. Keeps the match buffer and the search
/// results of the line in hand between calls, so it is cheap to call line after line.
class LineHighlighter {
 public:
  /// Modes nest at most this deep; a begin found deeper is not entered.
  static constexpr std::size_t kMaxDepth = 48;
  /// Only this many bytes of a longer line are coloured, and such a line ends in the
  /// state it started in: a minified file must not stall the editor or colour every line
  /// after it by one stray quote.
  static constexpr std::size_t kMaxLineBytes = 32 * 1024;

  explicit LineHighlighter(const Grammar& grammar);
  ~LineHighlighter();

  /// Replaces `spans` with the colouring of `line` (its text without the line feed)
  /// when it starts in `state`, and answers the state it ends in. Malformed UTF-8 is
  /// coloured as if each bad byte were a "?".
  HighlightState highlight(std::string_view line, const HighlightState& state, std::vector<HighlightSpan>& spans);

 private:
  struct Found;
  /// Takes the line to colour, cut to the byte limit and with invalid UTF-8 replaced;
  /// true when it was cut.
  bool takeLine(std::string_view line);
  std::vector<HighlightFrame> stackOf(const HighlightState& state) const;
  Found innermostEnd(const std::vector<HighlightFrame>& stack, std::size_t pos);
  void earliestBegin(const std::vector<HighlightFrame>& stack, std::size_t pos, Found& best);
  void closeFrame(const Found& best, std::vector<HighlightFrame>& stack);
  void openFrame(const Found& best, std::vector<HighlightFrame>& stack, std::size_t& embeddedHere);
  HighlightState stateAfter(std::vector<HighlightFrame>& stack) const;
  struct CacheEntry {
    std::uint64_t stamp = 0;
    std::size_t from = 0;
    bool found = false;
    RegexMatch match{};
  };

  bool search(int id, const CompiledRegex& regex, std::size_t from, bool nonEmpty, RegexMatch& match);
  const CompiledRegex& endTemplateRegex(const std::string& pattern, int& id);
  void emitGap(std::size_t from, std::size_t to, const std::vector<HighlightFrame>& stack);
  void emitMatch(const RegexMatch& match, std::optional<HighlightScope> base,
                 const std::vector<std::pair<int, std::optional<HighlightScope>>>& captures);
  void emit(std::size_t from, std::size_t to, std::optional<HighlightScope> scope);
  std::optional<HighlightScope> scopeOf(const std::vector<HighlightFrame>& stack, std::size_t depth) const;
  /// Colours `[from, to)` of the line with the grammar embedded in `frame` and keeps the
  /// state it ends in there.
  void emitEmbedded(std::size_t from, std::size_t to, HighlightFrame& frame);

  const Grammar& grammar_;
  RegexScratch scratch_;
  std::string_view line_;
  std::string sanitized_;
  std::vector<HighlightSpan>* spans_ = nullptr;
  std::vector<CacheEntry> cache_;
  std::uint64_t stamp_ = 0;
  std::unordered_map<std::string, int> templateIds_;
  std::vector<std::unique_ptr<CompiledRegex>> templateRegexes_;
  // Highlighters of embedded grammars, made on first use.
  std::unordered_map<int, std::unique_ptr<LineHighlighter>> embedded_;
  std::vector<HighlightSpan> embeddedSpans_;
};

}  // namespace tarvik
