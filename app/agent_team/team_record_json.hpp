#pragma once

// Readers shared by the run-file records: each names the record and key it failed on and
// guesses nothing.

#include "platform/base/enum_names.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::team_record_json {

/// The member `key`, or null when it is absent. Throws `FormatError` when `json` is not an
/// object.
const nlohmann::ordered_json& member(const nlohmann::ordered_json& json, std::string_view record,
                                     std::string_view key);
std::string requiredText(const nlohmann::ordered_json& json, std::string_view record, std::string_view key);
std::optional<std::string> optionalText(const nlohmann::ordered_json& json, std::string_view record,
                                        std::string_view key);
std::optional<int> optionalInteger(const nlohmann::ordered_json& json, std::string_view record,
                                   std::string_view key);
/// Absent or null reads as false.
bool flag(const nlohmann::ordered_json& json, std::string_view record, std::string_view key);
[[noreturn]] void fail(std::string_view record, std::string_view key, std::string_view expected);

/// The value of `E` named by the required text at `key`.
template <platform::NamedEnum E>
E requiredName(const nlohmann::ordered_json& json, std::string_view record, std::string_view key) {
  const auto name = requiredText(json, record, key);
  const auto value = platform::enumFromName<E>(name);
  if (!value) fail(record, key, "not a " + std::string(platform::EnumNames<E>::type) + " name: " + name);
  return *value;
}

}  // namespace tarvik::team_record_json
