#pragma once

// Strict readers of reply members shared by the record decoders: a member that is missing
// or of another type fails with `FormatError`.

#include "app/cloud/cloud_json.hpp"
#include "platform/async/clock.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvik::json_field {

const Json& member(const Json& object, const char* key);
std::string requiredText(const Json& object, const char* key);
bool requiredBool(const Json& object, const char* key);
long long requiredInteger(const Json& object, const char* key);
const Json& requiredList(const Json& object, const char* key);
std::vector<std::string> requiredTexts(const Json& object, const char* key);
/// An ISO-8601 text.
platform::WallTime requiredTime(const Json& object, const char* key);
bool absentOrNull(const Json& object, const char* key);
/// Absent or null gives none; anything else must be a text.
std::optional<std::string> optionalText(const Json& object, const char* key);
/// A text holding an ISO-8601 time, or none for anything else (absent, null, another type,
/// a text that is not a time): for members whose fault must not fail the whole reply.
std::optional<platform::WallTime> lenientTime(const Json& object, const char* key);

}  // namespace tarvik::json_field
