#pragma once

#include "app/contracts/json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

enum class JsonKind { text, integer, boolean, list, object };

/// The type a stored field must have; `nullable` also admits null (and a missing key).
struct JsonExpect {
  JsonKind kind;
  bool nullable = false;
};

/// The value under `key` when it has the expected type; otherwise a `FormatError`:
/// `where` and " — " when given, then "필드 `key` 의 형식이 다르다: <found> (기대 <expected>)".
/// A missing key reads as null. A number with a fraction or exponent is not an integer.
const Json& jsonField(const Json& object, std::string_view key, JsonExpect expect,
                      const std::optional<std::string>& where = std::nullopt);

/// Prefixes a format message with its location: `where` + " — " + message.
std::string locatedMessage(const std::optional<std::string>& where, const std::string& message);

/// Compact text of a JSON value (no spaces), as stored files write it.
std::string compactJson(const Json& value);

}  // namespace tarvik
