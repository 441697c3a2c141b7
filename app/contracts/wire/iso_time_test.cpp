#include "app/contracts/wire/iso_time.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tarvik {
namespace {

using platform::FormatError;

TEST(IsoDateTime, WritesLocalWithoutZoneAndUtcWithZ) {
  const auto utc = parseIsoDateTime("2025-03-01T10:00:00.123456Z");
  EXPECT_EQ(formatIsoDateTime(utc), "2025-03-01T10:00:00.123456Z");
  EXPECT_EQ(formatIsoDateTime(parseIsoDateTime("20250301T120000+02:00")), "2025-03-01T10:00:00.000Z");
  const auto local = parseIsoDateTime("2025-03-01 10:00:00.5");
  EXPECT_FALSE(local.isUtc);
  EXPECT_EQ(formatIsoDateTime(local), "2025-03-01T10:00:00.500");
  EXPECT_EQ(local.toUtc().instant, local.instant);
  EXPECT_THROW(parseIsoDateTime("2025-13-01"), FormatError);
  EXPECT_THROW(parseIsoDateTime("soon"), FormatError);
}

TEST(IsoWallTime, ParsesZonesAndFractionsAndRefusesJunk) {
  EXPECT_EQ(parseIsoWallTime("2026-01-01T09:00:00+09:00"), parseIsoWallTime("2026-01-01T00:00:00Z"));
  EXPECT_EQ(parseIsoWallTime("2026-01-01T00:00:00.5Z").value() - parseIsoWallTime("2026-01-01T00:00:00Z").value(),
            std::chrono::milliseconds(500));
  for (const char* junk : {"", "2026-13-01T00:00:00Z", "2026-01-01T25:00:00Z", "2026-01-01T00:00:00Q", "soon"}) {
    EXPECT_FALSE(parseIsoWallTime(junk)) << junk;
  }
  // Without a zone a cloud time is UTC, where a record's time is local.
  EXPECT_EQ(parseIsoWallTime("2026-01-01 00:00:00"), parseIsoWallTime("2026-01-01T00:00:00Z"));
  const auto time = *parseIsoWallTime("2026-03-04T05:06:07.089Z");
  EXPECT_EQ(formatIsoWallTime(time), "2026-03-04T05:06:07.089Z");
}

}  // namespace
}  // namespace tarvik
