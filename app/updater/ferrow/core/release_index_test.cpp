#include "app/updater/ferrow/core/feed/release_index.hpp"

#include "app/updater/ferrow/core/feed/feed_fields.hpp"
#include "app/updater/ferrow/core/feed_test_support.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using nlohmann::ordered_json;

ordered_json indexWithItem(ordered_json item) {
  if (!item.contains("release")) item["release"] = "https://feed.example.com/release.json";
  return {{"schemaVersion", 3}, {"items", ordered_json::array({item})}};
}

TEST(ReleaseIndex, RefusalsCarryTheirMessages) {
  const std::pair<ordered_json, std::string> cases[] = {
      {{{"schemaVersion", 2}}, "Release index must include schemaVersion 3."},
      {{{"appName", "x"}}, "Release index must include schemaVersion 3."},
      {{{"schemaVersion", 3}, {"supportPolicy", "1.0.0"}}, "Release index supportPolicy must be an object."},
      {{{"schemaVersion", 3}, {"supportPolicy", {{"minimumSupportedVersion", " "}}}},
       "supportPolicy.minimumSupportedVersion must be a non-empty string."},
      {{{"schemaVersion", 3}, {"supportPolicy", {{"minimumSupportedVersion", "1.0.0"}, {"enforcedAfter", 5}}}},
       "supportPolicy.enforcedAfter must be a non-empty ISO-8601 string."},
      {{{"schemaVersion", 3}, {"items", {{{"version", "1.0.0"}, {"platform", "linux"}, {"release", nullptr}}}}},
       "Release index schema v3 items must include release."},
      {indexWithItem({{"version", " "}, {"platform", "linux"}}), "Release index identity fields must be non-empty strings."},
      {indexWithItem({{"version", "1.0.0"}}), "Release index identity fields must be non-empty strings."},
      {indexWithItem({{"version", "1.0.0"}, {"platform", "linux"}, {"channel", ""}}),
       "Release index identity fields must be non-empty strings."},
      {indexWithItem({{"version", "1.0.0"}, {"platform", "linux"}, {"freshInstall", true}}),
       "Release index freshInstall must be an object."},
      {indexWithItem({{"version", "1.0.0"}, {"platform", "linux"}, {"freshInstall", {{"downloadUrl", " "}}}}),
       "freshInstall.downloadUrl must be a non-empty string."},
      {indexWithItem({{"version", "1.0.0"}, {"platform", "linux"},
                      {"freshInstall", {{"downloadUrl", "https://e/"}, {"message", 1}}}}),
       "freshInstall.message must be a string when present."},
      {indexWithItem({{"version", "1.0.0"}, {"platform", "linux"}, {"rollout", 100}}),
       "Release index rollout must be an object."},
      {indexWithItem({{"version", "1.0.0"}, {"platform", "linux"}, {"rollout", {{"percentage", 101}, {"salt", "s"}}}}),
       "Release rollout percentage must be an integer from 0 to 100."},
      {indexWithItem({{"version", "1.0.0"}, {"platform", "linux"}, {"rollout", {{"percentage", -1}, {"salt", "s"}}}}),
       "Release rollout percentage must be an integer from 0 to 100."},
      {indexWithItem({{"version", "1.0.0"}, {"platform", "linux"}, {"rollout", {{"percentage", 50.0}, {"salt", "s"}}}}),
       "Release rollout percentage must be an integer from 0 to 100."},
      {indexWithItem({{"version", "1.0.0"}, {"platform", "linux"}, {"rollout", {{"percentage", 50}, {"salt", " "}}}}),
       "Release rollout salt must be a non-empty string."},
  };
  for (const auto& [json, message] : cases) {
    try {
      ReleaseIndex::fromJson(json);
      ADD_FAILURE() << "accepted: " << json.dump();
    } catch (const platform::FormatError& e) {
      EXPECT_EQ(e.message(), message) << json.dump();
    }
  }
  for (const ordered_json& json :
       {ordered_json{{"schemaVersion", "3"}}, indexWithItem({{"version", 1}, {"platform", "linux"}}),
        indexWithItem({{"version", "1.0.0"}, {"platform", "linux"}, {"mandatory", "true"}}),
        indexWithItem({{"version", "1.0.0"}, {"platform", "linux"}, {"buildNumber", "7"}}),
        ordered_json{{"schemaVersion", 3}, {"items", {1}}}, ordered_json{{"schemaVersion", 3}, {"items", {{"a", 1}}}},
        ordered_json{{"schemaVersion", 3}, {"signature", "ed25519"}}}) {
    EXPECT_THROW(ReleaseIndex::fromJson(json), FeedTypeError) << json.dump();
  }
}

