#include "platform/net/json_text.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tarvik::platform {

namespace {

using Json = nlohmann::ordered_json;
using WireText = platform::SecretString::Storage;

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

/// The high bit of each byte of `word` that equals `byte` (and maybe of some bytes above one
/// that does): nonzero exactly when one does.
constexpr std::uint64_t bytesEqual(std::uint64_t word, unsigned char byte) {
  const std::uint64_t v = word ^ (kOnes * byte);
  return (v - kOnes) & ~v & kHighs;
}

/// Nonzero when one of the eight bytes of `word` is a control character.
constexpr std::uint64_t controlBytes(std::uint64_t word) { return (word - kOnes * 0x20) & ~word & kHighs; }

std::uint64_t wordAt(std::string_view text, std::size_t i) {
  std::uint64_t word;
  std::memcpy(&word, text.data() + i, sizeof word);
  return word;
}

/// The bytes a scan of a string literal stops at.
enum StopAt : unsigned { kQuote = 1, kBackslash = 2, kControl = 4, kHighBit = 8 };

#if defined(__x86_64__)
#define TARVIK_AVX2 __attribute__((target("avx2")))

template <unsigned stops>
TARVIK_AVX2 inline __m256i stopBytesIn(const char* at) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  __m256i hits = _mm256_setzero_si256();
  if constexpr ((stops & kQuote) != 0) hits = _mm256_or_si256(hits, _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('"')));
  if constexpr ((stops & kBackslash) != 0) {
    hits = _mm256_or_si256(hits, _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\\')));
  }
  if constexpr ((stops & kControl) != 0) {
    hits = _mm256_or_si256(hits, _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, _mm256_set1_epi8(0x1F)), bytes));
  }
  if constexpr ((stops & kHighBit) != 0) hits = _mm256_or_si256(hits, bytes);
  return hits;
}

TARVIK_AVX2 inline std::uint64_t maskOf(__m256i hits) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hits)));
}

/// `nextStop` over whole blocks of 64 bytes, 32 at a time: where the first stop is, or the
/// start of the block of fewer than 64 bytes that ends the text.
template <unsigned stops>
TARVIK_AVX2 std::size_t nextStopInBlocks(const char* data, std::size_t size, std::size_t i) {
  while (size - i >= 64) {
    const auto a = stopBytesIn<stops>(data + i);
    const auto b = stopBytesIn<stops>(data + i + 32);
    if (!_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_set1_epi8(static_cast<char>(0x80)))) {
      return i + static_cast<std::size_t>(std::countr_zero(maskOf(a) | maskOf(b) << 32));
    }
    i += 64;
  }
  return i;
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

/// The index of the first byte at or after `i` (at most the text's size) that is one of
/// `stops`; the text's size when there is none. Megabyte texts pass through here on every
/// relayed turn, so plain runs go 32 or sixteen bytes at a time where the processor can.
template <unsigned stops>
std::size_t nextStop(std::string_view text, std::size_t i) {
  const char* data = text.data();
  const std::size_t size = text.size();
#if defined(__x86_64__)
  // The loops below take the rest, and return at once when the blocks ended at a stop.
  if (size - i >= 256 && hasAvx2()) i = nextStopInBlocks<stops>(data, size, i);
#endif
#if defined(__SSE2__)
  // A byte of 0xFF in the result for each byte to stop at (for the high bit, only that bit).
  const auto hitsIn = [](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hits = _mm_setzero_si128();
    if constexpr ((stops & kQuote) != 0) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
    if constexpr ((stops & kBackslash) != 0) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    if constexpr ((stops & kControl) != 0) {
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes));
    }
    if constexpr ((stops & kHighBit) != 0) hits = _mm_or_si128(hits, bytes);
    return hits;
  };
  const auto maskOf = [](__m128i hits) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)));
  };
  while (size - i >= 64) {
    const auto a = hitsIn(data + i);
    const auto b = hitsIn(data + i + 16);
    const auto c = hitsIn(data + i + 32);
    const auto d = hitsIn(data + i + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
      const auto found = maskOf(a) | maskOf(b) << 16 | maskOf(c) << 32 | maskOf(d) << 48;
      return i + static_cast<std::size_t>(std::countr_zero(found));
    }
    i += 64;
  }
  while (size - i >= 16) {
    if (const auto found = maskOf(hitsIn(data + i))) return i + static_cast<std::size_t>(std::countr_zero(found));
    i += 16;
  }
#endif
  while (size - i >= 8) {
    const auto word = wordAt(text, i);
    std::uint64_t found = 0;
    if constexpr ((stops & kQuote) != 0) found |= bytesEqual(word, '"');
    if constexpr ((stops & kBackslash) != 0) found |= bytesEqual(word, '\\');
    if constexpr ((stops & kControl) != 0) found |= controlBytes(word);
    if constexpr ((stops & kHighBit) != 0) found |= word & kHighs;
    if (found != 0) break;
    i += 8;
  }
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (((stops & kQuote) != 0 && c == '"') || ((stops & kBackslash) != 0 && c == '\\') ||
        ((stops & kControl) != 0 && c < 0x20) || ((stops & kHighBit) != 0 && c >= 0x80)) {
      return i;
    }
  }
  return size;
}

