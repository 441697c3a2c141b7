// SQL, YAML and Markdown.
#include "app/editor/grammars/grammar_common.hpp"

namespace tarvik {

using namespace grammar_parts;

Grammar buildSqlGrammar() {
  GrammarBuilder g(true);
  const int lineComment = g.add(toLineEnd("--", S::comment));
  const int blockComment = slashBlockComment(g, false);
  // A quote inside a string is written twice.
  const int doubledQuote = g.add(unscoped("''"));
  const int string = g.add(region("'", "'", S::string, {doubledQuote}));
  const int quotedName = g.add(region("\"", "\"", std::nullopt, {g.add(unscoped("\"\""))}));
  g.mode(quotedName).plain = true;
  const int backquotedName = g.add(region("`", "`", std::nullopt));
  g.mode(backquotedName).plain = true;
  const int number = g.add(token(R"(\b\d+(?:\.\d+)?(?:e[+-]?\d+)?\b)", S::number));
  const int parameter = g.add(token(R"([:@$]\w+|\?)", S::variable));
  g.root().contains = {lineComment, blockComment, string, quotedName, backquotedName, number, parameter};
  g.root().keywords = keywordsOf(
      {{"select from where and or not in is like between exists as on join inner left right full outer cross natural "
        "using group by order having limit offset union all distinct insert into values update set delete create "
        "alter drop table view index unique primary key foreign references constraint default check if replace "
        "temporary temp trigger begin commit rollback transaction case when then else end with recursive returning "
        "asc desc nulls first last collate cascade restrict database schema grant revoke explain analyze vacuum "
        "pragma conflict do nothing autoincrement without rowid column add rename to over partition window "
        "fetch next rows only",
        S::keyword},
       {"true false null unknown current_date current_time current_timestamp", S::literal},
       {"int integer smallint bigint tinyint decimal numeric real float double precision char varchar nvarchar "
        "text blob boolean bool date time timestamp interval json jsonb uuid serial bytea count sum avg min max "
        "coalesce nullif cast substr substring length lower upper trim round abs now ifnull iif",
        S::builtIn}});
  return g.build();
}

Grammar buildYamlGrammar() {
  GrammarBuilder g;
  const int comment = g.add(toLineEnd(R"((?<=^|[ \t])#)", S::comment));
  const int marker = g.add(token(R"(^(?:---|\.\.\.)(?=[ \t]|$))", S::meta));
  const int escape = backslashEscape(g);
  const int doubleQuoted = g.add(region("\"", "\"", S::string, {escape}));
  const int singleQuoted = g.add(region("'", "'", S::string, {g.add(unscoped("''"))}));
  // A block scalar runs until a line that is not blank and not indented deeper than the
  // line of its key.
  ModeSpec block;
  block.begin =
      R"(^([ \t]*)(?:-[ \t]+)*(?:([^\s#'"\-][^#]*?|"(?:[^"\\]|\\.)*"|'[^']*')[ \t]*:[ \t]+)?([|>][-+0-9]*)[ \t]*(?:#.*)?$)";
  block.end = R"(^(?![ \t]*$)(?!\C[ \t]))";
  block.endFromCapture = true;
  block.scope = S::string;
  block.beginCaptures = {{2, S::attr}, {3, S::meta}};
  block.plainBegin = true;
  const int blockId = g.add(block);
  ModeSpec key;
  key.begin = R"(^[ \t]*(?:-[ \t]+)*([^\s#'"\-{}\[\],&*!|>][^#]*?|"(?:[^"\\]|\\.)*"|'[^']*')[ \t]*:(?=[ \t]|$))";
  key.beginCaptures = {{1, S::attr}};
  const int keyId = g.add(key);
  const int anchor = g.add(token(R"([&*][\w-]+)", S::type));
  const int tag = g.add(token(R"(!!?[\w/.-]*)", S::type));
  const int number = g.add(token(R"((?<![\w.-])[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?(?![\w.-]))", S::number));
  const int bullet = g.add(token(R"(^[ \t]*\K-(?=[ \t]|$))", S::punctuation));
  g.root().contains = {comment, marker, blockId, keyId, doubleQuoted, singleQuoted, anchor, tag, bullet, number};
  g.root().keywords = keywordsOf({{"true false null yes no on off True False Null TRUE FALSE NULL ~", S::literal}});
  g.root().keywordPattern = R"((?<![\w.-])[\w~]+(?![\w.-]))";
  return g.build();
}

Grammar buildMarkdownGrammar() {
  GrammarBuilder g;
  const int comment = g.add(region("<!--", "-->", S::comment));
  // Fenced code lasts until a fence of the same character at least as long. The first
  // word after the opening fence names the language its lines are coloured in.
  ModeSpec fence;
  fence.begin = R"(^[ \t]{0,3}(`{3,}|~{3,})[ \t]*([^\s`{]*).*$)";
  fence.end = R"(^[ \t]{0,3}\C[`~]*[ \t]*$)";
  fence.endFromCapture = true;
  fence.embedCapture = 2;
  fence.scope = S::string;
  const int fenceId = g.add(fence);
  const int heading = g.add(toLineEnd(R"(^[ \t]{0,3}\K#{1,6}(?=[ \t]|$))", S::title));
  const int quote = g.add(toLineEnd(R"(^[ \t]{0,3}\K>)", S::quote));
  const int rule = g.add(token(R"(^[ \t]{0,3}(?:(?:\*[ \t]*){3,}|(?:-[ \t]*){3,}|(?:_[ \t]*){3,})$)", S::meta));
  const int bullet = g.add(token(R"(^[ \t]*\K(?:[-*+]|\d+[.)])(?=[ \t]))", S::keyword));
  const int code = g.add(token(R"((`+)(?:(?!\1).)+\1)", S::string));
  ModeSpec link;
  link.begin = R"(!?\[((?:[^\]\\]|\\.)*)\]\(([^)\s]*)(?:\s+"[^"]*")?\))";
  link.beginCaptures = {{1, S::string}, {2, S::symbol}};
  const int linkId = g.add(link);
  const int tag = g.add(token(R"(</?[A-Za-z][\w-]*(?:\s[^<>]*)?/?>)", S::tag));
  const int escape = g.add(unscoped(R"(\\[\\`*_{}\[\]()#+\-.!<>])"));
  const std::vector<int> inline_{escape, code, linkId, tag, comment};
  g.mode(heading).contains = inline_;
  g.mode(quote).contains = inline_;
  g.root().contains = {fenceId, heading, quote, rule, bullet, escape, code, linkId, tag, comment};

  // Front matter: YAML between "---" lines, only at the very top of the document. The
  // first line starts in a mode that gives way at once unless that line opens it.
  const int yamlComment = g.add(toLineEnd(R"((?<=^|[ \t])#)", S::comment));
  ModeSpec yamlKey;
  yamlKey.begin = R"(^[ \t]*(?:-[ \t]+)*([^\s#'"\-][^#:]*?)[ \t]*:(?=[ \t]|$))";
  yamlKey.beginCaptures = {{1, S::attr}};
  const int yamlKeyId = g.add(yamlKey);
  const int yamlString = g.add(region("\"", "\"", S::string, {backslashEscape(g)}));
  ModeSpec front = region(R"(^---[ \t]*$)", R"(^(?:---|\.\.\.)[ \t]*$)", std::nullopt,
                          {yamlComment, yamlKeyId, yamlString});
  front.beginScope = S::meta;
  front.endScope = S::meta;
  const int frontId = g.add(front);
  ModeSpec start = region("(?!)", R"((?!---[ \t]*$))", std::nullopt, {frontId});
  const int startId = g.add(start);
  g.setStartMode(startId);
  return g.build();
}

}  // namespace tarvik
