#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform::canonical {

/// Raised by the reader and by the typed accessors; the message is one fixed sentence.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class JsonKind { null = 0, boolean = 1, integer = 2, string = 3, array = 4, object = 5 };

/// The one order of member names in every signed or canonical document, the updater's and
/// the install helper's alike: by the UTF-16 code units of the names. For UTF-8 names that
/// is the order of their bytes, except that a character beyond the Basic Multilingual Plane
/// (four bytes, F0 to F4 first) comes before one from U+E000 to U+FFFF (EE or EF first), as
/// its surrogates do. Names that are not UTF-8 are compared by the same byte mapping, so
/// every byte string has one place.
struct CanonicalNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

class JsonValue;
/// Members are kept in the canonical name order, whatever order they were added in.
using JsonObject = std::map<std::string, JsonValue, CanonicalNameLess>;
using JsonArray = std::vector<JsonValue>;

/// One value of the strict JSON dialect of signed and stored documents: signed 64-bit
/// integers only, unique member names, strings of UTF-8 (the reader refuses any other
/// bytes; the writer writes a string's bytes as they are). Every member is present; those
/// of other kinds stay empty.
class JsonValue {
 public:
  JsonValue() = default;

  static JsonValue fromBool(bool value);
  static JsonValue fromInteger(std::int64_t value);
  static JsonValue fromString(std::string value);
  static JsonValue fromArray(JsonArray value);
  static JsonValue fromObject(JsonObject value);

  const JsonObject& asObject() const;
  const JsonArray& asArray() const;
  const std::string& asString() const;
  std::int64_t asInteger() const;
  bool asBool() const;

  /// The member of that name; "Missing JSON key: <name>" when absent.
  const JsonValue& at(std::string_view name) const;
  /// The member of that name, or null when absent.
  const JsonValue* find(std::string_view name) const;

  bool operator==(const JsonValue&) const = default;

  JsonKind kind = JsonKind::null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::string string;
  JsonArray array;
  JsonObject object;
};

/// Deepest nesting of arrays and objects the reader accepts, so that no input can exhaust
/// the stack.
inline constexpr int kMaxJsonDepth = 64;

/// Reads a whole document; throws JsonError with the first fault met. This is the one
/// reader of signed data, the updater's and the install helper's: it refuses a duplicate
/// member name, a byte-order mark (or any other byte before the value) and text that is
/// not UTF-8 (overlong forms, encoded surrogates, code points beyond U+10FFFF, stray
/// continuation bytes), as well as fractions, exponents and integers beyond 64 bits.
JsonValue parseJson(std::string_view text);
/// The single canonical text of a value: no white space, members in the canonical name
/// order, strings as their bytes with only the quotation mark, the backslash and bytes
/// below 0x20 escaped.
std::string serializeCanonicalJson(const JsonValue& value);
/// True when the text parses and its canonical form reproduces it byte for byte.
bool isCanonicalJson(std::string_view text);

}  // namespace tarvik::platform::canonical