TEST(ReleaseIndex, CanonicalBytesOfTheFixtureMatchTheGolden) {
  const auto index = ReleaseIndex::fromJson(feed_test::readTestJson("release_index_fixture.json"));
  EXPECT_EQ(index.canonicalSignatureBytes(), feed_test::readTestFile("release_index_canonical.golden"));
  ASSERT_EQ(index.items.size(), 2u);
  EXPECT_EQ(index.items[0].buildNumber, 12) << "shortVersion stands in for buildNumber";
  EXPECT_EQ(index.items[1].buildNumber, 15) << "buildNumber wins over shortVersion";
  EXPECT_EQ(index.items[1].channel, "beta");
}

TEST(ReleaseIndex, SignedFormOfTheSmallestIndex) {
  const auto index = ReleaseIndex::fromJson(ordered_json::parse(
      R"({"appName": "App", "schemaVersion": 3, "items": [{"version": "1.2.0", "shortVersion": 12,
          "platform": "windows", "release": "https://example.com/r.json"}]})"));
  EXPECT_EQ(index.canonicalSignatureBytes(),
            R"({"appName":"App","items":[{"buildNumber":12,"channel":"stable","mandatory":false,"platform":"windows",)"
            R"("release":"https://example.com/r.json","version":"1.2.0"}],"schemaVersion":3})");
}

TEST(ReleaseIndex, SupportPolicyAppliesToOlderVersionsFromItsInstant) {
  const auto index = ReleaseIndex::fromJson(feed_test::readTestJson("release_index_fixture.json"));
  const auto& policy = *index.supportPolicy;
  EXPECT_EQ(formatFeedInstant(policy.enforcedAfter), "2025-02-28T15:00:00.000Z");
  const auto old = DesktopVersionInfo::fromParts("1.1.9");
  EXPECT_TRUE(policy.appliesTo(old));
  EXPECT_FALSE(policy.appliesTo(DesktopVersionInfo::fromParts("1.2.0")));
  EXPECT_TRUE(policy.appliesTo(DesktopVersionInfo::fromParts("1.2.0-rc.1")));
  EXPECT_TRUE(policy.isEnforced(old, policy.enforcedAfter));
  EXPECT_FALSE(policy.isEnforced(old, policy.enforcedAfter - std::chrono::microseconds(1)));
  EXPECT_FALSE(policy.isEnforced(DesktopVersionInfo::fromParts("2.0.0"), policy.enforcedAfter));
  ReleaseSupportPolicy byBuild{"1.0.0+50", policy.enforcedAfter};
  EXPECT_TRUE(byBuild.appliesTo(DesktopVersionInfo::fromParts("3.0.0", "49"))) << "build numbers decide";
}

struct SelectCase {
  const char* name;
  const char* running;
  const char* runningBuild;
  std::vector<ordered_json> items;
  std::optional<std::size_t> want;
};

