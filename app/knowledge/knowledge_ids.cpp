#include "app/knowledge/knowledge_ids.hpp"

#include "app/knowledge/knowledge_text.hpp"
#include "platform/text/utf8.hpp"

#include <array>
#include <optional>

namespace tarvik::KnowledgeIds {

namespace {

constexpr std::array<char32_t, 14> kInitials{0x1100, 0x1102, 0x1103, 0x1105, 0x1106, 0x1107, 0x1109,
                                             0x110B, 0x110C, 0x110E, 0x110F, 0x1110, 0x1111, 0x1112};
constexpr std::array<char32_t, 14> kSyllables{U'가', U'나', U'다', U'라', U'마', U'바', U'사',
                                              U'아', U'자', U'차', U'카', U'타', U'파', U'하'};
constexpr std::array<std::string_view, 16> kRoman{"i",  "ii", "iii", "iv", "v", "vi", "vii", "viii",
                                                  "ix", "x",  "xi",  "xii", "l", "c", "d",  "m"};

struct FixedFold {
  char32_t codePoint;
  std::string_view replacement;
};

constexpr std::array<FixedFold, 68> kFixed{{
    {0x00B2, "2"},     {0x00B3, "3"},     {0x00B9, "1"},     {0x00DF, "ss"},    {0x1E9E, "ss"},
    {0x2070, "0"},     {0x2071, "i"},     {0x2074, "4"},     {0x2075, "5"},     {0x2076, "6"},
    {0x2077, "7"},     {0x2078, "8"},     {0x2079, "9"},     {0x207F, "n"},     {0x2080, "0"},
    {0x2081, "1"},     {0x2082, "2"},     {0x2083, "3"},     {0x2084, "4"},     {0x2085, "5"},
    {0x2086, "6"},     {0x2087, "7"},     {0x2088, "8"},     {0x2089, "9"},     {0x2103, "°c"},
    {0x2109, "°f"},    {0x2113, "l"},     {0x2116, "no"},    {0x2121, "tel"},   {0x2122, "tm"},
    {0x2126, "ω"},     {0x212A, "k"},     {0x212B, "å"},     {0x338E, "mg"},    {0x338F, "kg"},
    {0x3390, "hz"},    {0x3391, "khz"},   {0x3392, "mhz"},   {0x3393, "ghz"},   {0x3394, "thz"},
    {0x3395, "μl"},    {0x3396, "ml"},    {0x3397, "dl"},    {0x3398, "kl"},    {0x3399, "fm"},
    {0x339A, "nm"},    {0x339B, "μm"},    {0x339C, "mm"},    {0x339D, "cm"},    {0x339E, "km"},
    {0x339F, "mm2"},   {0x33A0, "cm2"},   {0x33A1, "m2"},    {0x33A2, "km2"},   {0x33A3, "mm3"},
    {0x33A4, "cm3"},   {0x33A5, "m3"},    {0x33A6, "km3"},   {0x33C4, "cc"},    {0x33C8, "db"},
    {0x33CE, "km"},    {0xFB00, "ff"},    {0xFB01, "fi"},    {0xFB02, "fl"},    {0xFB03, "ffi"},
    {0xFB04, "ffl"},   {0xFB05, "st"},    {0xFB06, "st"},
}};

void appendParenthesised(std::string& out, char32_t inner) {
  out.push_back('(');
  platform::appendUtf8(out, inner);
  out.push_back(')');
}

// The compatibility replacement of one code point, appended to `out`; false when it has none.
bool appendReplacement(std::string& out, char32_t cp) {
  if (cp < 0x00B2) return false;
  if (cp >= 0xFF01 && cp <= 0xFF5E) {
    out.push_back(static_cast<char>(cp - 0xFEE0));
    return true;
  }
  if (cp == 0x3000) {
    out.push_back(' ');
    return true;
  }
  if (cp >= 0x2460 && cp <= 0x2473) {
    out += std::to_string(cp - 0x245F);
    return true;
  }
  if (cp >= 0x2474 && cp <= 0x2487) {
    out += "(" + std::to_string(cp - 0x2473) + ")";
    return true;
  }
  if (cp >= 0x2488 && cp <= 0x249B) {
    out += std::to_string(cp - 0x2487) + ".";
    return true;
  }
  if (cp >= 0x24B6 && cp <= 0x24CF) {
    out.push_back(static_cast<char>(cp - 0x2455));
    return true;
  }
  if (cp >= 0x24D0 && cp <= 0x24E9) {
    out.push_back(static_cast<char>(cp - 0x246F));
    return true;
  }
  if (cp == 0x24EA) {
    out.push_back('0');
    return true;
  }
  if (cp >= 0x2160 && cp <= 0x217F) {
    out += kRoman[(cp - 0x2160) % 16];
    return true;
  }
  if (cp >= 0x3200 && cp <= 0x320D) {
    appendParenthesised(out, kInitials[cp - 0x3200]);
    return true;
  }
  if (cp >= 0x320E && cp <= 0x321B) {
    appendParenthesised(out, kSyllables[cp - 0x320E]);
    return true;
  }
  if (cp == 0x321C) {
    out += "(주)";
    return true;
  }
  if (cp >= 0x3251 && cp <= 0x325F) {
    out += std::to_string(cp - 0x323C);
    return true;
  }
  if (cp >= 0x3260 && cp <= 0x326D) {
    platform::appendUtf8(out, kInitials[cp - 0x3260]);
    return true;
  }
  if (cp >= 0x326E && cp <= 0x327B) {
    platform::appendUtf8(out, kSyllables[cp - 0x326E]);
    return true;
  }
  if (cp >= 0x32B1 && cp <= 0x32BF) {
    out += std::to_string(cp - 0x328D);
    return true;
  }
  for (const auto& fixed : kFixed) {
    if (fixed.codePoint == cp) {
      out += fixed.replacement;
      return true;
    }
  }
  return false;
}

std::string_view trimDotsAndUnderscores(std::string_view part) {
  while (!part.empty() && (part.front() == '.' || part.front() == '_')) part.remove_prefix(1);
  while (!part.empty() && (part.back() == '.' || part.back() == '_')) part.remove_suffix(1);
  return part;
}

}  // namespace

std::string fold(std::string_view text) {
  std::optional<std::string> replaced;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t cp = KnowledgeText::next(text, pos);
    std::string replacement;
    if (appendReplacement(replacement, cp)) {
      if (!replaced) replaced.emplace(text.substr(0, at));
      *replaced += replacement;
    } else if (replaced) {
      replaced->append(text.substr(at, pos - at));
    }
  }
  return KnowledgeText::toLower(replaced ? std::string_view(*replaced) : text);
}

