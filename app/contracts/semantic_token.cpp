#include "app/contracts/semantic_token.hpp"

namespace tarvik {

std::string SemanticToken::toString() const {
  return "SemanticToken(" + std::to_string(line) + ":" + std::to_string(startCharacter) + " +" +
         std::to_string(length) + " #" + std::to_string(tokenType) + ")";
}

std::string_view SemanticTokenBatch::typeNameOf(const SemanticToken& token) const {
  if (token.tokenType < 0 || static_cast<std::size_t>(token.tokenType) >= tokenTypes.size()) return {};
  return tokenTypes[static_cast<std::size_t>(token.tokenType)];
}

std::vector<std::string> SemanticTokenBatch::modifierNamesOf(const SemanticToken& token) const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < tokenModifiers.size() && i < 64; ++i) {
    if ((token.modifiers >> i) & 1U) names.push_back(tokenModifiers[i]);
  }
  return names;
}

bool SemanticTokenBatch::hasModifier(const SemanticToken& token, std::string_view name) const {
  for (std::size_t i = 0; i < tokenModifiers.size() && i < 64; ++i) {
    if (tokenModifiers[i] == name) return ((token.modifiers >> i) & 1U) != 0;
  }
  return false;
}

}  // namespace tarvik
