#include "app/customer/editor/customer_source_syntax.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace tarvik {

HighlightModes customerSourceSyntax(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  std::string extension(dot == std::string_view::npos ? path : path.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  static constexpr std::array<std::pair<std::string_view, HighlightGrammar>, 8> kByExtension{{
      {"dart", HighlightGrammar::dart},
      {"js", HighlightGrammar::javascript},
      {"mjs", HighlightGrammar::javascript},
      {"jsx", HighlightGrammar::javascript},
      {"html", HighlightGrammar::xml},
      {"xml", HighlightGrammar::xml},
      {"css", HighlightGrammar::css},
      {"json", HighlightGrammar::json},
  }};
  for (const auto& [name, grammar] : kByExtension) {
    if (extension == name) return {{extension, grammar}};
  }
  const std::size_t slash = path.rfind('/');
  return tarvikHighlightModesForFile(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace tarvik
