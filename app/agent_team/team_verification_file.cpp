#include "app/agent_team/team_verification_file.hpp"

#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

namespace tarvik::team_verification_file {

std::string encode(const Contents& contents) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["version"] = 1;
  auto history = nlohmann::ordered_json::array();
  for (const auto& attempt : contents.history) history.push_back(attempt.toJson());
  json["history"] = std::move(history);
  auto selection = nlohmann::ordered_json::object();
  for (const auto& [folder, key] : contents.selection) selection[folder] = key;
  json["selection"] = std::move(selection);
  return json.dump();
}

Contents decode(std::string_view text) {
  const auto json = nlohmann::ordered_json::parse(text);
  if (!json.is_object()) throw platform::FormatError("Version");
  const auto version = json.find("version");
  if (version == json.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1) {
    throw platform::FormatError("Version");
  }
  Contents contents;
  const auto history = json.find("history");
  if (history == json.end() || !history->is_array()) {
    throw platform::FormatError("verification-runs.json: \"history\" is not an array");
  }
  for (const auto& attempt : *history) {
    if (!attempt.is_object()) throw platform::FormatError("verification-runs.json: an attempt is not an object");
    contents.history.push_back(TeamVerification::fromJson(attempt));
  }
  const auto selection = json.find("selection");
  if (selection == json.end() || !selection->is_object()) {
    throw platform::FormatError("verification-runs.json: \"selection\" is not an object");
  }
  for (const auto& [folder, key] : selection->items()) {
    if (!key.is_string()) throw platform::FormatError("verification-runs.json: a selection is not text: " + folder);
    contents.selection.emplace_back(folder, key.get<std::string>());
  }
  return contents;
}

}  // namespace tarvik::team_verification_file
