#include "app/editor/tarvik_syntax_role.hpp"

namespace tarvik {

std::optional<TarvikSyntaxRole> syntaxRoleOfLspName(std::string_view name) {
  for (std::size_t i = 0; i < kTarvikSyntaxLspNames.size(); ++i) {
    if (kTarvikSyntaxLspNames[i] == name) return static_cast<TarvikSyntaxRole>(i);
  }
  return std::nullopt;
}

}  // namespace tarvik
