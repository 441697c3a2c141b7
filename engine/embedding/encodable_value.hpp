#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace tarvik::engine {

class EncodableValue;

/// The order of map keys: by kind, then by contents.
struct EncodableValueLess {
  bool operator()(const EncodableValue& a, const EncodableValue& b) const;
};

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue, EncodableValueLess>;

/// A value of the standard message codec: null (std::monostate), bool, 32- and 64-bit
/// integers, double, UTF-8 string, byte / int32 / int64 / double lists, list and map.
class EncodableValue
    : public std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                          std::vector<std::uint8_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                          std::vector<double>, EncodableList, EncodableMap> {
 public:
  using Base = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                            std::vector<std::uint8_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                            std::vector<double>, EncodableList, EncodableMap>;
  using Base::Base;
  using Base::operator=;
  EncodableValue() = default;
  // A string literal is a string, not a bool.
  EncodableValue(const char* s) : Base(std::string(s)) {}
  EncodableValue& operator=(const char* s) {
    Base::operator=(std::string(s));
    return *this;
  }

  bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
  /// Either integer kind as a 64-bit integer; ArgumentError for other kinds.
  std::int64_t longValue() const;
  const Base& base() const { return *this; }
  /// Same kind and equal contents (lists and maps element by element).
  friend bool operator==(const EncodableValue& a, const EncodableValue& b) { return compare(a, b) == 0; }
  friend bool operator!=(const EncodableValue& a, const EncodableValue& b) { return compare(a, b) != 0; }
  /// Negative, zero or positive as `a` sorts before, with or after `b`.
  static int compare(const EncodableValue& a, const EncodableValue& b);
};

inline bool EncodableValueLess::operator()(const EncodableValue& a, const EncodableValue& b) const {
  return EncodableValue::compare(a, b) < 0;
}

/// A readable form for logs and test failures ("{x: 1.0, items: [...]}").
std::string describe(const EncodableValue& value);

}  // namespace tarvik::engine
