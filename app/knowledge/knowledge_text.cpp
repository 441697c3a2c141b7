#include "app/knowledge/knowledge_text.hpp"

#include "platform/text/utf8.hpp"

#include <utf8proc.h>

#include <cstdint>

namespace tarvik::KnowledgeText {

char32_t next(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t extra = 0;
  char32_t cp = lead;
  if (lead >= 0xF0 && lead < 0xF8) {
    extra = 3;
    cp = lead & 0x07;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xC0 && lead < 0xE0) {
    extra = 1;
    cp = lead & 0x1F;
  }
  if (extra == 0 || pos + extra >= text.size()) {
    ++pos;
    return lead;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return lead;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  pos += extra + 1;
  return cp;
}

namespace {

utf8proc_category_t categoryOf(char32_t cp) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(cp));
}

bool isCased(char32_t cp) {
  const auto c = categoryOf(cp);
  if (c == UTF8PROC_CATEGORY_LU || c == UTF8PROC_CATEGORY_LL || c == UTF8PROC_CATEGORY_LT) return true;
  const auto cpi = static_cast<utf8proc_int32_t>(cp);
  return utf8proc_tolower(cpi) != cpi || utf8proc_toupper(cpi) != cpi;
}

bool isCaseIgnorable(char32_t cp) {
  switch (categoryOf(cp)) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_SK:
      return true;
    default:
      break;
  }
  return cp == U'\'' || cp == U'.' || cp == U':' || cp == U'^' || cp == U'`' || cp == 0x00B7 || cp == 0x2018 ||
         cp == 0x2019 || cp == 0x2024 || cp == 0x2027;
}

// The code point that ends just before byte `end`.
char32_t previousCodePoint(std::string_view text, std::size_t& end) {
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t pos = start;
  const char32_t cp = next(text, pos);
  end = start;
  return cp;
}

// A capital sigma is final when a cased letter precedes it and none follows it, case
// ignorable characters being skipped on both sides.
bool isFinalSigma(std::string_view text, std::size_t at, std::size_t after) {
  bool before = false;
  for (std::size_t end = at; end > 0;) {
    const char32_t cp = previousCodePoint(text, end);
    if (isCaseIgnorable(cp)) continue;
    before = isCased(cp);
    break;
  }
  if (!before) return false;
  for (std::size_t pos = after; pos < text.size();) {
    const char32_t cp = next(text, pos);
    if (isCaseIgnorable(cp)) continue;
    return !isCased(cp);
  }
  return true;
}

}  // namespace

std::string toLower(std::string_view text) {
  // Two simple loops the compiler vectorises: is it ASCII, then fold A to Z.
  unsigned char seen = 0;
  for (const char c : text) seen |= static_cast<unsigned char>(c);
  if (seen < 0x80) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(c + ((c >= 'A' && c <= 'Z') ? 32 : 0));
    return out;
  }
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t pos = 0; pos < text.size();) {
    // A run of ASCII is copied at once and folded in place.
    std::size_t end = pos;
    while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
    if (end > pos) {
      const std::size_t from = out.size();
      out.append(text.substr(pos, end - pos));
      for (std::size_t i = from; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        out[i] = static_cast<char>(static_cast<unsigned>(byte - 'A') < 26u ? byte + 32 : byte);
      }
      pos = end;
      continue;
    }
    const std::size_t at = pos;
    const char32_t cp = next(text, pos);
    if (cp >= 0xAC00 && cp <= 0xD7A3 && pos - at == 3) {
      // Hangul syllables have no case.
      out.append(text.substr(at, 3));
    } else if (cp == 0x0130) {
      out.push_back('i');
      platform::appendUtf8(out, 0x0307);
    } else if (cp == 0x03A3) {
      platform::appendUtf8(out, isFinalSigma(text, at, pos) ? 0x03C2 : 0x03C3);
    } else if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || pos - at == 1) {
      out.append(text.substr(at, pos - at));
    } else {
      platform::appendUtf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
    }
  }
  return out;
}

bool isLetterOrNumber(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  if (cp > 0x10FFFF) return false;
  const auto c = categoryOf(cp);
  return (c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO) ||
         (c >= UTF8PROC_CATEGORY_ND && c <= UTF8PROC_CATEGORY_NO);
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t cp = next(text, pos);
    if (isLetterOrNumber(cp)) {
      if (start == std::string_view::npos) start = at;
    } else if (start != std::string_view::npos) {
      out.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    }
  }
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

bool isWhiteSpace(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trimEnd(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (!isWhiteSpace(next(text, pos))) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
  std::size_t pos = 0;
  std::size_t start = text.size();
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (!isWhiteSpace(next(text, pos))) {
      start = at;
      break;
    }
  }
  return trimEnd(text.substr(start));
}

std::size_t length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) units += next(text, pos) >= 0x10000 ? 2 : 1;
  return units;
}

std::string_view prefix(std::string_view text, std::size_t units) {
  std::size_t pos = 0;
  std::size_t counted = 0;
  while (pos < text.size()) {
    std::size_t after = pos;
    const std::size_t width = next(text, after) >= 0x10000 ? 2 : 1;
    if (counted + width > units) break;
    counted += width;
    pos = after;
  }
  return text.substr(0, pos);
}

namespace {
std::uint64_t utf16Key(char32_t cp) {
  if (cp < 0x10000) return static_cast<std::uint64_t>(cp) << 16;
  const char32_t v = cp - 0x10000;
  return (static_cast<std::uint64_t>(0xD800 + (v >> 10)) << 16) | (0xDC00 + (v & 0x3FF));
}
}  // namespace

int compare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  const std::size_t n = std::min(a.size(), b.size());
  while (i < n && a[i] == b[i]) ++i;
  if (i == a.size() || i == b.size()) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  // Back up to the start of the differing character.
  while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
  std::size_t pa = i;
  std::size_t pb = i;
  const auto ka = utf16Key(next(a, pa));
  const auto kb = utf16Key(next(b, pb));
  if (ka != kb) return ka < kb ? -1 : 1;
  return compare(a.substr(pa), b.substr(pb));
}

}  // namespace tarvik::KnowledgeText
