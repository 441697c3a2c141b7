#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tarvik {

/// The scopes a grammar marks text with. Their names are the keys of the editor's
/// highlight theme, which colours each through its syntax role.
enum class HighlightScope : std::uint8_t {
  comment,
  quote,
  doctag,
  keyword,
  literal,
  string,
  metaString,
  constructorString,
  subst,
  symbol,
  number,
  regexp,
  operator_,
  punctuation,
  type,
  builtIn,
  tag,
  tagName,
  selectorTag,
  name,
  class_,
  classTitle,
  function,
  functionTitle,
  title,
  params,
  functionParams,
  variable,
  templateVariable,
  property,
  attr,
  attribute,
  selectorId,
  selectorClass,
  selectorAttr,
  tagAttr,
  meta,
  metaKeyword,
  moduleAccessModule,
};

inline constexpr std::array<std::string_view, 39> kHighlightScopeNames{
    "comment",     "quote",         "doctag",        "keyword",       "literal",        "string",
    "meta-string", "constructor-string", "subst",    "symbol",        "number",         "regexp",
    "operator",    "punctuation",   "type",          "built_in",      "tag",            "tag-name",
    "selector-tag", "name",         "class",         "class-title",   "function",       "function-title",
    "title",       "params",        "function-params", "variable",    "template-variable", "property",
    "attr",        "attribute",     "selector-id",   "selector-class", "selector-attr", "tag-attr",
    "meta",        "meta-keyword",  "module-access-module"};

/// The highlight theme's key for a scope ("meta-string", "built_in", ...).
constexpr std::string_view highlightScopeName(HighlightScope scope) {
  return kHighlightScopeNames[static_cast<std::size_t>(scope)];
}

/// One coloured run of a line: `start` and `length` in UTF-8 bytes of the line's text
/// (without its line feed). A line's spans are sorted, never overlap, and leave out text
/// drawn in the editor's plain foreground.
struct HighlightSpan {
  int start = 0;
  int length = 0;
  HighlightScope scope = HighlightScope::keyword;
  bool operator==(const HighlightSpan&) const = default;
};

}  // namespace tarvik
