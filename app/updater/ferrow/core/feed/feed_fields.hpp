#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvik {

/// A feed member of another JSON type than its format allows, such as a string where an
/// integer belongs. Text form: "Type error: <key> must be <type>, got <type>.".
class FeedTypeError : public std::runtime_error {
 public:
  FeedTypeError(std::string_view key, std::string_view expected, std::string_view actual);
};

/// Leading and trailing white space removed (space, tab, line breaks, form feed, vertical tab).
std::string trimText(std::string_view text);
/// True when the text is empty after `trimText`.
bool isBlank(std::string_view text);

/// The address parsed from its text and written in normalised form: lower-case scheme and
/// host, upper-case hexadecimal in escapes, escapes of unreserved characters decoded, dot
/// segments removed, the scheme's default port dropped. Relative references are kept.
/// Throws `FormatError` for text that is no URI reference.
std::string normalizeFeedAddress(std::string_view text);

/// The parts of a parsed address that the feed's rules look at.
struct FeedAddressParts {
  std::string scheme;  // lower case; empty for a relative reference
  bool hasAuthority = false;
  std::string host;
  bool hasFragment = false;
};
/// Throws `FormatError` for text that is no URI reference.
FeedAddressParts feedAddressParts(std::string_view text);

namespace feed_json {

/// Readers of one member of an object. Absent and null give nothing (or the default);
/// any other JSON type than the one named throws `FeedTypeError` naming `key`.
std::optional<std::string> optionalString(const nlohmann::ordered_json& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const nlohmann::ordered_json& object, std::string_view key);
std::optional<bool> optionalBool(const nlohmann::ordered_json& object, std::string_view key);
/// The member, or null when absent.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, std::string_view key);
/// Throws `FeedTypeError` unless the value is an object.
const nlohmann::ordered_json& requireObject(const nlohmann::ordered_json& value, std::string_view key);
/// The JSON type name used in type errors.
std::string_view typeName(const nlohmann::ordered_json& value);
/// The text of any value: a string as it is, anything else as its compact JSON.
std::string textOf(const nlohmann::ordered_json& value);

}  // namespace feed_json

}  // namespace tarvik
