#pragma once

#include "platform/base/hash.hpp"

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace tarvik {

/// One decoded semantic token: a position (line and UTF-16 character from 0), a length
/// greater than 0, and the type and modifier names from the server's legend.
struct SemanticToken {
  int line = 0;
  int startCharacter = 0;
  int length = 0;
  std::string tokenType{};
  std::set<std::string> modifiers{};

  bool operator==(const SemanticToken&) const = default;
  /// "SemanticToken(" line ":" startCharacter " +" length " " tokenType ")".
  std::string toString() const;
};

inline std::ostream& operator<<(std::ostream& out, const SemanticToken& t) { return out << t.toString(); }

/// The tokens of one document at one version, in document order.
struct SemanticTokenBatch {
  std::string uri{};
  int version = 0;
  std::vector<SemanticToken> tokens{};

  bool isEmpty() const { return tokens.empty(); }
  bool operator==(const SemanticTokenBatch&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::SemanticToken> {
  std::size_t operator()(const tarvik::SemanticToken& t) const {
    std::size_t modifiers = 0;
    for (const auto& m : t.modifiers) modifiers += std::hash<std::string>{}(m);
    return tarvik::platform::hashOf(t.line, t.startCharacter, t.length, t.tokenType, modifiers);
  }
};
template <>
struct std::hash<tarvik::SemanticTokenBatch> {
  std::size_t operator()(const tarvik::SemanticTokenBatch& b) const {
    return tarvik::platform::hashOf(b.uri, b.version, b.tokens);
  }
};
