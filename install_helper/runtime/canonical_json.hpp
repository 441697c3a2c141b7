#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::runtime::internal {

/// Raised by the reader and by the typed accessors; the message is one fixed sentence.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class JsonKind { null = 0, boolean = 1, integer = 2, string = 3, array = 4, object = 5 };

class JsonValue;
/// Members are ordered by unsigned byte comparison of their names (std::string compares
/// through char_traits<char>, which orders bytes as unsigned char).
using JsonObject = std::map<std::string, JsonValue, std::less<>>;
using JsonArray = std::vector<JsonValue>;

/// One value of the helper's strict JSON dialect: signed 64-bit integers only, unique
/// member names, strings as byte strings (never checked for UTF-8). Every member is
/// present; those of other kinds stay empty.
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

/// Reads a whole document; throws JsonError with the first fault met.
JsonValue parseJson(std::string_view text);
/// The single canonical text of a value: no white space, members in byte order.
std::string serializeCanonicalJson(const JsonValue& value);
/// True when the text parses and its canonical form reproduces it byte for byte.
bool isCanonicalJson(std::string_view text);

}  // namespace ferrow::runtime::internal
