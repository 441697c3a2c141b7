#include "app/updater/ferrow/core/feed/release_index.hpp"

#include "app/updater/ferrow/core/feed/canonical_json.hpp"
#include "app/updater/ferrow/core/feed/feed_fields.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tarvik {
namespace {

using nlohmann::ordered_json;
namespace fj = feed_json;

[[noreturn]] void indexFail(std::string message) { throw platform::FormatError(std::move(message)); }

ReleaseSupportPolicy indexReadSupportPolicy(const ordered_json& json) {
  if (!json.is_object()) indexFail("Release index supportPolicy must be an object.");
  const auto minimum = fj::member(json, "minimumSupportedVersion");
  if (minimum == nullptr || !minimum->is_string() || isBlank(minimum->get_ref<const std::string&>())) {
    indexFail("supportPolicy.minimumSupportedVersion must be a non-empty string.");
  }
  const auto enforcedAfter = fj::member(json, "enforcedAfter");
  if (enforcedAfter == nullptr || !enforcedAfter->is_string() || isBlank(enforcedAfter->get_ref<const std::string&>())) {
    indexFail("supportPolicy.enforcedAfter must be a non-empty ISO-8601 string.");
  }
  return {trimText(minimum->get_ref<const std::string&>()),
          parseIsoDateTime(enforcedAfter->get_ref<const std::string&>()).instant};
}

ReleaseIndexItem indexReadItem(const ordered_json& json) {
  ReleaseIndexItem item;
  const auto* release = fj::member(json, "release");
  if (release == nullptr || release->is_null()) indexFail("Release index schema v3 items must include release.");
  item.version = trimText(fj::optionalString(json, "version").value_or(""));
  item.platform = trimText(fj::optionalString(json, "platform").value_or(""));
  item.channel = trimText(fj::optionalString(json, "channel").value_or("stable"));
  if (item.version.empty() || item.platform.empty() || item.channel.empty()) {
    indexFail("Release index identity fields must be non-empty strings.");
  }
  item.buildNumber = fj::optionalInteger(json, "buildNumber");
  if (!item.buildNumber) item.buildNumber = fj::optionalInteger(json, "shortVersion");
  item.mandatory = fj::optionalBool(json, "mandatory").value_or(false);
  item.release = normalizeFeedAddress(fj::textOf(*release));

  if (const auto* fresh = fj::member(json, "freshInstall"); fresh != nullptr && !fresh->is_null()) {
    if (!fresh->is_object()) indexFail("Release index freshInstall must be an object.");
    const auto* url = fj::member(*fresh, "downloadUrl");
    if (url == nullptr || !url->is_string() || isBlank(url->get_ref<const std::string&>())) {
      indexFail("freshInstall.downloadUrl must be a non-empty string.");
    }
    ReleaseFreshInstall block;
    const auto* message = fj::member(*fresh, "message");
    if (message != nullptr && !message->is_null()) {
      if (!message->is_string()) indexFail("freshInstall.message must be a string when present.");
      block.message = message->get<std::string>();
    }
    block.downloadUrl = normalizeFeedAddress(url->get_ref<const std::string&>());
    item.freshInstall = std::move(block);
  }

  if (const auto* rollout = fj::member(json, "rollout"); rollout != nullptr && !rollout->is_null()) {
    if (!rollout->is_object()) indexFail("Release index rollout must be an object.");
    const auto* percentage = fj::member(*rollout, "percentage");
    const bool integral = percentage != nullptr && percentage->is_number_integer();
    const bool inRange = integral && (percentage->is_number_unsigned() ? percentage->get<std::uint64_t>() <= 100
                                                                       : percentage->get<std::int64_t>() >= 0 &&
                                                                             percentage->get<std::int64_t>() <= 100);
    if (!inRange) indexFail("Release rollout percentage must be an integer from 0 to 100.");
    const auto* salt = fj::member(*rollout, "salt");
    if (salt == nullptr || !salt->is_string() || isBlank(salt->get_ref<const std::string&>())) {
      indexFail("Release rollout salt must be a non-empty string.");
    }
    item.rollout = ReleaseRollout{percentage->get<std::int64_t>(), salt->get<std::string>()};
  }
  return item;
}

}  // namespace

ordered_json ReleaseFreshInstall::toJson() const {
  ordered_json json = ordered_json::object();
  json["downloadUrl"] = downloadUrl;
  if (message) json["message"] = *message;
  return json;
}

