#include "app/language/lsp_semantic_token_decoder.hpp"

#include <limits>

namespace tarvik {
namespace {

constexpr std::int64_t kMaxPosition = std::numeric_limits<int>::max();

std::set<std::string> modifierNames(std::int64_t bits, const LspSemanticTokenLegend& legend) {
  std::set<std::string> names;
  if (bits < 1) return names;
  const auto mask = static_cast<std::uint64_t>(bits);
  for (std::size_t i = 0; i < legend.tokenModifiers.size() && i < 64; ++i) {
    if ((mask >> i) & 1U) names.insert(legend.tokenModifiers[i]);
  }
  return names;
}

}  // namespace

SemanticTokenBatch LspSemanticTokenDecoder::decode(std::span<const std::int64_t> data,
                                                   const LspSemanticTokenLegend& legend, const std::string& uri,
                                                   int version) {
  SemanticTokenBatch batch{uri, version, {}};
  std::int64_t line = 0;
  std::int64_t previousStart = 0;
  const std::size_t groups = data.size() / 5;
  for (std::size_t g = 0; g < groups; ++g) {
    const auto* group = data.data() + g * 5;
    const auto deltaLine = group[0];
    const auto deltaStart = group[1];
    const auto length = group[2];
    const auto type = group[3];
    if (deltaLine < 0 || deltaStart < 0 || length < 0) continue;
    // Positions beyond what a document can hold are as unusable as negative ones.
    if (deltaLine > kMaxPosition || deltaStart > kMaxPosition || length > kMaxPosition) continue;
    const auto tokenLine = line + deltaLine;
    const auto start = deltaLine == 0 ? previousStart + deltaStart : deltaStart;
    if (tokenLine > kMaxPosition || start > kMaxPosition) continue;
    if (type >= 0 && static_cast<std::uint64_t>(type) < legend.tokenTypes.size() && length != 0) {
      batch.tokens.push_back(SemanticToken{static_cast<int>(tokenLine), static_cast<int>(start),
                                           static_cast<int>(length), legend.tokenTypes[static_cast<std::size_t>(type)],
                                           modifierNames(group[4], legend)});
    }
    line = tokenLine;
    previousStart = start;
  }
  return batch;
}

}  // namespace tarvik
