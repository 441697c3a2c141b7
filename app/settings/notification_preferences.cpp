#include "app/settings/notification_preferences.hpp"

#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace tarvik {

namespace {

bool& notificationPreferenceField(NotificationPreferences& preferences, NotificationPreference preference) {
  switch (preference) {
    case NotificationPreference::approval: return preferences.approval;
    case NotificationPreference::failure: return preferences.failure;
    case NotificationPreference::limit: return preferences.limit;
    case NotificationPreference::sound: return preferences.sound;
    case NotificationPreference::quietHours: return preferences.quietHours;
  }
  throw platform::ArgumentError("preference", "is not a notification preference");
}

NotificationPreference preferenceOfKind(DesktopAttentionKind kind) {
  switch (kind) {
    case DesktopAttentionKind::approval: return NotificationPreference::approval;
    case DesktopAttentionKind::failure: return NotificationPreference::failure;
    case DesktopAttentionKind::limit: return NotificationPreference::limit;
  }
  throw platform::ArgumentError("kind", "is not a notification kind");
}

}  // namespace

bool NotificationPreferences::value(NotificationPreference preference) const {
  auto copy = *this;
  return notificationPreferenceField(copy, preference);
}

NotificationPreferences NotificationPreferences::withValue(NotificationPreference preference, bool value) const {
  auto copy = *this;
  notificationPreferenceField(copy, preference) = value;
  return copy;
}

bool NotificationPreferences::allows(DesktopAttentionKind kind) const { return value(preferenceOfKind(kind)); }

NotificationPreferences NotificationPreferences::fromJson(const nlohmann::ordered_json& json) {
  if (!json.is_object()) throw platform::FormatError("notification preferences are not an object");
  NotificationPreferences out;
  for (const auto preference : platform::enumValues<NotificationPreference>()) {
    const auto name = platform::enumValueName(preference);
    const auto it = json.find(name);
    if (it == json.end() || !it->is_boolean()) {
      throw platform::FormatError("notification preference \"" + std::string(name) + "\" is not a boolean");
    }
    notificationPreferenceField(out, preference) = it->get<bool>();
  }
  return out;
}

nlohmann::ordered_json NotificationPreferences::toJson() const {
  auto json = nlohmann::ordered_json::object();
  for (const auto preference : platform::enumValues<NotificationPreference>()) {
    json[std::string(platform::enumValueName(preference))] = value(preference);
  }
  return json;
}

NotificationSnapshot NotificationSnapshot::copyWith(const NotificationSnapshotChange& change) const {
  auto copy = *this;
  if (change.preferences) copy.preferences = *change.preferences;
  if (change.pending) copy.pending = *change.pending;
  if (change.due) copy.due = *change.due;
  if (change.cancelDigest) copy.cancelDigest = *change.cancelDigest;
  if (change.clearPending) {
    copy.pending.clear();
    copy.due.reset();
  }
  return copy;
}

NotificationSnapshot NotificationSnapshot::fromJson(const nlohmann::ordered_json& json) {
  using platform::FormatError;
  if (!json.is_object()) throw FormatError("the notification snapshot is not an object");
  const auto version = json.find("version");
  if (version == json.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1) {
    throw FormatError("the notification snapshot's version is not 1");
  }
  NotificationSnapshot out;
  const auto preferences = json.find("preferences");
  if (preferences == json.end()) throw FormatError("the notification snapshot has no preferences");
  out.preferences = NotificationPreferences::fromJson(*preferences);

  const auto pending = json.find("pending");
  if (pending == json.end() || !pending->is_array()) throw FormatError("pending notifications are not a list");
  for (const auto& item : *pending) {
    const auto kind =
        item.is_string() ? platform::enumFromName<DesktopAttentionKind>(item.get<std::string>()) : std::nullopt;
    if (!kind) throw FormatError("a pending notification names no kind: " + item.dump());
    if (std::find(out.pending.begin(), out.pending.end(), *kind) == out.pending.end()) out.pending.push_back(*kind);
  }

  const auto due = json.find("due");
  if (due == json.end() || !(due->is_null() || due->is_number_integer())) {
    throw FormatError("the digest time is neither a whole number nor null");
  }
  if (due->is_number_integer()) {
    out.due = platform::WallTime(std::chrono::milliseconds(due->get<std::int64_t>()));
  }

  const auto cancel = json.find("cancelDigest");
  if (cancel != json.end() && !cancel->is_null()) {
    if (!cancel->is_boolean()) throw FormatError("the digest cancel flag is not a boolean");
    out.cancelDigest = cancel->get<bool>();
  }

  if (!out.pending.empty() && !out.due) throw FormatError("pending notifications have no digest time");
  if (!out.pending.empty() && out.cancelDigest)
    throw FormatError("pending notifications while the digest is cancelled");
  return out;
}

nlohmann::ordered_json NotificationSnapshot::toJson() const {
  auto json = nlohmann::ordered_json::object();
  json["version"] = 1;
  json["preferences"] = preferences.toJson();
  auto names = nlohmann::ordered_json::array();
  for (const auto kind : pending) names.push_back(std::string(platform::enumValueName(kind)));
  json["pending"] = std::move(names);
  if (due) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(due->time_since_epoch()).count();
    json["due"] = static_cast<std::int64_t>(ms);
  } else {
    json["due"] = nullptr;
  }
  json["cancelDigest"] = cancelDigest;
  return json;
}

}  // namespace tarvik
