#include "app/agent_team/team_record_json.hpp"

#include "platform/base/errors.hpp"

#include <limits>

namespace tarvik::team_record_json {

void fail(std::string_view record, std::string_view key, std::string_view expected) {
  throw platform::FormatError(std::string(record) + ": \"" + std::string(key) + "\" is " + std::string(expected));
}

const nlohmann::ordered_json& member(const nlohmann::ordered_json& json, std::string_view record,
                                     std::string_view key) {
  static const nlohmann::ordered_json kNull;
  if (!json.is_object()) throw platform::FormatError(std::string(record) + " is not a JSON object");
  const auto it = json.find(key);
  return it == json.end() ? kNull : *it;
}

std::string requiredText(const nlohmann::ordered_json& json, std::string_view record, std::string_view key) {
  const auto& value = member(json, record, key);
  if (value.is_null()) fail(record, key, "missing");
  if (!value.is_string()) fail(record, key, "not text");
  return value.get<std::string>();
}

std::optional<std::string> optionalText(const nlohmann::ordered_json& json, std::string_view record,
                                        std::string_view key) {
  const auto& value = member(json, record, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) fail(record, key, "not text");
  return value.get<std::string>();
}

std::optional<int> optionalInteger(const nlohmann::ordered_json& json, std::string_view record,
                                   std::string_view key) {
  const auto& value = member(json, record, key);
  if (value.is_null()) return std::nullopt;
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) fail(record, key, "out of range");
    return static_cast<int>(n);
  }
  if (!value.is_number_integer()) fail(record, key, "not an integer");
  const auto n = value.get<std::int64_t>();
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) fail(record, key, "out of range");
  return static_cast<int>(n);
}

bool flag(const nlohmann::ordered_json& json, std::string_view record, std::string_view key) {
  const auto& value = member(json, record, key);
  if (value.is_null()) return false;
  if (!value.is_boolean()) fail(record, key, "not a boolean");
  return value.get<bool>();
}

}  // namespace tarvik::team_record_json
