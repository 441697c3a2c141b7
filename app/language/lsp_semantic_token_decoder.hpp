#pragma once

#include "app/contracts/json.hpp"
#include "app/contracts/semantic_token.hpp"
#include "app/language/lsp_semantic_token_legend.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace tarvik {

/// Turns the relative token data of a full semantic-token reply (groups of five:
/// line delta, start delta, length, type, modifier bits) into positioned tokens. The
/// tokens keep the legend's numbers (type index, modifier bits); the batch carries the
/// legend's names once.
class LspSemanticTokenDecoder {
 public:
  /// Skips what it cannot use and never fails: a trailing incomplete group, groups with a
  /// negative line delta, start delta or length (the position does not move), and tokens
  /// of an unknown type or of length 0 (the position moves). Modifier bits beyond the
  /// legend's modifiers are dropped.
  static SemanticTokenBatch decode(std::span<const std::int64_t> data, const LspSemanticTokenLegend& legend,
                                   const std::string& uri, int version);

  /// The same over the reply's "data" member as it arrived: its integer elements in order,
  /// anything else skipped; a value that is not a list gives no tokens. Reads the JSON in
  /// place, without copying the integers out first.
  static SemanticTokenBatch decodeJson(const Json& data, const LspSemanticTokenLegend& legend, const std::string& uri,
                                       int version);
};

}  // namespace tarvik