TEST(ReleaseIndex, SelectionPicksTheNewestEligibleItem) {
  const auto item = [](const char* version, std::optional<int> build = std::nullopt, ordered_json extra = {}) {
    ordered_json j{{"version", version}, {"platform", "linux"}, {"release", "https://e/r.json"}};
    if (build) j["buildNumber"] = *build;
    if (extra.is_object()) j.update(extra);
    return j;
  };
  const SelectCase cases[] = {
      {"build numbers decide", "1.0.0", "1", {item("2.0.0", 10), item("1.5.0", 20)}, 1},
      {"release beats its candidate", "1.0.0", nullptr, {item("2.0.0"), item("2.0.0-rc.1")}, 0},
      {"ties go to the later item", "1.0.0", nullptr, {item("2.0.0", 5), item("2.0.0+5")}, 1},
      {"nothing newer", "2.0.0", nullptr, {item("2.0.0"), item("1.9.9")}, std::nullopt},
      {"rollout 100 only", "1.0.0", nullptr,
       {item("3.0.0", std::nullopt, {{"rollout", {{"percentage", 99}, {"salt", "s"}}}}),
        item("2.0.0", std::nullopt, {{"rollout", {{"percentage", 100}, {"salt", "s"}}}}),
        item("4.0.0", std::nullopt, {{"rollout", {{"percentage", 0}, {"salt", "s"}}}})},
       1},
      {"other channel and platform", "1.0.0", nullptr,
       {item("3.0.0", std::nullopt, {{"channel", " beta "}}), item("3.0.0", std::nullopt, {{"platform", "windows"}}),
        item("3.0.0", std::nullopt, {{"platform", "Linux"}}), item("1.5.0")},
       3},
      {"running without build: versions decide", "1.0.0", nullptr, {item("0.9.0", 99), item("1.1.0", 2)}, 1},
      {"running by build only", nullptr, "10", {item("9.0.0"), item("1.0.0", 11), item("8.0.0", 9)}, 1},
      {"build below 1 does not count", "1.0.0", "5", {item("1.0.1+4", 0)}, std::nullopt},
      {"mandatory and fresh-install items are selected too", "1.0.0", nullptr,
       {item("2.0.0", std::nullopt, {{"mandatory", true}, {"freshInstall", {{"downloadUrl", "https://e/d"}}}})}, 0},
      {"a bad version elsewhere is ignored", "1.0.0", nullptr,
       {item("banana", std::nullopt, {{"platform", "windows"}}), item("2.0.0")}, 1},
  };
  for (const auto& c : cases) {
    ordered_json json{{"schemaVersion", 3}, {"items", c.items}};
    const auto index = ReleaseIndex::fromJson(json);
    const auto running = DesktopVersionInfo::fromParts(c.running ? std::optional<std::string_view>(c.running) : std::nullopt,
                                                       c.runningBuild ? std::optional<std::string_view>(c.runningBuild)
                                                                      : std::nullopt);
    const auto got = selectReleaseIndexItem(running, index, "linux", "stable");
    if (!c.want) {
      EXPECT_FALSE(got.has_value()) << c.name;
    } else {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(*got, index.items[*c.want]) << c.name;
    }
  }
}

TEST(ReleaseIndex, ABadVersionOnTheClientsChannelFailsTheCheck) {
  const auto index = ReleaseIndex::fromJson(indexWithItem({{"version", "banana"}, {"platform", "linux"}}));
  try {
    selectReleaseIndexItem(DesktopVersionInfo::fromParts("1.0.0"), index, "linux", "stable");
    ADD_FAILURE() << "a bad version was selected past";
  } catch (const platform::FormatError& e) {
    EXPECT_EQ(e.message(), "Could not parse \"banana\".");
  }
  const auto held = ReleaseIndex::fromJson(
      indexWithItem({{"version", "banana"}, {"platform", "linux"}, {"rollout", {{"percentage", 10}, {"salt", "s"}}}}));
  EXPECT_FALSE(selectReleaseIndexItem(DesktopVersionInfo::fromParts("1.0.0"), held, "linux", "stable"));
}

}  // namespace
}  // namespace tarvik
