#include "app/agent_team/team_verification_json.hpp"

#include "app/agent_team/team_record_json.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <limits>

namespace tarvik::team_verification_json {

std::optional<std::int64_t> optionalInteger(const nlohmann::ordered_json& json, std::string_view record,
                                            std::string_view key) {
  const auto& value = team_record_json::member(json, record, key);
  if (value.is_null()) return std::nullopt;
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      team_record_json::fail(record, key, "out of range");
    }
    return static_cast<std::int64_t>(n);
  }
  if (!value.is_number_integer()) team_record_json::fail(record, key, "not an integer");
  return value.get<std::int64_t>();
}

std::int64_t requiredInteger(const nlohmann::ordered_json& json, std::string_view record, std::string_view key) {
  const auto value = optionalInteger(json, record, key);
  if (!value) team_record_json::fail(record, key, "missing");
  return *value;
}

std::optional<std::int64_t> optionalCount(const nlohmann::ordered_json& json, std::string_view record,
                                          std::string_view key) {
  const auto value = optionalInteger(json, record, key);
  if (value && *value < 0) throw platform::FormatError("Count");
  return value;
}

}  // namespace tarvik::team_verification_json
