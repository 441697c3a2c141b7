#include "app/editor/tarvik_language_id.hpp"

#include <cctype>
#include <unordered_map>

namespace tarvik {

std::string tarvikLanguageIdOf(std::string_view fileName) {
  std::string lower(fileName);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "dockerfile") return "dockerfile";
  const auto dot = lower.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == lower.size()) return "plaintext";
  static const std::unordered_map<std::string, std::string> byExtension{
      {"dart", "dart"},   {"js", "javascript"},  {"jsx", "javascript"}, {"mjs", "javascript"}, {"cjs", "javascript"},
      {"ts", "typescript"}, {"tsx", "typescript"}, {"json", "json"},     {"arb", "json"},       {"html", "html"},
      {"htm", "html"},    {"xml", "xml"},        {"plist", "xml"},      {"xcscheme", "xml"},   {"css", "css"},
      {"py", "python"},   {"sh", "shell"},       {"bash", "shell"},     {"zsh", "shell"},      {"sql", "sql"},
      {"yaml", "yaml"},   {"yml", "yaml"},       {"md", "markdown"},
  };
  const auto it = byExtension.find(lower.substr(dot + 1));
  return it == byExtension.end() ? "plaintext" : it->second;
}

HighlightModes tarvikHighlightModesOf(std::string_view languageId) {
  static const std::unordered_map<std::string_view, HighlightGrammar> grammars{
      {"dart", HighlightGrammar::dart},       {"javascript", HighlightGrammar::javascript},
      {"typescript", HighlightGrammar::typescript}, {"json", HighlightGrammar::json},
      {"html", HighlightGrammar::xml},        {"xml", HighlightGrammar::xml},
      {"css", HighlightGrammar::css},         {"python", HighlightGrammar::python},
      {"shell", HighlightGrammar::bash},      {"dockerfile", HighlightGrammar::dockerfile},
      {"sql", HighlightGrammar::sql},         {"yaml", HighlightGrammar::yaml},
      {"markdown", HighlightGrammar::markdown},
  };
  const auto it = grammars.find(languageId);
  if (it == grammars.end()) return {};
  return {{std::string(languageId), it->second}};
}

}  // namespace tarvik
