#include "app/updater/update_app/tarvik_update_config.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TarvikUpdateConfig configuredForTest() {
  TarvikUpdateConfig config;
  config.feedUrl = "https://Updates.Example.com/desktop/updates/app-archive.json";
  config.releasePublicKeys = {{"release-000000000000000000000001", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="}};
  return config;
}

TEST(TarvikUpdateConfig, FeedAddressMustBeAbsoluteHttpsWithAHost) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"  https://Updates.Example.com/desktop/updates/app-archive.json ",
       "https://updates.example.com/desktop/updates/app-archive.json"},
      {"http://updates.example.com/desktop/updates/app-archive.json", std::nullopt},
      {"/desktop/updates/app-archive.json", std::nullopt},
      {"https:///desktop/updates/app-archive.json", std::nullopt},
      {"https://exa mple.com/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [feed, want] : cases) {
    TarvikUpdateConfig config = configuredForTest();
    config.feedUrl = feed;
    EXPECT_EQ(config.feedUri(), want) << feed;
    EXPECT_EQ(config.missingOn(DesktopPlatform::linuxDesktop).empty(), want.has_value()) << feed;
  }
}

TEST(TarvikUpdateConfig, MissingSettingsAreListedInOrder) {
  EXPECT_TRUE(configuredForTest().missingOn(DesktopPlatform::windows).empty());
  TarvikUpdateConfig bare;
  bare.feedUrl = "ftp://example.com/app-archive.json";
  bare.windowsPackageId = "  ";
  bare.linuxPackageId = "";
  for (const auto platform : {DesktopPlatform::windows, DesktopPlatform::linuxDesktop}) {
    EXPECT_EQ(bare.missingOn(platform), (std::vector<std::string>{"피드 주소", "서명 공개키", "패키지 ID"}));
  }
  TarvikUpdateConfig windowsOnly = configuredForTest();
  windowsOnly.linuxPackageId = " ";
  EXPECT_EQ(windowsOnly.packageIdOn(DesktopPlatform::windows), "tarvik");
  EXPECT_EQ(windowsOnly.missingOn(DesktopPlatform::linuxDesktop), (std::vector<std::string>{"패키지 ID"}));
}

TEST(TarvikUpdateConfig, BuiltInConfigurationHoldsNoKeyUnlessTheBuildGivesOne) {
  const auto& config = TarvikUpdateConfig::builtIn();
  EXPECT_EQ(config.channel, "stable");
  EXPECT_TRUE(config.feedUri().has_value());
  // The release key is a build setting; whatever it is, it must be a usable key set.
  if (!config.releasePublicKeys.empty()) {
    EXPECT_NO_THROW(normalizeReleasePublicKeys(config.releasePublicKeys));
  }
  EXPECT_EQ(updatePlatformName(DesktopPlatform::linuxDesktop), "linux");
  EXPECT_EQ(updatePlatformName(DesktopPlatform::windows), "windows");
}

}  // namespace
}  // namespace tarvik
