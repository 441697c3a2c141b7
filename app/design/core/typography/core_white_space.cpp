#include "app/design/core/typography/core_white_space.hpp"

#include <cstdint>

namespace tarvik {

namespace {

/// The code point starting at `at` and its length in bytes, or length 0 when the bytes there
/// are not a well-formed sequence.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<std::uint8_t>(text[at]);
  std::size_t length = b0 < 0x80           ? 1
                       : (b0 >> 5) == 0x6  ? 2
                       : (b0 >> 4) == 0xE  ? 3
                       : (b0 >> 3) == 0x1E ? 4
                                           : 0;
  if (length == 0 || at + length > text.size()) return {0, 0};
  char32_t c = length == 1 ? b0 : b0 & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<std::uint8_t>(text[at + i]);
    if ((b & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, length};
}

}  // namespace

bool coreIsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

std::string_view coreTrimWhiteSpace(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size()) {
    const auto [c, length] = decodeAt(text, first);
    if (length == 0 || !coreIsWhiteSpace(c)) break;
    first += length;
  }
  std::size_t last = text.size();
  while (last > first) {
    // Step back to the start of the last sequence.
    std::size_t start = last - 1;
    while (start > first && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    const auto [c, length] = decodeAt(text, start);
    if (length == 0 || start + length != last || !coreIsWhiteSpace(c)) break;
    last = start;
  }
  return text.substr(first, last - first);
}

}  // namespace tarvik
