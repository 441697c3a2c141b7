#pragma once

#include "app/contracts/language_service_ports.hpp"
#include "app/language/tarvik_syntax_role.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/base/hash.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace tarvik {

/// A semantic token as the editor colours it: a position and length (lines and UTF-16
/// columns from 0) and the syntax role of its type.
struct TarvikRoleToken {
  int line = 0;
  int column = 0;
  int length = 0;
  TarvikSyntaxRole role = TarvikSyntaxRole::variable;
  bool deprecated = false;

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
  void acceptTokens(const SemanticTokenBatch& batch) override;
  /// Forgets the document's tokens and version.
  void clearTokens(const std::string& uri) override;

  std::vector<TarvikRoleToken> tokensOf(const std::string& uri) const;

 private:
  std::unordered_map<std::string, std::vector<TarvikRoleToken>> tokens_;
  std::unordered_map<std::string, int> versions_;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::TarvikRoleToken> {
  std::size_t operator()(const tarvik::TarvikRoleToken& t) const {
    return tarvik::platform::hashOf(t.line, t.column, t.length, t.role, t.deprecated);
  }
};
