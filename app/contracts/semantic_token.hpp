#pragma once

#include "platform/base/hash.hpp"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// One decoded semantic token: a position (line and UTF-16 character from 0), a length
/// greater than 0, and its type and modifiers numbered as the server's legend numbers
/// them. The names behind the numbers travel once per batch (`SemanticTokenBatch`), so a
/// token holds no text and a reply of hundreds of thousands of tokens decodes without an
/// allocation per token.
struct SemanticToken {
  int line = 0;
  int startCharacter = 0;
  int length = 0;
  /// Index into the batch's `tokenTypes`.
  int tokenType = 0;
  /// Bit i stands for the batch's `tokenModifiers[i]`.
  std::uint64_t modifiers = 0;

  bool operator==(const SemanticToken&) const = default;
  /// "SemanticToken(" line ":" startCharacter " +" length " #" tokenType ")".
  std::string toString() const;
};

inline std::ostream& operator<<(std::ostream& out, const SemanticToken& t) { return out << t.toString(); }

/// The tokens of one document at one version, in document order, with the names of the
/// legend they were decoded with.
struct SemanticTokenBatch {
  std::string uri{};
  int version = 0;
  /// Type names by index.
  std::vector<std::string> tokenTypes{};
  /// Modifier names by bit.
  std::vector<std::string> tokenModifiers{};
  std::vector<SemanticToken> tokens{};

  bool isEmpty() const { return tokens.empty(); }
  /// The token's type name; empty when its index is outside `tokenTypes`.
  std::string_view typeNameOf(const SemanticToken& token) const;
  /// The names of the token's modifier bits, in legend order.
  std::vector<std::string> modifierNamesOf(const SemanticToken& token) const;
  bool hasModifier(const SemanticToken& token, std::string_view name) const;

  bool operator==(const SemanticTokenBatch&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::SemanticToken> {
  std::size_t operator()(const tarvik::SemanticToken& t) const {
    return tarvik::platform::hashOf(t.line, t.startCharacter, t.length, t.tokenType, t.modifiers);
  }
};
template <>
struct std::hash<tarvik::SemanticTokenBatch> {
  std::size_t operator()(const tarvik::SemanticTokenBatch& b) const {
    return tarvik::platform::hashOf(b.uri, b.version, b.tokenTypes, b.tokenModifiers, b.tokens);
  }
};
