#pragma once

// Integer readers of the verification history file, whose numbers are 64-bit.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvik::team_verification_json {

/// The integer at `key`; absent or null gives none. Throws `FormatError` for any other
/// kind, a fraction included, and for a number outside 64 bits.
std::optional<std::int64_t> optionalInteger(const nlohmann::ordered_json& json, std::string_view record,
                                            std::string_view key);
std::int64_t requiredInteger(const nlohmann::ordered_json& json, std::string_view record, std::string_view key);
/// As `optionalInteger`, and a negative value is the format error "Count".
std::optional<std::int64_t> optionalCount(const nlohmann::ordered_json& json, std::string_view record,
                                          std::string_view key);

}  // namespace tarvik::team_verification_json
