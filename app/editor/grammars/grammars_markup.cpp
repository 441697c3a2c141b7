// JSON, the XML grammar (also used for HTML) and CSS.
#include "app/editor/grammars/grammar_common.hpp"

namespace tarvik {

using namespace grammar_parts;

Grammar buildJsonGrammar() {
  GrammarBuilder g;
  const int escape = backslashEscape(g);
  // A member name is the string before a colon.
  const int key = g.add(token(R"("(?:[^"\\]|\\.)*"(?=\s*:))", S::attr));
  const int string = g.add(region("\"", "\"", S::string, {escape}));
  g.mode(string).endsAtLineEnd = true;
  const int number = g.add(token(R"(-?\b\d+(?:\.\d+)?(?:[eE][+-]?\d+)?\b)", S::number));
  const int punctuation = g.add(token(R"([{}\[\],:])", S::punctuation));
  const int lineComment = slashLineComment(g);
  const int blockComment = slashBlockComment(g, false);
  g.root().contains = {lineComment, blockComment, key, string, number, punctuation};
  g.root().keywords = keywordsOf({{"true false null", S::literal}});
  return g.build();
}

Grammar buildXmlGrammar() {
  GrammarBuilder g;
  const int comment = g.add(region("<!--", "-->", S::comment));
  const int cdata = g.add(region(R"(<!\[CDATA\[)", R"(\]\]>)", S::string));
  const int entity = g.add(token(R"(&(?:[A-Za-z][A-Za-z0-9]*|#\d+|#[xX][0-9A-Fa-f]+);)", S::symbol));
  const int doubleQuoted = g.add(region("\"", "\"", S::string, {entity}));
  const int singleQuoted = g.add(region("'", "'", S::string, {entity}));
  const int doctype = g.add(region(R"(<!(?i:doctype)\b)", ">", S::meta, {doubleQuoted, singleQuoted}));
  const int instruction = g.add(region(R"(<\?[A-Za-z_][\w:.-]*)", R"(\?>)", S::meta, {doubleQuoted, singleQuoted}));
  const int attribute = g.add(token(R"([A-Za-z_:@][\w:.@-]*)", S::attr));
  const int unquoted = g.add(token(R"((?<==)[^\s"'=<>`]+)", S::string));
  ModeSpec tag = region(R"(</?([A-Za-z_][\w:.-]*))", "/?>", S::tag, {doubleQuoted, singleQuoted, unquoted, attribute});
  tag.beginCaptures = {{1, S::name}};
  const int tagId = g.add(tag);
  // The content of a page's script and style elements is code of its own. Their opening
  // tag is taken whole on its line; the element ends at its closing tag.
  const auto embedded = [&](const char* name, EmbeddedModes modes) {
    ModeSpec element;
    element.begin = std::string(R"(<((?i:)") + name + R"())(?=[\s>])[^>]*>)";
    element.end = std::string(R"(</(?i:)") + name + R"()\s*>)";
    element.plain = true;
    element.beginScope = S::tag;
    element.endScope = S::tag;
    element.beginCaptures = {{1, S::name}};
    element.contains = std::move(modes.contains);
    element.keywords = std::move(modes.keywords);
    return g.add(std::move(element));
  };
  const int script = embedded("script", addScriptModes(g, false));
  const int style = embedded("style", addCssModes(g));
  g.root().contains = {comment, cdata, doctype, instruction, script, style, tagId, entity};
  return g.build();
}

EmbeddedModes addCssModes(GrammarBuilder& g) {
  const int escape = backslashEscape(g);
  const int comment = slashBlockComment(g, false);
  const int doubleQuoted = g.add(region("\"", "\"", S::string, {escape}));
  const int singleQuoted = g.add(region("'", "'", S::string, {escape}));
  g.mode(doubleQuoted).endsAtLineEnd = true;
  g.mode(singleQuoted).endsAtLineEnd = true;
  const int atRule = g.add(token(R"(@[A-Za-z-]+)", S::keyword));
  const int id = g.add(token(R"(#[A-Za-z_-][\w-]*)", S::selectorId));
  const int cls = g.add(token(R"(\.[A-Za-z_-][\w-]*)", S::selectorClass));
  const int attributeSelector = g.add(region(R"(\[)", R"(\])", S::selectorAttr, {doubleQuoted, singleQuoted}));
  const int pseudo = g.add(token(R"(::?[A-Za-z-]+)", S::selectorAttr));
  const int tagSelector = g.add(token(R"(\b[A-Za-z][\w-]*\b|\*)", S::selectorTag));
  const int property = g.add(token(R"(--[\w-]+(?=\s*:)|-?[A-Za-z][\w-]*(?=\s*:(?!:)))", S::attribute));
  const int color = g.add(token(R"(#[0-9A-Fa-f]{3,8}\b)", S::number));
  const int number = g.add(token(R"((?<![\w-])[+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?(?:%|[A-Za-z]+)?)", S::number));
  const int function = g.add(token(R"([A-Za-z-][\w-]*(?=\())", S::builtIn));
  const int important = g.add(token(R"(!\s*important\b)", S::meta));
  const int variable = g.add(token(R"(--[\w-]+)", S::variable));
  ModeSpec block = region(R"(\{)", R"(\})", std::nullopt);
  block.plain = true;
  const int blockId = g.add(block);
  g.mode(blockId).contains = {comment, doubleQuoted, singleQuoted, atRule, property, variable, color, number,
                              function,    important,    blockId, id,     cls,      attributeSelector, pseudo};
  return {{comment, doubleQuoted, singleQuoted, atRule, blockId, id, cls, attributeSelector, pseudo, number, function,
           tagSelector},
          {}};
}

Grammar buildCssGrammar() {
  GrammarBuilder g;
  g.root().contains = addCssModes(g).contains;
  return g.build();
}

}  // namespace tarvik
