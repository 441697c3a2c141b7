#pragma once

#include "app/language/lsp_message.hpp"
#include "platform/base/hash.hpp"

#include <string>
#include <vector>

namespace tarvik {

/// The server's names for semantic token types (index = type number) and modifiers
/// (index = bit number).
struct LspSemanticTokenLegend {
  std::vector<std::string> tokenTypes{};
  std::vector<std::string> tokenModifiers{};

  /// Tokens can be decoded only with at least one type.
  bool isSupported() const { return !tokenTypes.empty(); }

  /// Reads "tokenTypes" and "tokenModifiers", keeping their text elements in order; any
  /// other shape gives empty lists. Never fails.
  static LspSemanticTokenLegend fromJson(const Json& legend);

  bool operator==(const LspSemanticTokenLegend&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::LspSemanticTokenLegend> {
  std::size_t operator()(const tarvik::LspSemanticTokenLegend& l) const {
    return tarvik::platform::hashOf(l.tokenTypes, l.tokenModifiers);
  }
};
