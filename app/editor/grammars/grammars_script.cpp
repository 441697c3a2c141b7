// Dart, JavaScript and TypeScript: the C-like languages with interpolating strings.
#include "app/editor/grammars/grammar_common.hpp"

namespace tarvik {

using namespace grammar_parts;

namespace {

const char* const kDartKeywords =
    "abstract as assert async await base break case catch class const continue covariant default deferred do "
    "dynamic else enum export extends extension external factory final finally for Function get hide if implements "
    "import in interface is late library mixin new on operator part required rethrow return sealed set show static "
    "super switch sync this throw try typedef var void when while with yield";
const char* const kDartBuiltIns =
    "int double num String bool List Map Set Iterable Future FutureOr Stream Object Never Null Duration DateTime "
    "Symbol Type Record Runes Uri print identical";

const char* const kScriptKeywords =
    "as async await break case catch class const continue debugger default delete do else export extends finally "
    "for from function get if import in instanceof let new of return set static super switch this throw try typeof "
    "var void while with yield";
const char* const kScriptBuiltIns =
    "Array Boolean Date Error JSON Math Number Object Promise Proxy Reflect RegExp String Symbol Map Set WeakMap "
    "WeakSet BigInt console window document globalThis require module exports process parseInt parseFloat isNaN";
const char* const kTypeScriptKeywords =
    "abstract declare enum implements interface keyof namespace private protected public readonly type infer "
    "satisfies is asserts override accessor module unique";
const char* const kTypeScriptTypes = "any boolean never number object string symbol unknown bigint undefined";

}  // namespace

Grammar buildDartGrammar() {
  GrammarBuilder g;
  const auto words = keywordsOf({{kDartKeywords, S::keyword}, {"true false null", S::literal},
                                 {kDartBuiltIns, S::builtIn}});
  const int escape = backslashEscape(g);
  const int doc = g.add(toLineEnd("///", S::comment));
  const int lineComment = slashLineComment(g);
  const int blockComment = slashBlockComment(g, true);
  const int simpleSubst = g.add(token(R"(\$[A-Za-z_][A-Za-z0-9_]*)", S::subst));
  const int bracesId = plainBraces(g, words);
  const int substId = interpolation(g, R"(\$\{)", R"(\})", words);
  std::vector<int> strings;
  for (const bool raw : {true, false}) {
    for (const char* quote : {"'''", "\"\"\"", "'", "\""}) {
      const std::string q = quote;
      auto spec = raw ? region(R"(\br)" + q, q, S::string) : region(q, q, S::string, {escape, simpleSubst, substId});
      // A one-quote string cannot cross a line: an unclosed one ends with its line.
      spec.endsAtLineEnd = q.size() == 1;
      strings.push_back(g.add(spec));
    }
  }
  const int annotation = g.add(token(R"(@[A-Za-z_$][A-Za-z0-9_$]*(?:\.[A-Za-z_$][A-Za-z0-9_$]*)*)", S::meta));
  ModeSpec declaration;
  declaration.begin = R"(\b(class|mixin|enum|extension|typedef)\s+([A-Za-z_$][A-Za-z0-9_$]*))";
  declaration.beginCaptures = {{1, S::keyword}, {2, S::classTitle}};
  const int declarationId = g.add(declaration);
  const int typeName = g.add(token(R"(\b_?[A-Z][A-Za-z0-9_$]*\b)", S::type));
  const int number = cNumber(g);
  std::vector<int> expression{doc, lineComment, blockComment};
  expression.insert(expression.end(), strings.begin(), strings.end());
  expression.insert(expression.end(), {annotation, declarationId, number, bracesId});
  g.mode(bracesId).contains = expression;
  g.mode(bracesId).contains.push_back(typeName);
  g.mode(substId).contains = g.mode(bracesId).contains;
  g.root().contains = g.mode(bracesId).contains;
  g.root().keywords = words;
  return g.build();
}

EmbeddedModes addScriptModes(GrammarBuilder& g, bool typescript) {
  auto words = keywordsOf({{kScriptKeywords, S::keyword},
                           {"true false null undefined NaN Infinity", S::literal},
                           {kScriptBuiltIns, S::builtIn}});
  if (typescript) {
    for (auto& [word, scope] : keywordsOf({{kTypeScriptKeywords, S::keyword}, {kTypeScriptTypes, S::builtIn}})) {
      words[word] = scope;
    }
  }
  const int escape = backslashEscape(g);
  const int lineComment = slashLineComment(g);
  const int blockComment = slashBlockComment(g, false);
  const int single = g.add(region("'", "'", S::string, {escape}));
  const int dbl = g.add(region("\"", "\"", S::string, {escape}));
  g.mode(single).endsAtLineEnd = true;
  g.mode(dbl).endsAtLineEnd = true;
  const int bracesId = plainBraces(g, words);
  const int substId = interpolation(g, R"(\$\{)", R"(\})", words);
  const int templateString = g.add(region("`", "`", S::string, {escape, substId}));
  // A slash starts a regular expression only where a value may begin: after an operator,
  // an opening bracket, a comma or "return", or at the start of the line.
  const int regex = g.add(token(
      R"((?<=^|[=(,:!&|?{};\[+\-*%<>~^]|[=(,:!&|?{};\[] |return |typeof )/(?![/*])(?:\\.|\[(?:\\.|[^\]\\])*\]|[^/\\\[])+/[dgimsuyv]*)",
      S::regexp));
  ModeSpec function;
  function.begin = R"(\b(function)\b(?:\s*\*)?(?:\s+([A-Za-z_$][A-Za-z0-9_$]*))?)";
  function.beginCaptures = {{1, S::keyword}, {2, S::functionTitle}};
  const int functionId = g.add(function);
  ModeSpec declaration;
  declaration.begin = typescript ? R"(\b(class|interface|enum|type|namespace)\s+([A-Za-z_$][A-Za-z0-9_$]*))"
                                 : R"(\b(class)\s+([A-Za-z_$][A-Za-z0-9_$]*))";
  declaration.beginCaptures = {{1, S::keyword}, {2, S::classTitle}};
  const int declarationId = g.add(declaration);
  const int number = cNumber(g);
  std::vector<int> expression{lineComment, blockComment, templateString, single, dbl, regex,
                              functionId,  declarationId, number,       bracesId};
  if (typescript) expression.push_back(g.add(token(R"(@[A-Za-z_$][A-Za-z0-9_$]*)", S::meta)));
  g.mode(bracesId).contains = expression;
  g.mode(substId).contains = expression;
  return {std::move(expression), std::move(words)};
}

namespace {

Grammar buildScriptGrammar(bool typescript) {
  GrammarBuilder g;
  auto modes = addScriptModes(g, typescript);
  g.root().contains = std::move(modes.contains);
  g.root().keywords = std::move(modes.keywords);
  return g.build();
}

}  // namespace

Grammar buildJavaScriptGrammar() { return buildScriptGrammar(false); }
Grammar buildTypeScriptGrammar() { return buildScriptGrammar(true); }

}  // namespace tarvik