ordered_json ReleaseRollout::toJson() const {
  ordered_json json = ordered_json::object();
  json["percentage"] = percentage;
  json["salt"] = salt;
  return json;
}

ordered_json ReleaseSupportPolicy::toJson() const {
  ordered_json json = ordered_json::object();
  json["minimumSupportedVersion"] = minimumSupportedVersion;
  json["enforcedAfter"] = formatFeedInstant(enforcedAfter);
  return json;
}

bool ReleaseSupportPolicy::appliesTo(const DesktopVersionInfo& running) const {
  return compareDesktopVersions(running, DesktopVersionInfo::fromParts(minimumSupportedVersion)) < 0;
}

bool ReleaseSupportPolicy::isEnforced(const DesktopVersionInfo& running, Microseconds now) const {
  return appliesTo(running) && now >= enforcedAfter;
}

ordered_json ReleaseIndexItem::toJson() const {
  ordered_json json = ordered_json::object();
  json["version"] = version;
  if (buildNumber) json["buildNumber"] = *buildNumber;
  json["platform"] = platform;
  json["channel"] = channel;
  json["mandatory"] = mandatory;
  if (freshInstall) json["freshInstall"] = freshInstall->toJson();
  json["release"] = release;
  if (rollout) json["rollout"] = rollout->toJson();
  return json;
}

DesktopVersionInfo ReleaseIndexItem::versionInfo() const {
  DesktopVersionInfo info = DesktopVersionInfo::fromParts(version);
  if (buildNumber && *buildNumber >= 1) info.buildNumber = *buildNumber;
  return info;
}

ReleaseIndex ReleaseIndex::fromJson(const ordered_json& json) {
  fj::requireObject(json, "app-archive.json");
  const auto schema = fj::optionalInteger(json, "schemaVersion");
  if (schema != 3) indexFail("Release index must include schemaVersion 3.");
  ReleaseIndex index;
  index.appName = fj::optionalString(json, "appName").value_or("");
  if (const auto* policy = fj::member(json, "supportPolicy"); policy != nullptr && !policy->is_null()) {
    index.supportPolicy = indexReadSupportPolicy(*policy);
  }
  if (const auto* signature = fj::member(json, "signature"); signature != nullptr && !signature->is_null()) {
    index.signature = ReleaseSignature::fromJson(*signature);
  }
  if (const auto* items = fj::member(json, "items"); items != nullptr && !items->is_null()) {
    if (!items->is_array()) throw FeedTypeError("items", "List", fj::typeName(*items));
    for (const auto& element : *items) index.items.push_back(indexReadItem(fj::requireObject(element, "items")));
  }
  return index;
}

ordered_json ReleaseIndex::toJson() const {
  ordered_json json = ordered_json::object();
  json["schemaVersion"] = 3;
  json["appName"] = appName;
  if (supportPolicy) json["supportPolicy"] = supportPolicy->toJson();
  ordered_json list = ordered_json::array();
  for (const auto& item : items) list.push_back(item.toJson());
  json["items"] = std::move(list);
  if (signature) json["signature"] = signature->toJson();
  return json;
}

ordered_json ReleaseIndex::toCanonicalSignatureJson() const { return canonicalSignedForm(toJson(), signature); }

std::string ReleaseIndex::canonicalSignatureBytes() const { return writeCanonicalJson(toCanonicalSignatureJson()); }

std::optional<ReleaseIndexItem> selectReleaseIndexItem(const DesktopVersionInfo& running, const ReleaseIndex& index,
                                                       std::string_view platform, std::string_view channel) {
  std::vector<std::pair<const ReleaseIndexItem*, DesktopVersionInfo>> newer;
  for (const auto& item : index.items) {
    if (item.platform != platform || item.channel != channel) continue;
    if (item.rollout && item.rollout->percentage < 100) continue;
    DesktopVersionInfo info = item.versionInfo();
    if (compareDesktopVersions(info, running) > 0) newer.emplace_back(&item, std::move(info));
  }
  if (newer.empty()) return std::nullopt;
  std::stable_sort(newer.begin(), newer.end(),
                   [](const auto& a, const auto& b) { return compareDesktopVersions(a.second, b.second) < 0; });
  return *newer.back().first;
}

}  // namespace tarvik
