#pragma once

#include "platform/base/enum_names.hpp"

#include <map>
#include <string>
#include <string_view>

namespace tarvik {

/// The grammars of the highlighter; HTML and XML share one.
enum class HighlightGrammar { dart, javascript, typescript, json, xml, css, python, bash, dockerfile, sql, yaml, markdown };

/// The highlighting of a document: its language id mapped to the grammar; empty for
/// plain text.
using HighlightModes = std::map<std::string, HighlightGrammar>;

/// The language id of a file name, also sent to the language server: "dart",
/// "javascript", "typescript", "json", "html", "xml", "css", "python", "shell",
/// "dockerfile", "sql", "yaml", "markdown" or "plaintext". Never fails.
std::string tarvikLanguageIdOf(std::string_view fileName);

/// The highlighting of a language id; empty for "plaintext" and unknown ids.
HighlightModes tarvikHighlightModesOf(std::string_view languageId);

inline HighlightModes tarvikHighlightModesForFile(std::string_view fileName) {
  return tarvikHighlightModesOf(tarvikLanguageIdOf(fileName));
}

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::HighlightGrammar> {
  static constexpr std::string_view type = "HighlightGrammar";
  static constexpr std::array<std::string_view, 12> values{"dart", "javascript", "typescript", "json",
                                                           "xml",  "css",        "python",     "bash",
                                                           "dockerfile", "sql",  "yaml",       "markdown"};
};
