#pragma once

#include "app/contracts/semantic_token.hpp"
#include "app/language/lsp_semantic_token_legend.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace tarvik {

/// Turns the relative token data of a full semantic-token reply (groups of five:
/// line delta, start delta, length, type, modifier bits) into positioned tokens.
class LspSemanticTokenDecoder {
 public:
  /// Skips what it cannot use and never fails: a trailing incomplete group, groups with a
  /// negative line delta, start delta or length (the position does not move), and tokens
  /// of an unknown type or of length 0 (the position moves).
  static SemanticTokenBatch decode(std::span<const std::int64_t> data, const LspSemanticTokenLegend& legend,
                                   const std::string& uri, int version);
};

}  // namespace tarvik
