#pragma once

#include "platform/async/clock.hpp"
#include "platform/base/enum_names.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvik {

/// What a notification request is about.
enum class DesktopAttentionKind { approval, failure, limit };

/// The five notification preferences, in the order they are written.
enum class NotificationPreference { approval, failure, limit, sound, quietHours };

/// Which notifications a person wants and how. Held digests run from 22:00 to 08:00 local time
/// while `quietHours` is on.
struct NotificationPreferences {
  bool approval = true;
  bool failure = true;
  bool limit = true;
  bool sound = false;
  bool quietHours = true;

  bool value(NotificationPreference preference) const;
  NotificationPreferences withValue(NotificationPreference preference, bool value) const;
  bool allows(DesktopAttentionKind kind) const;

  /// Requires an object with all five keys as booleans; FormatError otherwise.
  static NotificationPreferences fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  bool operator==(const NotificationPreferences&) const = default;
};

/// The changes `NotificationSnapshot::copyWith` makes; a field left empty keeps the value.
struct NotificationSnapshotChange {
  std::optional<NotificationPreferences> preferences{};
  std::optional<std::vector<DesktopAttentionKind>> pending{};
  std::optional<std::optional<platform::WallTime>> due{};
  std::optional<bool> cancelDigest{};
  /// Empties `pending` and removes `due` whatever else is given.
  bool clearPending = false;
};

/// The stored notification state: the preferences and the digest held for the current quiet-hours
/// period.
///
/// Invariants (checked when reading the stored form): a non-empty `pending` has a `due`, and
/// `pending` is empty while `cancelDigest` is set.
struct NotificationSnapshot {
  NotificationPreferences preferences{};
  /// Kinds held for the digest, in the order they were added, each at most once.
  std::vector<DesktopAttentionKind> pending{};
  std::optional<platform::WallTime> due{};
  /// A digest scheduled on the platform must be withdrawn.
  bool cancelDigest = false;

  NotificationSnapshot copyWith(const NotificationSnapshotChange& change) const;

  /// Reads the stored form; FormatError for anything it does not accept.
  static NotificationSnapshot fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  bool operator==(const NotificationSnapshot&) const = default;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::DesktopAttentionKind> {
  static constexpr std::string_view type = "DesktopAttentionKind";
  static constexpr std::array<std::string_view, 3> values{"approval", "failure", "limit"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::NotificationPreference> {
  static constexpr std::string_view type = "NotificationPreference";
  static constexpr std::array<std::string_view, 5> values{"approval", "failure", "limit", "sound", "quietHours"};
};
