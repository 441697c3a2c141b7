#include "app/contracts/semantic_token.hpp"

namespace tarvik {

std::string SemanticToken::toString() const {
  return "SemanticToken(" + std::to_string(line) + ":" + std::to_string(startCharacter) + " +" +
         std::to_string(length) + " " + tokenType + ")";
}

}  // namespace tarvik
