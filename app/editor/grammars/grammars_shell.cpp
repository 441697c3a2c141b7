// Python, Bash and Dockerfile: the languages with "#" comments.
#include "app/editor/grammars/grammar_common.hpp"

namespace tarvik {

using namespace grammar_parts;

Grammar buildPythonGrammar() {
  GrammarBuilder g;
  const auto words = keywordsOf(
      {{"and as assert async await break class continue def del elif else except finally for from global if import "
        "in is lambda nonlocal not or pass raise return try while with yield match case type",
        S::keyword},
       {"True False None Ellipsis NotImplemented", S::literal},
       {"abs all any bool bytes callable chr dict dir divmod enumerate filter float format frozenset getattr "
        "hasattr hash hex id input int isinstance issubclass iter len list map max min next object open ord pow "
        "print property range repr reversed round set setattr slice sorted staticmethod str sum super tuple zip "
        "self cls __name__ __init__",
        S::builtIn}});
  const int escape = backslashEscape(g);
  const int comment = g.add(toLineEnd("#", S::comment));
  const int doubledBrace = g.add(unscoped(R"(\{\{|\}\})"));
  const int substId = interpolation(g, R"(\{)", R"(\})", words);
  // Prefix letters in any case and order: raw strings keep their backslashes, f-strings
  // interpolate.
  struct Prefix {
    const char* pattern;
    bool raw;
    bool formatted;
  };
  std::vector<int> strings;
  for (const Prefix prefix : {Prefix{"(?i:rf|fr)", true, true}, Prefix{"(?i:f)", false, true},
                              Prefix{"(?i:rb|br|r)", true, false}, Prefix{"(?i:b|u)", false, false},
                              Prefix{"", false, false}}) {
    for (const char* quote : {"'''", "\"\"\"", "'", "\""}) {
      const std::string q = quote;
      std::vector<int> contains;
      if (!prefix.raw) contains.push_back(escape);
      if (prefix.formatted) contains.insert(contains.end(), {doubledBrace, substId});
      const std::string begin = *prefix.pattern == 0 ? q : std::string(R"(\b)") + prefix.pattern + q;
      auto spec = region(begin, q, S::string, contains);
      spec.endsAtLineEnd = q.size() == 1;
      strings.push_back(g.add(spec));
    }
  }
  const int decorator = g.add(token(R"(^[ \t]*\K@[A-Za-z_][\w.]*)", S::meta));
  ModeSpec def;
  def.begin = R"(\b(def)\s+([A-Za-z_]\w*))";
  def.beginCaptures = {{1, S::keyword}, {2, S::functionTitle}};
  ModeSpec cls;
  cls.begin = R"(\b(class)\s+([A-Za-z_]\w*))";
  cls.beginCaptures = {{1, S::keyword}, {2, S::classTitle}};
  const int number = g.add(token(
      R"(\b(?:0[xX][0-9A-Fa-f_]+|0[bB][01_]+|0[oO][0-7_]+|(?:\d[\d_]*\.?[\d_]*|\.\d[\d_]*)(?:[eE][+-]?\d+)?[jJ]?)\b)",
      S::number));
  std::vector<int> expression{comment};
  expression.insert(expression.end(), strings.begin(), strings.end());
  expression.insert(expression.end(), {decorator, g.add(def), g.add(cls), number});
  g.mode(substId).contains = expression;
  g.root().contains = expression;
  g.root().keywords = words;
  return g.build();
}

Grammar buildBashGrammar() {
  GrammarBuilder g;
  const auto words = keywordsOf(
      {{"if then else elif fi for while until in do done case esac function select return break continue local "
        "export readonly declare typeset unset shift source exit time coproc",
        S::keyword},
       {"true false", S::literal},
       {"echo printf read cd pwd pushd popd test eval exec set trap wait kill let alias unalias getopts command "
        "builtin type hash umask ulimit mapfile",
        S::builtIn}});
  const int shebang = g.add(token(R"(^#!.*)", S::meta));
  const int comment = g.add(toLineEnd(R"((?<=^|[\s;|&(])#)", S::comment));
  const int escape = g.add(unscoped(R"(\\.)"));
  const int variable = g.add(token(R"(\$(?:[A-Za-z_]\w*|[0-9@#?$!*-]))", S::variable));
  ModeSpec braced = region(R"(\$\{)", R"(\})", S::variable);
  const int bracedId = g.add(braced);
  const int commandId = interpolation(g, R"(\$\(\(?)", R"(\)\)?)", words);
  const int backtick = g.add(region("`", "`", S::subst, {escape, variable, bracedId}));
  const int doubleQuoted = g.add(region("\"", "\"", S::string, {escape, variable, bracedId, commandId, backtick}));
  const int singleQuoted = g.add(region("'", "'", S::string));
  const int ansiC = g.add(region(R"(\$')", "'", S::string, {escape}));
  // The body runs from the next line to a line holding only the word (after tabs for
  // "<<-"); the rest of the opening line is left plain.
  ModeSpec heredoc;
  heredoc.begin = R"re((?<!<)<<-?(?!<)[ \t]*(?|'([A-Za-z_][\w-]*)'|"([A-Za-z_][\w-]*)"|([A-Za-z_][\w-]*))(.*)$)re";
  heredoc.end = R"(^\t*\C$)";
  heredoc.endFromCapture = true;
  heredoc.scope = S::string;
  heredoc.beginCaptures = {{2, std::nullopt}};
  const int heredocId = g.add(heredoc);
  const int number = g.add(token(R"(\b\d+\b)", S::number));
  const std::vector<int> code{shebang,  comment, heredocId, ansiC, doubleQuoted, singleQuoted, backtick,
                              bracedId, commandId, variable, escape, number};
  g.mode(commandId).contains = code;
  g.root().contains = code;
  g.root().keywords = words;
  g.root().keywordPattern = R"([A-Za-z_][\w-]*)";
  return g.build();
}

Grammar buildDockerfileGrammar() {
  GrammarBuilder g(true);
  const int comment = g.add(toLineEnd(R"(^[ \t]*\K#)", S::comment));
  const int escape = backslashEscape(g);
  const int variable = g.add(token(R"(\$(?:\{[^}]*\}|[A-Za-z_]\w*))", S::variable));
  const int doubleQuoted = g.add(region("\"", "\"", S::string, {escape, variable}));
  const int singleQuoted = g.add(region("'", "'", S::string));
  g.mode(doubleQuoted).endsAtLineEnd = true;
  g.mode(singleQuoted).endsAtLineEnd = true;
  const int instruction = g.add(token(
      R"(^[ \t]*\K(?:from|run|cmd|label|maintainer|expose|env|add|copy|entrypoint|volume|user|workdir|arg|onbuild|stopsignal|healthcheck|shell)\b)",
      S::keyword));
  const int flag = g.add(token(R"((?<=\s)--[A-Za-z-]+(?:=\S*)?)", S::attr));
  const int number = g.add(token(R"(\b\d+(?:\.\d+)*\b)", S::number));
  g.root().contains = {comment, instruction, doubleQuoted, singleQuoted, variable, flag, number};
  g.root().keywords = keywordsOf({{"as", S::keyword}});
  return g.build();
}

}  // namespace tarvik
