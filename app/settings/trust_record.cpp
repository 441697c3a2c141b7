#include "app/settings/trust_record.hpp"

#include "app/contracts/wire/iso_time.hpp"

#include <nlohmann/json.hpp>

#include <exception>

namespace tarvik {

std::string_view trustReasonLabel(TrustReason reason) {
  switch (reason) {
    case TrustReason::created:
      return "Tarvik 가 만든 프로젝트";
    case TrustReason::cloned:
      return "복제한 뒤 확인";
    case TrustReason::opened:
      return "폴더를 열며 확인";
    case TrustReason::agentRun:
      return "에이전트 실행 전 확인";
    case TrustReason::settings:
      return "설정에서 변경";
  }
  return "";
}

TrustReason parseTrustReason(const nlohmann::ordered_json& json) {
  if (!json.is_string()) return TrustReason::settings;
  return platform::enumFromName<TrustReason>(json.get_ref<const std::string&>()).value_or(TrustReason::settings);
}

std::optional<WorkspaceTrustRecord> WorkspaceTrustRecord::fromJson(const std::string& key,
                                                                   const nlohmann::ordered_json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto path = json.find("path");
  if (path == json.end() || !path->is_string() || path->get_ref<const std::string&>().empty()) return std::nullopt;
  WorkspaceTrustRecord record{.key = key, .path = path->get<std::string>()};
  const auto state = json.find("state");
  if (state != json.end() && state->is_string() && state->get_ref<const std::string&>() == "trusted") {
    record.state = WorkspaceTrust::trusted;
  }
  const auto reason = json.find("reason");
  record.reason = reason == json.end() ? TrustReason::settings : parseTrustReason(*reason);
  const auto at = json.find("at");
  if (at != json.end() && at->is_string()) {
    try {
      record.at = parseIsoDateTime(at->get_ref<const std::string&>()).instant;
    } catch (const std::exception&) {
      record.at = Instant{};
    }
  }
  const auto remote = json.find("remote");
  if (remote != json.end() && remote->is_string() && !remote->get_ref<const std::string&>().empty()) {
    record.remote = remote->get<std::string>();
  }
  return record;
}

nlohmann::ordered_json WorkspaceTrustRecord::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["path"] = path;
  json["state"] = std::string(platform::enumValueName(state));
  json["reason"] = std::string(platform::enumValueName(reason));
  json["at"] = formatIsoDateTime(DateTime{at, true});
  if (remote) json["remote"] = *remote;
  return json;
}

std::string WorkspaceTrustRecord::toString() const {
  return "WorkspaceTrustRecord(" + path + ", " + std::string(platform::enumValueName(state)) + ")";
}

}  // namespace tarvik
