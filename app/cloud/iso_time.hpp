#pragma once

#include "platform/async/clock.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// Parses ISO-8601 date-times such as "2026-01-02T03:04:05Z", "2026-01-02T03:04:05.123+09:00"
/// or "2026-01-02 03:04:05" (no zone: taken as UTC). None when the text is not such a time.
std::optional<platform::WallTime> parseIsoTime(std::string_view text);

/// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC.
std::string formatIsoTime(platform::WallTime time);

}  // namespace tarvik
