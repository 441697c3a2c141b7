#pragma once

#include "app/editor/grammars/highlight_grammar.hpp"

namespace tarvik::grammar_parts {

using S = HighlightScope;

inline ModeSpec token(std::string begin, HighlightScope scope) {
  ModeSpec spec;
  spec.begin = std::move(begin);
  spec.scope = scope;
  return spec;
}

/// A token drawn in the scope around it: it only keeps its text from other rules.
inline ModeSpec unscoped(std::string begin) {
  ModeSpec spec;
  spec.begin = std::move(begin);
  return spec;
}

inline ModeSpec region(std::string begin, std::string end, std::optional<HighlightScope> scope,
                       std::vector<int> contains = {}) {
  ModeSpec spec;
  spec.begin = std::move(begin);
  spec.end = std::move(end);
  spec.scope = scope;
  spec.contains = std::move(contains);
  return spec;
}

inline ModeSpec toLineEnd(std::string begin, HighlightScope scope, std::vector<int> contains = {}) {
  ModeSpec spec;
  spec.begin = std::move(begin);
  spec.scope = scope;
  spec.endsAtLineEnd = true;
  spec.contains = std::move(contains);
  return spec;
}

/// A backslash and the character it escapes: keeps an escaped quote inside its string.
inline int backslashEscape(GrammarBuilder& g) {
  ModeSpec spec;
  spec.begin = R"(\\(?:x[0-9A-Fa-f]{2}|u\{[0-9A-Fa-f]+\}|u[0-9A-Fa-f]{4}|.))";
  return g.add(spec);
}

/// Code inside a string, such as "${...}": the delimiters drawn as "subst", the code
/// plain with its keywords. The caller fills in what the code may contain.
inline int interpolation(GrammarBuilder& g, std::string begin, std::string end,
                         const std::unordered_map<std::string, HighlightScope>& words) {
  ModeSpec spec = region(std::move(begin), std::move(end), std::nullopt);
  spec.plain = true;
  spec.beginScope = HighlightScope::subst;
  spec.endScope = HighlightScope::subst;
  spec.keywords = words;
  return g.add(spec);
}

/// Braces inside code, so that a "}" closes the brace it belongs to and not an
/// interpolation around it.
inline int plainBraces(GrammarBuilder& g, const std::unordered_map<std::string, HighlightScope>& words) {
  ModeSpec spec = region(R"(\{)", R"(\})", std::nullopt);
  spec.plain = true;
  spec.keywords = words;
  return g.add(spec);
}

inline int slashLineComment(GrammarBuilder& g) { return g.add(toLineEnd("//", S::comment)); }

/// "/* ... */", containing itself when comments nest.
inline int slashBlockComment(GrammarBuilder& g, bool nested) {
  const int id = g.add(region(R"(/\*)", R"(\*/)", S::comment));
  if (nested) g.mode(id).contains.push_back(id);
  return id;
}

inline int cNumber(GrammarBuilder& g) {
  return g.add(token(
      R"(\b(?:0[xX][0-9A-Fa-f_]+|0[bB][01_]+|0[oO][0-7_]+|(?:\d[\d_]*\.?[\d_]*|\.\d[\d_]*)(?:[eE][+-]?\d+)?)n?\b)",
      S::number));
}

}  // namespace tarvik::grammar_parts

namespace tarvik {

/// The modes of one language added to another grammar's builder: what its top level
/// contains and the words it knows there.
struct EmbeddedModes {
  std::vector<int> contains;
  std::unordered_map<std::string, HighlightScope> keywords;
};

/// JavaScript (or TypeScript) code, for script files and a page's script elements.
EmbeddedModes addScriptModes(GrammarBuilder& g, bool typescript);
/// Style sheet rules, for style sheets and a page's style elements.
EmbeddedModes addCssModes(GrammarBuilder& g);

}  // namespace tarvik
