#include "platform/canonical_json/canonical_json.hpp"

#include <algorithm>
#include <utility>

namespace tarvik::platform::canonical {

namespace {

// A byte's place in the name order: the lead bytes of four-byte sequences move between
// ED and EE, which is where their surrogates put them in UTF-16.
unsigned nameOrderRank(unsigned char byte) {
  if (byte >= 0xF0 && byte <= 0xF4) return byte - 0xF0 + 0xEE;
  if (byte == 0xEE || byte == 0xEF) return byte - 0xEE + 0xF3;
  return byte;
}

}  // namespace

bool CanonicalNameLess::operator()(std::string_view a, std::string_view b) const {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) {
      return nameOrderRank(static_cast<unsigned char>(a[i])) < nameOrderRank(static_cast<unsigned char>(b[i]));
    }
  }
  return a.size() < b.size();
}

JsonValue JsonValue::fromBool(bool value) {
  JsonValue result;
  result.kind = JsonKind::boolean;
  result.boolean = value;
  return result;
}

JsonValue JsonValue::fromInteger(std::int64_t value) {
  JsonValue result;
  result.kind = JsonKind::integer;
  result.integer = value;
  return result;
}

JsonValue JsonValue::fromString(std::string value) {
  JsonValue result;
  result.kind = JsonKind::string;
  result.string = std::move(value);
  return result;
}

JsonValue JsonValue::fromArray(JsonArray value) {
  JsonValue result;
  result.kind = JsonKind::array;
  result.array = std::move(value);
  return result;
}

JsonValue JsonValue::fromObject(JsonObject value) {
  JsonValue result;
  result.kind = JsonKind::object;
  result.object = std::move(value);
  return result;
}

const JsonObject& JsonValue::asObject() const {
  if (kind != JsonKind::object) throw JsonError("Expected JSON object.");
  return object;
}

const JsonArray& JsonValue::asArray() const {
  if (kind != JsonKind::array) throw JsonError("Expected JSON array.");
  return array;
}

const std::string& JsonValue::asString() const {
  if (kind != JsonKind::string) throw JsonError("Expected JSON string.");
  return string;
}

std::int64_t JsonValue::asInteger() const {
  if (kind != JsonKind::integer) throw JsonError("Expected JSON integer.");
  return integer;
}

bool JsonValue::asBool() const {
  if (kind != JsonKind::boolean) throw JsonError("Expected JSON boolean.");
  return boolean;
}

const JsonValue& JsonValue::at(std::string_view name) const {
  const JsonValue* member = find(name);
  if (!member) throw JsonError("Missing JSON key: " + std::string(name));
  return *member;
}

const JsonValue* JsonValue::find(std::string_view name) const {
  const JsonObject& members = asObject();
  auto it = members.find(name);
  return it == members.end() ? nullptr : &it->second;
}

namespace json_detail {

bool isJsonSpace(unsigned char byte) { return byte == 0x20 || (byte >= 0x09 && byte <= 0x0D); }

int hexDigitValue(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

void appendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint <= 0xFFFF) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  JsonValue readDocument() {
    skipSpace();
    JsonValue value = readValue(0);
    skipSpace();
    if (pos_ != text_.size()) throw JsonError("Unexpected trailing JSON data.");
    return value;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }

  void skipSpace() {
    while (!atEnd() && isJsonSpace(peek())) ++pos_;
  }

  JsonValue readValue(int depth) {
    if (atEnd()) throw JsonError("Unexpected end of JSON input.");
    switch (peek()) {
      case '"': ++pos_; return JsonValue::fromString(readString());
      case '[': return readArray(depth + 1);
      case '{': return readObject(depth + 1);
      case 't': readLiteral("true"); return JsonValue::fromBool(true);
      case 'f': readLiteral("false"); return JsonValue::fromBool(false);
      case 'n': readLiteral("null"); return JsonValue();
      default: return readNumber();
    }
  }

