#include "app/editor/tarvik_semantic_token_sink.hpp"

namespace tarvik {
namespace {

constexpr std::uint8_t kNoRole = 0xFF;

/// The role of every type index of the batch's legend, looked up once per batch so that
/// translating a token is a table read.
std::vector<std::uint8_t> roleTable(const std::vector<std::string>& typeNames) {
  std::vector<std::uint8_t> table(typeNames.size(), kNoRole);
  for (std::size_t i = 0; i < typeNames.size(); ++i) {
    if (const auto role = syntaxRoleOfLspName(typeNames[i])) table[i] = static_cast<std::uint8_t>(*role);
  }
  return table;
}

std::uint64_t bitsNamed(const std::vector<std::string>& modifierNames, std::string_view name) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < modifierNames.size() && i < 64; ++i) {
    if (modifierNames[i] == name) bits |= std::uint64_t{1} << i;
  }
  return bits;
}

}  // namespace

void TarvikSemanticTokenSink::acceptTokens(SemanticTokenBatch batch) {
  if (const auto it = documents_.find(batch.uri); it != documents_.end() && batch.version < it->second.version) {
    return;
  }
  // A large document has hundreds of thousands of tokens and this runs on the event loop:
  // they move in as the plain numbers they arrived as, and only the legend's names are
  // looked at here.
  auto& document = documents_[batch.uri];
  document.version = batch.version;
  document.tokens = std::move(batch.tokens);
  document.roles = roleTable(batch.tokenTypes);
  document.deprecatedBits = bitsNamed(batch.tokenModifiers, "deprecated");
  document.modifierNames = std::move(batch.tokenModifiers);
  notifyListeners();
}

void TarvikSemanticTokenSink::clearTokens(const std::string& uri) {
  if (documents_.erase(uri) > 0) notifyListeners();
}

std::vector<TarvikRoleToken> TarvikSemanticTokenSink::tokensOf(const std::string& uri) const {
  std::vector<TarvikRoleToken> out;
  const auto it = documents_.find(uri);
  if (it == documents_.end()) return out;
  const Document& document = it->second;
  out.reserve(document.tokens.size());
  for (const SemanticToken& token : document.tokens) {
    const auto type = static_cast<std::size_t>(token.tokenType);
    if (token.tokenType < 0 || type >= document.roles.size() || document.roles[type] == kNoRole) continue;
    out.push_back(TarvikRoleToken{token.line, token.startCharacter, token.length,
                                  static_cast<TarvikSyntaxRole>(document.roles[type]),
                                  (token.modifiers & document.deprecatedBits) != 0, token.modifiers});
  }
  return out;
}

std::vector<std::string> TarvikSemanticTokenSink::modifierNamesOf(const std::string& uri) const {
  const auto it = documents_.find(uri);
  return it == documents_.end() ? std::vector<std::string>{} : it->second.modifierNames;
}

}  // namespace tarvik