std::string normalize(std::string_view text) {
  const std::string folded = fold(text);
  std::string out;
  out.reserve(folded.size());
  for (std::size_t pos = 0; pos < folded.size();) {
    const std::size_t at = pos;
    const char32_t cp = KnowledgeText::next(folded, pos);
    if (cp == U'_' || KnowledgeText::isLetterOrNumber(cp)) {
      if (cp == U'_' && !out.empty() && out.back() == '_') continue;
      out.append(folded, at, pos - at);
    } else if (out.empty() || out.back() != '_') {
      out.push_back('_');
    }
  }
  std::string_view view = out;
  while (!view.empty() && view.front() == '_') view.remove_prefix(1);
  while (!view.empty() && view.back() == '_') view.remove_suffix(1);
  return std::string(view);
}

std::string make(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool first = true;
  for (const auto part : parts) {
    if (part.empty()) continue;
    if (!first) joined.push_back('_');
    joined += trimDotsAndUnderscores(part);
    first = false;
  }
  return normalize(joined);
}

std::string make(const std::vector<std::string>& parts) {
  std::string joined;
  bool first = true;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!first) joined.push_back('_');
    joined += trimDotsAndUnderscores(part);
    first = false;
  }
  return normalize(joined);
}

std::string stem(std::string_view path) {
  std::string out(path);
  for (auto& c : out) {
    if (c == '\\') c = '/';
  }
  // The last non-empty segment.
  std::size_t end = out.size();
  while (end > 0 && out[end - 1] == '/') --end;
  if (end == 0) return out;
  const std::size_t slash = out.rfind('/', end - 1);
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = out.rfind('.', end - 1);
  if (dot == std::string::npos || dot < start || dot == start) return out;
  out.erase(dot, end - dot);
  return out;
}

std::string file(std::string_view path) { return make({std::string_view(stem(path))}); }

}  // namespace tarvik::KnowledgeIds
