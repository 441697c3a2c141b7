#include "app/updater/ferrow/core/canonical_json.hpp"

#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarvik {
namespace {

// One code point from UTF-8 at `i`; encoded surrogates come back as themselves so the
// writer can escape them. Returns 0x110000 for a byte that starts no sequence.
char32_t canonicalNextCodePoint(const std::string& s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  int length = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0x110000;
  }
  if (i + length > s.size()) {
    ++i;
    return 0x110000;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0x110000;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += length;
  return cp;
}

std::u16string canonicalUtf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = canonicalNextCodePoint(s, i);
    if (cp >= 0x10000 && cp < 0x110000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp >= 0x110000 ? 0xFFFD : cp));
    }
  }
  return out;
}

void canonicalWriteString(const std::string& s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t cp = canonicalNextCodePoint(s, i);
    if (cp >= 0x110000) {
      // Our readers only hold valid UTF-8; anything else must not reach a signed form.
      throw platform::FormatError("Canonical JSON strings must be valid UTF-8.");
    }
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case 0x08: out += "\\b"; continue;
      case 0x09: out += "\\t"; continue;
      case 0x0A: out += "\\n"; continue;
      case 0x0C: out += "\\f"; continue;
      case 0x0D: out += "\\r"; continue;
      default: break;
    }
    if (cp < 0x20 || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(cp >> shift) & 0xF]);
      continue;
    }
    out.append(s, start, i - start);
  }
  out.push_back('"');
}

void canonicalWrite(const nlohmann::ordered_json& value, std::string& out) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        canonicalWriteString(it.key(), out);
        out.push_back(':');
        canonicalWrite(it.value(), out);
      }
      out.push_back('}');
      return;
    }
    case nlohmann::json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        canonicalWrite(element, out);
      }
      out.push_back(']');
      return;
    }
    case nlohmann::json::value_t::string:
      canonicalWriteString(value.get_ref<const std::string&>(), out);
      return;
    case nlohmann::json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    default:
      // true, false, null and fractions; the signed forms never hold the last two.
      out += value.dump();
      return;
  }
}

}  // namespace

nlohmann::ordered_json sortJsonValue(const nlohmann::ordered_json& value) {
  if (value.is_object()) {
    struct Member {
      std::u16string units;
      const std::string* name;
      const nlohmann::ordered_json* value;
    };
    std::vector<Member> members;
    members.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) {
      members.push_back({canonicalUtf16(it.key()), &it.key(), &it.value()});
    }
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.units < b.units; });
    auto sorted = nlohmann::ordered_json::object();
    for (const Member& m : members) sorted.emplace(*m.name, sortJsonValue(*m.value));
    return sorted;
  }
  if (value.is_array()) {
    auto sorted = nlohmann::ordered_json::array();
    for (const auto& element : value) sorted.push_back(sortJsonValue(element));
    return sorted;
  }
  return value;
}

std::string writeCanonicalJson(const nlohmann::ordered_json& value) {
  std::string out;
  canonicalWrite(value, out);
  return out;
}

std::string canonicalJsonBytes(const nlohmann::ordered_json& value) {
  return writeCanonicalJson(sortJsonValue(value));
}

}  // namespace tarvik