/// How much plain text a scan passes over before that text is copied.
constexpr std::size_t kScanWindow = 16 * 1024;

/// The index of the quote that closes the string literal whose text starts at `i`; npos
/// when the text ends first.
std::size_t closingQuote(std::string_view text, std::size_t i) {
  const auto start = i;
  for (;;) {
    // The C library's search for one byte is the fastest pass over a long literal; a
    // quote is the literal's own unless an odd number of backslashes stands before it.
    const auto quote = text.find('"', i);
    if (quote == std::string_view::npos) return quote;
    std::size_t backslashes = 0;
    while (quote - backslashes > start && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote;
    i = quote + 1;
  }
}

/// The length of the well-formed UTF-8 sequence at `text[i]` (a byte of 0x80 or more); 0
/// when there is none.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u; };
  const auto in = [](unsigned c, unsigned low, unsigned high) { return c >= low && c <= high; };
  const unsigned lead = byte(i);
  const unsigned second = byte(i + 1);
  if (in(lead, 0xC2, 0xDF)) return in(second, 0x80, 0xBF) ? 2 : 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  std::size_t length = 0;
  if (in(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (in(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (!in(second, low, high)) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!in(byte(i + k), 0x80, 0xBF)) return 0;
  }
  return length;
}

/// The value of four hexadecimal digits; -1 when they are not.
int hexValue(std::string_view digits) {
  int value = 0;
  for (const char c : digits) {
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value |= c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      value |= c - 'A' + 10;
    } else {
      return -1;
    }
  }
  return value;
}

/// A long string literal read in one pass: its value, as nlohmann's reader would read it,
/// and the index of its closing quote.
struct LiteralRead {
  /// None when the text is not sound JSON or holds a surrogate escape: the literal is then
  /// left to that reader, which knows every case.
  std::optional<std::string> value;
  /// npos when the text ends first.
  std::size_t close = std::string_view::npos;
};

/// Reads the string literal whose text starts at `start` in `text`. A quote that the scan
/// meets closes the literal: an escaped one is taken with its backslash.
LiteralRead literalFrom(std::string_view text, std::size_t start) {
  const auto unread = [&] { return LiteralRead{std::nullopt, closingQuote(text, start)}; };
  std::string out;
  std::size_t run = start;
  std::size_t i = start;
  while (i < text.size()) {
    // Plain text is taken a window at a time, while the scan has left it in the cache.
    const auto end = std::min(text.size(), i + kScanWindow);
    i = nextStop<kQuote | kControl | kBackslash | kHighBit>(text.substr(0, end), i);
    if (i == end) {
      // Room for the rest of the text at the first window: a long literal is most of it.
      if (out.empty()) out.reserve(text.size() - start);
      out.append(text.data() + run, end - run);
      run = end;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      out.append(text.data() + run, i - run);
      // One of several long literals gives back the room meant for the rest of the text.
      if (out.capacity() > out.size() + out.size() / 4 + kScanWindow) out.shrink_to_fit();
      return LiteralRead{std::move(out), i};
    }
    if (c < 0x20) return unread();
    if (c >= 0x80) {
      const auto length = utf8SequenceAt(text, i);
      if (length == 0) return unread();
      i += length;
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    if (i + 1 >= text.size()) return unread();
    const char escaped = text[i + 1];
    i += 2;
    switch (escaped) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        const int code = i + 4 <= text.size() ? hexValue(text.substr(i, 4)) : -1;
        if (code < 0 || (code >= 0xD800 && code <= 0xDFFF)) return unread();
        i += 4;
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
        break;
      }
      default:
        return unread();
    }
    run = i;
  }
  return LiteralRead{};
}

/// Builds the tree as nlohmann's own reader does, but takes each string over from the
/// reader instead of copying it, and puts in the values of the literals read beforehand
/// (by their place among the text's string literals, keys included).
class MovingTreeBuilder {
 public:
  explicit MovingTreeBuilder(std::vector<std::pair<std::size_t, std::string>> readBefore)
      : readBefore_(std::move(readBefore)) {}

