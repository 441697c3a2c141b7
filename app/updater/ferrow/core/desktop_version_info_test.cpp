#include "app/updater/ferrow/core/feed/desktop_version_info.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Opt = std::optional<std::string_view>;

TEST(DesktopVersionInfo, FromPartsNormalisesAndFindsTheBuildNumber) {
  struct Case {
    Opt name;
    Opt build;
    std::optional<std::string> normalized;
    std::optional<std::int64_t> buildNumber;
  };
  const Case cases[] = {
      {"1.4.0+57", std::nullopt, "1.4.0", 57},
      {"2.0.0-beta.1", " 12 ", "2.0.0-beta.1", 12},
      {" 1.0.0-rc-1+build.5 ", std::nullopt, "1.0.0-rc-1", std::nullopt},
      {"1.4.0+57", "x", "1.4.0", 57},
      {"1.4.0+57", "8", "1.4.0", 8},
      {"", "57", std::nullopt, 57},
      {std::nullopt, "  ", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto info = DesktopVersionInfo::fromParts(c.name, c.build);
    EXPECT_EQ(info.normalizedVersion, c.normalized) << c.name.value_or("-");
    EXPECT_EQ(info.buildNumber, c.buildNumber) << c.name.value_or("-");
    EXPECT_EQ(info.version.has_value(), c.normalized.has_value());
  }
  for (const char* bad : {"1.4", "v1.4.0", "01.4.0", "1.4.0-", "1.4.0-01", "1.4.0+", "1..0", "1.4.0.1",
                          "99999999999999999999.0.0"}) {
    try {
      DesktopVersionInfo::fromParts(bad);
      ADD_FAILURE() << bad;
    } catch (const platform::FormatError& e) {
      EXPECT_EQ(e.message(), "Could not parse \"" + std::string(bad) + "\".");
    }
  }
}

TEST(DesktopVersionInfo, SemanticPrecedenceOrdersTheStandardChain) {
  const char* chain[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                         "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.2.0", "1.10.0", "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    const auto a = DesktopVersionInfo::fromParts(chain[i]);
    const auto b = DesktopVersionInfo::fromParts(chain[i + 1]);
    EXPECT_LT(compareDesktopVersions(a, b), 0) << chain[i] << " < " << chain[i + 1];
    EXPECT_GT(compareDesktopVersions(b, a), 0);
  }
  EXPECT_EQ(compareDesktopVersions(DesktopVersionInfo::fromParts("1.0.0-x.99999999999999999999"),
                                   DesktopVersionInfo::fromParts("1.0.0-x.100000000000000000000")),
            -1);
}

TEST(DesktopVersionInfo, BuildNumbersDecideWhenBothSidesHaveOne) {
  const auto v = [](Opt name, Opt build = std::nullopt) { return DesktopVersionInfo::fromParts(name, build); };
  struct Case {
    DesktopVersionInfo a;
    DesktopVersionInfo b;
    int want;
  };
  const Case cases[] = {
      {v("2.0.0", "10"), v("1.5.0", "20"), -1},
      {v("1.0.0+7"), v("1.0.0", "7"), 0},
      {v("2.0.0"), v("1.0.0", "99"), 1},
      {v(std::nullopt, "57"), v("9.0.0"), 0},
      {v(std::nullopt, "57"), v(std::nullopt, "58"), -1},
      {v("1.0.0+1"), v("1.0.0+1-x"), 0},
  };
  for (const auto& c : cases) {
    const int got = compareDesktopVersions(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.want) << c.a.versionName.value_or("-") << " vs " << c.b.versionName.value_or("-");
  }
}

}  // namespace
}  // namespace tarvik