  void readLiteral(std::string_view literal) {
    if (text_.substr(pos_, literal.size()) != literal) throw JsonError("Invalid JSON literal.");
    pos_ += literal.size();
  }

  void checkDepth(int depth) const {
    if (depth > kMaxJsonDepth) throw JsonError("JSON nesting is too deep.");
  }

  JsonValue readArray(int depth) {
    checkDepth(depth);
    ++pos_;
    skipSpace();
    JsonArray elements;
    if (!atEnd() && peek() == ']') {
      ++pos_;
      return JsonValue::fromArray(std::move(elements));
    }
    while (true) {
      skipSpace();
      elements.push_back(readValue(depth));
      skipSpace();
      if (!atEnd() && peek() == ']') {
        ++pos_;
        return JsonValue::fromArray(std::move(elements));
      }
      if (atEnd() || peek() != ',') throw JsonError("Expected JSON token ,.");
      ++pos_;
    }
  }

  JsonValue readObject(int depth) {
    checkDepth(depth);
    ++pos_;
    skipSpace();
    JsonObject members;
    if (!atEnd() && peek() == '}') {
      ++pos_;
      return JsonValue::fromObject(std::move(members));
    }
    while (true) {
      skipSpace();
      if (atEnd() || peek() != '"') throw JsonError("JSON object keys must be strings.");
      ++pos_;
      std::string name = readString();
      skipSpace();
      if (atEnd() || peek() != ':') throw JsonError("Expected JSON token :.");
      ++pos_;
      skipSpace();
      JsonValue value = readValue(depth);
      auto [it, inserted] = members.try_emplace(std::move(name), std::move(value));
      if (!inserted) throw JsonError("Duplicate JSON object key: " + it->first);
      skipSpace();
      if (!atEnd() && peek() == '}') {
        ++pos_;
        return JsonValue::fromObject(std::move(members));
      }
      if (atEnd() || peek() != ',') throw JsonError("Expected JSON token ,.");
      ++pos_;
    }
  }

