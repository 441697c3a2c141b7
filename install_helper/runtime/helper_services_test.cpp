#include "install_helper/runtime/helper_services.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>
#include <syslog.h>

#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ferrow::helper {
namespace helper_services_test {

TEST(HelperServices, ReadyTokensAreFreshBase64UrlWithoutPadding) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const std::string lastCharacters = "AEIMQUYcgkosw048";
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string token = makeSecureReadyToken();
    ASSERT_EQ(token.size(), 43u);
    EXPECT_EQ(token.find_first_not_of(alphabet), std::string::npos) << token;
    EXPECT_NE(lastCharacters.find(token.back()), std::string::npos) << token;
    EXPECT_TRUE(seen.insert(token).second) << token;
  }
}

TEST(HelperServices, Base64UrlEncodingOfKnownBytes) {
  std::array<std::uint8_t, 32> zeros{};
  EXPECT_EQ(encodeBase64UrlNoPadding(zeros), std::string(43, 'A'));
  std::array<std::uint8_t, 32> ones{};
  ones.fill(0xFF);
  EXPECT_EQ(encodeBase64UrlNoPadding(ones), std::string(42, '_') + "8");
  std::array<std::uint8_t, 32> counting{};
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i * 8 + 3);
  // Same bytes through the standard alphabet, "+" and "/" mapped, padding dropped.
  EXPECT_EQ(encodeBase64UrlNoPadding(counting), "AwsTGyMrMztDS1NbY2tze4OLk5ujq7O7w8vT2-Pr8_s");
}

TEST(HelperServices, Sha256IsTheStandardDigest) {
  EXPECT_EQ(sha256HexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256HexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hexLower(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
}

TEST(HelperServices, ClockIsUnixMilliseconds) {
  const std::int64_t now = unixTimeMilliseconds();
  EXPECT_GT(now, 1'700'000'000'000);  // after November 2023
  EXPECT_LT(now, 4'102'444'800'000);  // before 2100
  EXPECT_GE(unixTimeMilliseconds(), now);
}

TEST(HelperServices, EventTableHasSixtyFixedRows) {
  int errors = 0;
  for (std::size_t i = 0; i < kHelperEventCount; ++i) {
    const auto row = helperEventRow(i);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id, 1000 + static_cast<int>(i));
    if (row->type == HelperEventType::error) ++errors;
  }
  EXPECT_EQ(errors, 47);
  EXPECT_EQ(helperEventRow(0), (HelperEventRow{1000, HelperEventType::information, "helper scheduled"}));
  EXPECT_EQ(helperEventRow(6), (HelperEventRow{1006, HelperEventType::error, "backup failure"}));
  EXPECT_EQ(helperEventRow(16), (HelperEventRow{1016, HelperEventType::information, "relaunch attempt"}));
  EXPECT_EQ(helperEventRow(59), (HelperEventRow{1059, HelperEventType::error, "protected activation failure"}));
  EXPECT_FALSE(helperEventRow(60));
  EXPECT_EQ(helperSyslogEntry(0), (HelperSyslogEntry{LOG_INFO, "1000 helper scheduled"}));
  EXPECT_EQ(helperSyslogEntry(47), (HelperSyslogEntry{LOG_ERR, "1047 protected authorization failure"}));
  EXPECT_FALSE(helperSyslogEntry(60));
  reportWindowsHelperEvent(60);
  reportWindowsHelperEvent(static_cast<std::size_t>(-1));
}

TEST(HelperServices, IgnoredFailuresLogTheReasonNeverTheFailureText) {
  const std::string path = "/var/lib/ferrow/private/state.json";
  const std::vector<std::pair<std::exception_ptr, int>> cases{
      {std::make_exception_ptr(std::runtime_error("cannot remove " + path)), LOG_DEBUG},
      {std::make_exception_ptr(tarvik::platform::StateError("LOCKED", path)), LOG_ERR},
      {std::make_exception_ptr(tarvik::platform::ArgumentError("path", path)), LOG_ERR},
      {std::exception_ptr(), LOG_DEBUG},
  };
  for (const auto& [failure, priority] : cases) {
    const auto entry = ignoredHelperFailureEntry("clean-up while another failure is reported", failure);
    EXPECT_EQ(entry.priority, priority);
    EXPECT_NE(entry.message.find("(clean-up while another failure is reported)"), std::string::npos) << entry.message;
    EXPECT_EQ(entry.message.find(path), std::string::npos) << entry.message;
  }
  try {
    throw tarvik::platform::StateError("LOCKED", path);
  } catch (...) {
    ignoreHelperFailure("a broken invariant on a clean-up path is logged, not thrown");
  }
}

}  // namespace helper_services_test
}  // namespace ferrow::helper