  Json root;

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(Json::number_integer_t value) { return put(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return put(value); }
  bool string(std::string& value) { return put(std::move(literal(value))); }
  bool binary(Json::binary_t& value) { return put(std::move(value)); }
  bool start_object(std::size_t) {
    open_.push_back(place(Json::object()));
    return true;
  }
  bool key(std::string& name) {
    auto& members = open_.back()->get_ref<Json::object_t&>();
    // The members are a vector of pairs with constant keys, which it copies rather than
    // moves when it grows: the values are moved over by hand first.
    if (members.size() == members.capacity()) {
      Json::object_t grown;
      grown.reserve(std::max<std::size_t>(4, members.size() * 2));
      for (auto& [existing, value] : members) grown.emplace_back(existing, std::move(value));
      members = std::move(grown);
    }
    member_ = &(*open_.back())[std::move(literal(name))];
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(place(Json::array()));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

 private:
  std::string& literal(std::string& read) {
    const auto index = literals_++;
    if (next_ < readBefore_.size() && readBefore_[next_].first == index) return readBefore_[next_++].second;
    return read;
  }
  template <class Value>
  bool put(Value&& value) {
    place(std::forward<Value>(value));
    return true;
  }
  template <class Value>
  Json* place(Value&& value) {
    if (open_.empty()) {
      root = Json(std::forward<Value>(value));
      return &root;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(Json(std::forward<Value>(value)));
      return &parent.back();
    }
    *member_ = Json(std::forward<Value>(value));
    return member_;
  }

  std::vector<std::pair<std::size_t, std::string>> readBefore_;
  std::size_t next_ = 0;
  std::size_t literals_ = 0;
  // The arrays and objects still open, innermost last, and the member a value goes to.
  std::vector<Json*> open_;
  Json* member_ = nullptr;
};

/// Shorter string literals are left to nlohmann's reader.
constexpr std::size_t kLongLiteral = 256;

/// Compact JSON as `dump()` writes it (UTF-8 kept as it is), passing over runs of plain
/// bytes at once: the relay writes megabyte bodies on every turn.
void appendJsonString(WireText& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // Plain text goes out a window at a time, while the scan has left it in the cache.
    const auto end = std::min(text.size(), i + kScanWindow);
    i = nextStop<kControl | kQuote | kBackslash>(text.substr(0, end), i);
    if (i == end) {
      out.append(text.data() + run, end - run);
      run = end;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    ++i;
    out.append(text.data() + run, i - 1 - run);
    run = i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void appendCompactJson(WireText& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
        appendCompactJson(out, member);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        appendCompactJson(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      appendJsonString(out, value.get_ref<const std::string&>());
      return;
    default: {
      const auto text = value.dump();
      out.append(text.data(), text.size());
    }
  }
}

/// About the length of the compact text: the strings' bytes and a little for the rest.
std::size_t compactLengthHint(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      std::size_t length = 2;
      for (const auto& [key, member] : value.items()) length += key.size() + 4 + compactLengthHint(member);
      return length;
    }
    case Json::value_t::array: {
      std::size_t length = 2;
      for (const auto& element : value) length += 1 + compactLengthHint(element);
      return length;
    }
    case Json::value_t::string:
      return value.get_ref<const std::string&>().size() + 2;
    default:
      return 24;
  }
}

}  // namespace

// nlohmann's reader goes a byte at a time through two buffers, a cost that a megabyte
// turn feels. So the long string literals are read here first, eight bytes at a time
// where they are plain, and that reader gets the text with those literals emptied.
// Emptying literals whose text is sound keeps the text JSON exactly when it was, and keeps
// the order of its literals, by which the builder puts their values back.
Json parseJsonText(std::string_view text) {
  std::vector<std::pair<std::size_t, std::string>> readBefore;
  std::string rest;
  std::size_t copied = 0;
  std::size_t literals = 0;
  for (std::size_t i = 0;;) {
    const auto open = text.find('"', i);
    if (open == std::string_view::npos) break;
    // A short literal closes within its first bytes; a long one is read as it is found,
    // in one pass over its text.
    auto close = closingQuote(text.substr(0, std::min(text.size(), open + 1 + kLongLiteral)), open + 1);
    if (close == std::string_view::npos) {
      auto literal = literalFrom(text, open + 1);
      close = literal.close;
      if (close == std::string_view::npos) break;
      if (literal.value) {
        if (readBefore.empty()) rest.reserve(text.size() - (close - open - 1));
        rest.append(text.data() + copied, open + 1 - copied);
        copied = close;
        readBefore.emplace_back(literals, std::move(*literal.value));
      }
    }
    ++literals;
    i = close + 1;
  }
  if (!readBefore.empty()) {
    rest.append(text.data() + copied, text.size() - copied);
    text = rest;
  }
  MovingTreeBuilder builder(std::move(readBefore));
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) return Json(Json::value_t::discarded);
  return std::move(builder.root);
}

WireText compactJsonText(const Json& value, BufferWiping wiping) {
  WireText text{WipingAllocator<char>(wiping)};
  // Room for a few escapes, so that a long text seldom makes the buffer grow again.
  const auto hint = compactLengthHint(value);
  text.reserve(hint + hint / 64);
  appendCompactJson(text, value);
  return text;
}

}  // namespace tarvik::platform
