#pragma once

#include "install_helper/runtime/canonical_json.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ferrow::runtime::internal {

/// Strips leading and trailing space, tab, line feed, vertical tab, form feed and carriage
/// return (the C-locale set, tested byte by byte without a locale).
std::string trimWhitespace(std::string_view text);
/// Every piece between separators, empty pieces included.
std::vector<std::string> splitOn(std::string_view text, char separator);
/// The required string member; "Empty JSON string: <key>" when empty. Not trimmed.
std::string requireNonEmptyString(const JsonValue& object, std::string_view key);
/// The required string member, trimmed; "Empty JSON string: <key>" when nothing is left.
std::string requireTrimmedString(const JsonValue& object, std::string_view key);
/// The 6-bit value of a character of the standard base64 alphabet, or -1.
int standardBase64Value(char c);

}  // namespace ferrow::runtime::internal
