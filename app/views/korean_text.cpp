#include "app/views/korean_text.hpp"

#include "platform/text/utf8.hpp"

namespace tarvik::views {

std::string_view objectParticle(std::string_view word) {
  constexpr char32_t kFirstSyllable = 0xAC00;
  constexpr char32_t kLastSyllable = 0xD7A3;
  constexpr char32_t kFinalsPerSyllable = 28;
  if (word.empty()) return "를";
  const std::u32string codePoints = platform::toCodePoints(word);
  if (codePoints.empty()) return "를";
  const char32_t last = codePoints.back();
  if (last < kFirstSyllable || last > kLastSyllable) return "를";
  return (last - kFirstSyllable) % kFinalsPerSyllable != 0 ? "을" : "를";
}

}  // namespace tarvik::views
