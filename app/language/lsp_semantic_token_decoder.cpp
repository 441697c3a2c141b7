#include "app/language/lsp_semantic_token_decoder.hpp"

#include <limits>

namespace tarvik {
namespace {

constexpr std::int64_t kMaxPosition = std::numeric_limits<int>::max();

/// Follows the running position through the groups of five and appends the tokens.
class TokenAssembler {
 public:
  TokenAssembler(const LspSemanticTokenLegend& legend, std::vector<SemanticToken>& out)
      : typeCount_(legend.tokenTypes.size()),
        modifierMask_(legend.tokenModifiers.size() >= 64 ? ~std::uint64_t{0}
                                                         : (std::uint64_t{1} << legend.tokenModifiers.size()) - 1),
        out_(out) {}

  void group(const std::int64_t* g) {
    const auto deltaLine = g[0];
    const auto deltaStart = g[1];
    const auto length = g[2];
    const auto type = g[3];
    if (deltaLine < 0 || deltaStart < 0 || length < 0) return;
    // Positions beyond what a document can hold are as unusable as negative ones.
    if (deltaLine > kMaxPosition || deltaStart > kMaxPosition || length > kMaxPosition) return;
    const auto tokenLine = line_ + deltaLine;
    const auto start = deltaLine == 0 ? previousStart_ + deltaStart : deltaStart;
    if (tokenLine > kMaxPosition || start > kMaxPosition) return;
    if (type >= 0 && static_cast<std::uint64_t>(type) < typeCount_ && length != 0) {
      const std::uint64_t modifiers = g[4] < 1 ? 0 : static_cast<std::uint64_t>(g[4]) & modifierMask_;
      out_.push_back(SemanticToken{static_cast<int>(tokenLine), static_cast<int>(start), static_cast<int>(length),
                                   static_cast<int>(type), modifiers});
    }
    line_ = tokenLine;
    previousStart_ = start;
  }

 private:
  std::size_t typeCount_;
  std::uint64_t modifierMask_;
  std::vector<SemanticToken>& out_;
  std::int64_t line_ = 0;
  std::int64_t previousStart_ = 0;
};

SemanticTokenBatch emptyBatch(const LspSemanticTokenLegend& legend, const std::string& uri, int version) {
  return SemanticTokenBatch{uri, version, legend.tokenTypes, legend.tokenModifiers, {}};
}

}  // namespace

SemanticTokenBatch LspSemanticTokenDecoder::decode(std::span<const std::int64_t> data,
                                                   const LspSemanticTokenLegend& legend, const std::string& uri,
                                                   int version) {
  auto batch = emptyBatch(legend, uri, version);
  const std::size_t groups = data.size() / 5;
  batch.tokens.reserve(groups);
  TokenAssembler assembler(legend, batch.tokens);
  for (std::size_t g = 0; g < groups; ++g) assembler.group(data.data() + g * 5);
  return batch;
}

SemanticTokenBatch LspSemanticTokenDecoder::decodeJson(const Json& data, const LspSemanticTokenLegend& legend,
                                                       const std::string& uri, int version) {
  auto batch = emptyBatch(legend, uri, version);
  if (!data.is_array()) return batch;
  batch.tokens.reserve(data.size() / 5);
  TokenAssembler assembler(legend, batch.tokens);
  std::int64_t group[5];
  int filled = 0;
  for (const auto& value : data) {
    // Integers only; an unsigned value beyond the signed range is not a usable one.
    if (value.is_number_unsigned()) {
      const auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) continue;
      group[filled++] = static_cast<std::int64_t>(n);
    } else if (value.is_number_integer()) {
      group[filled++] = value.get<std::int64_t>();
    } else {
      continue;
    }
    if (filled == 5) {
      assembler.group(group);
      filled = 0;
    }
  }
  return batch;
}

}  // namespace tarvik
