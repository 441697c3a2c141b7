#pragma once

// The semantic-token reply of a large C++ file, as clangd sends it: its legend, and the
// relative token data of 327,794 tokens (about 4.6 MB of JSON), made up deterministically.

#include "app/contracts/json.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::testing {

inline constexpr std::size_t kLargeFileTokens = 327'794;

/// clangd's legend.
inline Json clangdLegend() {
  return Json{{"tokenTypes",
               {"variable", "variable", "parameter", "function", "method", "function", "property", "variable",
                "class", "interface", "enum", "enumMember", "type", "type", "unknown", "namespace", "typeParameter",
                "concept", "type", "macro", "comment"}},
              {"tokenModifiers",
               {"declaration", "deprecated", "deduced", "readonly", "static", "abstract", "virtual", "dependentName",
                "defaultLibrary", "usedAsMutableReference", "functionScope", "classScope", "fileScope",
                "globalScope"}}};
}

/// Groups of five: line delta, start delta, length, type, modifier bits.
inline std::vector<std::int64_t> largeFileTokenData(std::size_t tokens = kLargeFileTokens) {
  std::vector<std::int64_t> data;
  data.reserve(tokens * 5);
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::int64_t>((state >> 33) % bound);
  };
  for (std::size_t i = 0; i < tokens; ++i) {
    const bool newLine = next(10) < 4;
    data.push_back(newLine ? 1 + next(2) : 0);
    data.push_back(newLine ? 2 + next(6) : 1 + next(14));
    data.push_back(1 + next(32));
    data.push_back(next(21));
    // Nearly every token has a scope modifier (bits 10 to 13), some more besides.
    data.push_back(next(10) < 2 ? next(1 << 4) : (std::int64_t{1} << (10 + next(4))) | next(1 << 4));
  }
  return data;
}

/// The reply's JSON text as a server writes it (written by hand: far quicker than building
/// the JSON value in a sanitizer build).
inline std::string largeFileTokenReply(std::int64_t id, const std::vector<std::int64_t>& data) {
  std::string text = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{"resultId":"1","data":[)";
  text.reserve(text.size() + data.size() * 3 + 3);
  char digits[24];
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0) text += ',';
    const auto end = std::to_chars(digits, digits + sizeof digits, data[i]).ptr;
    text.append(digits, end);
  }
  text += "]}}";
  return text;
}

}  // namespace tarvik::testing
