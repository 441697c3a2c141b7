#pragma once

#include "app/contracts/language_service_ports.hpp"
#include "app/editor/tarvik_syntax_role.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/base/hash.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvik {

/// A semantic token as the editor colours it: a position and length (lines and UTF-16
/// columns from 0), the syntax role of its type, and its modifiers. The role alone decides
/// the colour; `modifiers` keeps every modifier the server named, as bits of the names
/// `TarvikSemanticTokenSink::modifierNamesOf` gives for the token's document.
struct TarvikRoleToken {
  int line = 0;
  int column = 0;
  int length = 0;
  TarvikSyntaxRole role = TarvikSyntaxRole::variable;
  bool deprecated = false;
  std::uint64_t modifiers = 0;

  bool operator==(const TarvikRoleToken&) const = default;
};

/// The application's store of semantic tokens per document, translated into syntax roles.
/// A batch older than the document's last accepted one is ignored. Listeners hear every
/// change at once.
class TarvikSemanticTokenSink final : public SemanticTokenSink, public engine::ChangeNotifier {
 public:
  /// Replaces the document's tokens unless the batch's version is below the recorded one;
  /// tokens of a type that is not one of the syntax roles are dropped. Always notifies
  /// when accepted.
  void acceptTokens(SemanticTokenBatch batch) override;
  /// Forgets the document's tokens and version.
  void clearTokens(const std::string& uri) override;

  /// The document's tokens with their roles. Built at each call from the stored batch,
  /// so that accepting a batch of a large document stays a copy of plain numbers.
  std::vector<TarvikRoleToken> tokensOf(const std::string& uri) const;
  /// The names of the modifier bits of the document's tokens (bit i is name i).
  std::vector<std::string> modifierNamesOf(const std::string& uri) const;

 private:
  struct Document {
    int version = 0;
    std::vector<SemanticToken> tokens;
    /// The role of each type index of the batch's legend, or none.
    std::vector<std::uint8_t> roles;
    std::uint64_t deprecatedBits = 0;
    std::vector<std::string> modifierNames;
  };
  std::unordered_map<std::string, Document> documents_;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::TarvikRoleToken> {
  std::size_t operator()(const tarvik::TarvikRoleToken& t) const {
    return tarvik::platform::hashOf(t.line, t.column, t.length, t.role, t.deprecated, t.modifiers);
  }
};