  std::uint32_t readCodeUnit() {
    // The "u" has been consumed.
    if (text_.size() - pos_ < 4) throw JsonError("Incomplete JSON Unicode escape.");
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = hexDigitValue(peek());
      if (digit < 0) throw JsonError("Invalid JSON Unicode escape.");
      unit = unit * 16 + static_cast<std::uint32_t>(digit);
      ++pos_;
    }
    return unit;
  }

  void readUnicodeEscape(std::string& out) {
    std::uint32_t unit = readCodeUnit();
    if (unit >= 0xDC00 && unit <= 0xDFFF) throw JsonError("Invalid JSON Unicode surrogate pair.");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (text_.size() - pos_ < 2 || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
        throw JsonError("Invalid JSON Unicode surrogate pair.");
      }
      pos_ += 2;
      std::uint32_t low = readCodeUnit();
      if (low < 0xDC00 || low > 0xDFFF) throw JsonError("Invalid JSON Unicode surrogate pair.");
      unit = 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00);
    }
    appendUtf8(out, unit);
  }

  // One UTF-8 character whose first byte (0x80 or above) is already consumed: the shortest
  // form only, no encoded surrogate, nothing beyond U+10FFFF.
  void readUtf8Sequence(unsigned char lead, std::string& out) {
    const int extra = (lead >= 0xC2 && lead <= 0xDF) ? 1 : (lead >= 0xE0 && lead <= 0xEF) ? 2
                      : (lead >= 0xF0 && lead <= 0xF4) ? 3 : -1;
    if (extra < 0 || text_.size() - pos_ < static_cast<std::size_t>(extra)) throw JsonError("Invalid UTF-8 in JSON string.");
    std::uint32_t point = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
      const unsigned char next = static_cast<unsigned char>(text_[pos_ + i]);
      if ((next & 0xC0) != 0x80) throw JsonError("Invalid UTF-8 in JSON string.");
      point = (point << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
    if (point < kShortest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      throw JsonError("Invalid UTF-8 in JSON string.");
    }
    out.push_back(static_cast<char>(lead));
    out.append(text_.substr(pos_, static_cast<std::size_t>(extra)));
    pos_ += static_cast<std::size_t>(extra);
  }

  std::string readString() {
    std::string out;
    while (true) {
      if (atEnd()) throw JsonError("Unterminated JSON string.");
      unsigned char byte = peek();
      ++pos_;
      if (byte == '"') return out;
      if (byte < 0x20) throw JsonError("Unescaped control byte in JSON string.");
      if (byte >= 0x80) {
        readUtf8Sequence(byte, out);
        continue;
      }
      if (byte != '\\') {
        out.push_back(static_cast<char>(byte));
        continue;
      }
      if (atEnd()) throw JsonError("Incomplete JSON escape.");
      unsigned char escape = peek();
      ++pos_;
      switch (escape) {
        case '"': out.push_back('"'); break;
        case '/': out.push_back('/'); break;
        case '\\': out.push_back('\\'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': readUnicodeEscape(out); break;
        default: throw JsonError("Unsupported JSON escape.");
      }
    }
  }

  JsonValue readNumber() {
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++pos_;
      if (atEnd()) throw JsonError("Invalid JSON number.");
    }
    // Accumulate the magnitude as unsigned so that the most negative value fits.
    std::uint64_t magnitude = 0;
    bool overflow = false;
    if (peek() == '0') {
      ++pos_;
    } else {
      if (peek() < '1' || peek() > '9') throw JsonError("Invalid JSON value.");
      while (!atEnd() && peek() >= '0' && peek() <= '9') {
        std::uint64_t digit = peek() - '0';
        if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
        if (!overflow) magnitude = magnitude * 10 + digit;
        ++pos_;
      }
    }
    if (!atEnd() && (peek() == '.' || peek() == 'e' || peek() == 'E')) {
      throw JsonError("Runtime contract JSON requires integer numbers.");
    }
    constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (overflow || magnitude > kMaxPositive + (negative ? 1 : 0)) {
      throw JsonError("JSON integer is out of range.");
    }
    if (!negative) return JsonValue::fromInteger(static_cast<std::int64_t>(magnitude));
    if (magnitude == kMaxPositive + 1) return JsonValue::fromInteger(INT64_MIN);
    return JsonValue::fromInteger(-static_cast<std::int64_t>(magnitude));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

void writeString(std::string& out, const std::string& value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void writeInteger(std::string& out, std::int64_t value) {
  // Digits by hand: no locale, and the most negative value needs no negation.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out.push_back('-');
  while (count > 0) out.push_back(digits[--count]);
}

void writeValue(std::string& out, const JsonValue& value) {
  switch (value.kind) {
    case JsonKind::null: out += "null"; return;
    case JsonKind::boolean: out += value.boolean ? "true" : "false"; return;
    case JsonKind::integer: writeInteger(out, value.integer); return;
    case JsonKind::string: writeString(out, value.string); return;
    case JsonKind::array: {
      out.push_back('[');
      bool first = true;
      for (const JsonValue& element : value.array) {
        if (!first) out.push_back(',');
        first = false;
        writeValue(out, element);
      }
      out.push_back(']');
      return;
    }
    case JsonKind::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [name, member] : value.object) {
        if (!first) out.push_back(',');
        first = false;
        writeString(out, name);
        out.push_back(':');
        writeValue(out, member);
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace json_detail

JsonValue parseJson(std::string_view text) { return json_detail::Reader(text).readDocument(); }

std::string serializeCanonicalJson(const JsonValue& value) {
  std::string out;
  json_detail::writeValue(out, value);
  return out;
}

bool isCanonicalJson(std::string_view text) {
  try {
    return serializeCanonicalJson(parseJson(text)) == text;
  } catch (const JsonError&) {
    return false;
  }
}

}  // namespace tarvik::platform::canonical
