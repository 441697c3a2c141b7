#include "app/language/tarvik_semantic_token_sink.hpp"

namespace tarvik {

void TarvikSemanticTokenSink::acceptTokens(const SemanticTokenBatch& batch) {
  if (const auto recorded = versions_.find(batch.uri); recorded != versions_.end() && batch.version < recorded->second) {
    return;
  }
  versions_[batch.uri] = batch.version;
  std::vector<TarvikRoleToken> translated;
  translated.reserve(batch.tokens.size());
  for (const auto& token : batch.tokens) {
    const auto role = syntaxRoleOfLspName(token.tokenType);
    if (!role) continue;
    translated.push_back(TarvikRoleToken{token.line, token.startCharacter, token.length, *role,
                                         token.modifiers.contains("deprecated")});
  }
  tokens_[batch.uri] = std::move(translated);
  notifyListeners();
}

void TarvikSemanticTokenSink::clearTokens(const std::string& uri) {
  const bool hadTokens = tokens_.erase(uri) > 0;
  const bool hadVersion = versions_.erase(uri) > 0;
  if (hadTokens || hadVersion) notifyListeners();
}

std::vector<TarvikRoleToken> TarvikSemanticTokenSink::tokensOf(const std::string& uri) const {
  const auto it = tokens_.find(uri);
  return it == tokens_.end() ? std::vector<TarvikRoleToken>{} : it->second;
}

}  // namespace tarvik
