#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

// Two readings of ISO-8601 text live here, and they differ on purpose where a time has no
// zone: the program's own records (`DateTime`) write local times without one, so such a
// time is local; the cloud's replies (`parseIsoWallTime`) always mean UTC.

using Microseconds = std::chrono::sys_time<std::chrono::microseconds>;

/// A moment, and whether it is shown in UTC or in local time. Stored records write local
/// times without a zone and UTC times with a final "Z".
struct DateTime {
  Microseconds instant{};
  bool isUtc = false;

  bool operator==(const DateTime&) const = default;

  static DateTime nowLocal();
  static DateTime nowUtc();
  DateTime toUtc() const { return DateTime{instant, true}; }
};

/// "2025-03-01T14:05:09.123" then three more digits when the microseconds are not zero,
/// then "Z" for a UTC time.
std::string formatIsoDateTime(const DateTime& time);

/// Reads ISO-8601 dates and date-times: extended or basic form, "T" or a space before
/// the time, optional fraction (up to microseconds; more digits are cut), optional "Z" or
/// offset. A time without a zone is local. Throws `FormatError` otherwise.
DateTime parseIsoDateTime(std::string_view text);

/// Reads the date-times of the cloud's replies: "2026-01-02T03:04:05Z",
/// "2026-01-02T03:04:05.123+09:00" or "2026-01-02 03:04:05" (no zone: taken as UTC), or a
/// date alone; extended form only, fraction up to nanoseconds. None when the text is not
/// such a time. The result is a `platform::WallTime`.
std::optional<std::chrono::system_clock::time_point> parseIsoWallTime(std::string_view text);

/// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC, milliseconds cut.
std::string formatIsoWallTime(std::chrono::system_clock::time_point time);

}  // namespace tarvik
