#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tarvik {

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

}  // namespace tarvik
