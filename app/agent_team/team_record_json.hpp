#pragma once

// Readers shared by the run-file records: each names the record and key it failed on and
// guesses nothing.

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

}  // namespace tarvik::team_record_json
