#include "app/language/lsp_semantic_token_legend.hpp"

namespace tarvik {
namespace {

std::vector<std::string> textElements(const Json& legend, const char* member) {
  std::vector<std::string> out;
  const auto it = legend.find(member);
  if (it == legend.end() || !it->is_array()) return out;
  for (const auto& element : *it) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

}  // namespace

LspSemanticTokenLegend LspSemanticTokenLegend::fromJson(const Json& legend) {
  if (!legend.is_object()) return {};
  return {textElements(legend, "tokenTypes"), textElements(legend, "tokenModifiers")};
}

}  // namespace tarvik
