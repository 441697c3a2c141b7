#pragma once

#include "app/editor/grammars/highlight_span.hpp"
#include "app/editor/tarvik_language_id.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvik {

/// One mode of a grammar: a region of text that starts where `begin` matches and lasts
/// until `end`, colouring its text with `scope` and recognising `contains` and `keywords`
/// inside. Every expression matches within one line.
///
/// - A mode with a `begin` and no way to end is a single token: the match is coloured
///   and nothing is entered.
/// - `end` may be empty-width (a look-ahead), `begin` never is.
/// - With `endFromCapture`, `end` is a template: each "\C" in it stands for the text of
///   the begin match's first group, taken literally (heredoc words, fence lengths,
///   indentation).
/// - `endsAtLineEnd`: the mode ends with its line (line comments, headings).
///
/// Inside a mode, the match that starts first wins; at equal positions the mode's end
/// wins over a begin, and a mode listed earlier in `contains` over one listed later.
struct ModeSpec {
  std::optional<HighlightScope> scope{};
  std::string begin{};
  std::string end{};
  /// Scopes of the begin match's groups (none: plain); the rest of the match takes
  /// `beginScope`.
  std::vector<std::pair<int, std::optional<HighlightScope>>> beginCaptures{};
  std::optional<HighlightScope> beginScope{};
  /// The begin match is drawn plain apart from its captures.
  bool plainBegin = false;
  std::optional<HighlightScope> endScope{};
  bool endFromCapture = false;
  bool endsAtLineEnd = false;
  /// Text of the mode without a scope of its own is drawn plain rather than in the
  /// scope around it (the code inside a string's interpolation).
  bool plain = false;
  /// When above 0: the lines after the begin match, up to the end, are coloured by the
  /// grammar of the language that this group of the begin match names (a fenced code
  /// block's info string, see `embeddedGrammarNamed`). The begin must take the rest of
  /// its line. Without such a language the mode colours as any other.
  int embedCapture = 0;
  /// Ids of the modes tried inside this one, in order of preference at equal positions.
  std::vector<int> contains{};
  /// Words recognised in the text this mode's children leave, matched by `keywordPattern`.
  std::unordered_map<std::string, HighlightScope> keywords{};
  std::string keywordPattern{};
};

class CompiledRegex;

/// A compiled grammar: its modes (mode 0 is the root, the text outside any mode) and
/// their expressions. Immutable once built and shared by every highlighter of its
/// language.
class Grammar {
 public:
  struct Mode {
    std::optional<HighlightScope> scope;
    std::optional<HighlightScope> beginScope;
    std::optional<HighlightScope> endScope;
    std::vector<std::pair<int, std::optional<HighlightScope>>> beginCaptures;
    int begin = -1;  // index into regexes(), -1 for the root
    int end = -1;    // -1 without a fixed end expression
    std::string endTemplate;
    bool endsAtLineEnd = false;
    bool singleToken = false;
    bool plain = false;
    bool plainBegin = false;
    int embedCapture = 0;
    std::vector<int> contains;
    std::unordered_map<std::string, HighlightScope> keywords;
    int keywordRegex = -1;
  };

  Grammar(Grammar&&) noexcept;
  ~Grammar();

  const std::vector<Mode>& modes() const { return modes_; }
  const CompiledRegex& regex(int index) const { return *regexes_[static_cast<std::size_t>(index)]; }
  std::size_t regexCount() const { return regexes_.size(); }
  /// Keyword lookup folds case (SQL).
  bool caseInsensitive() const { return caseInsensitive_; }
  /// The mode the first line starts in (0: the root).
  int startMode() const { return startMode_; }

 private:
  friend class GrammarBuilder;
  Grammar() = default;
  std::vector<Mode> modes_;
  std::vector<std::unique_ptr<CompiledRegex>> regexes_;
  bool caseInsensitive_ = false;
  int startMode_ = 0;
};

/// Writes a grammar mode by mode. Modes refer to each other by id, so a mode may contain
/// itself (nested comments) or an ancestor (expressions inside template strings).
class GrammarBuilder {
 public:
  explicit GrammarBuilder(bool caseInsensitive = false);

  /// Mode 0 is the root; its `begin` and `end` are ignored.
  ModeSpec& root() { return specs_[0]; }
  int add(ModeSpec spec);
  ModeSpec& mode(int id) { return specs_[static_cast<std::size_t>(id)]; }
  /// The first line of a document starts inside this mode (what only a document's start
  /// can open, such as front matter); it should end where that chance has passed.
  void setStartMode(int id) { startMode_ = id; }

  /// Compiles every expression; a faulty one is a broken invariant of the grammar's
  /// source and throws `StateError` naming it.
  Grammar build() const;

 private:
  std::vector<ModeSpec> specs_;
  bool caseInsensitive_;
  int startMode_ = 0;
};

/// An end template with its "\C" holes filled by `capture`, taken literally.
std::string instantiateEndTemplate(std::string_view pattern, std::string_view capture);

/// The words of a space-separated list, each with one scope.
std::unordered_map<std::string, HighlightScope> keywordsOf(
    std::initializer_list<std::pair<std::string_view, HighlightScope>> lists);

/// The grammar of a highlighting mode, built on first use.
const Grammar& grammarOf(HighlightGrammar grammar);

/// The grammar a code block's language name stands for: a language id ("dart",
/// "shell") or a file extension ("py", "ts", "yml"), in any letter case. None for an
/// unknown name and for Markdown itself, so code blocks never nest.
std::optional<HighlightGrammar> embeddedGrammarNamed(std::string_view name);

/// The grammar sources, one per language.
Grammar buildDartGrammar();
Grammar buildJavaScriptGrammar();
Grammar buildTypeScriptGrammar();
Grammar buildJsonGrammar();
Grammar buildXmlGrammar();
Grammar buildCssGrammar();
Grammar buildPythonGrammar();
Grammar buildBashGrammar();
Grammar buildDockerfileGrammar();
Grammar buildSqlGrammar();
Grammar buildYamlGrammar();
Grammar buildMarkdownGrammar();

}  // namespace tarvik
