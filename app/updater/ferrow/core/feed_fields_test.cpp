#include "app/updater/ferrow/core/feed/feed_fields.hpp"

#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(FeedAddress, NormalisesAsTheSignerDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTPS://Feed.Example.COM:443/a/./b/../c", "https://feed.example.com/a/c"},
      {"http://example.com:80/x", "http://example.com/x"},
      {"https://example.com:8443/x", "https://example.com:8443/x"},
      {"http://example.com:443/x", "http://example.com:443/x"},
      {"https://example.com/%7euser/%41%2f%3a", "https://example.com/~user/A%2F%3A"},
      {"https://example.com/p?q=%7e%2f&r=1#f%2d%2a", "https://example.com/p?q=~%2F&r=1#f-%2A"},
      {"https://example.com/a/../../b", "https://example.com/b"},
      {"file:///srv/feed/./release.json", "file:///srv/feed/release.json"},
      {"../relative/./release.json", "../relative/./release.json"},
      {"/./file:///srv/feed/release.json", "/./file:///srv/feed/release.json"},
      {"file:/.//x/../y", "file:/.//y"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(normalizeFeedAddress(in), want) << in;
    EXPECT_EQ(normalizeFeedAddress(want), want) << "normalising again changes " << want;
  }
  EXPECT_THROW(normalizeFeedAddress("https://exa mple.com/"), platform::FormatError);
  EXPECT_THROW(normalizeFeedAddress("http://[::1"), platform::FormatError);
  EXPECT_THROW(normalizeFeedAddress("https://example.com:443R/x"), platform::FormatError);
  EXPECT_EQ(normalizeFeedAddress("http://[::1]:80/x"), "http://[::1]/x");
}

TEST(FeedAddress, PartsNameSchemeHostAndFragment) {
  const auto parts = feedAddressParts("HTTP://Example.com/a#frag");
  EXPECT_EQ(parts.scheme, "http");
  EXPECT_EQ(parts.host, "Example.com");
  EXPECT_TRUE(parts.hasFragment);
  EXPECT_TRUE(feedAddressParts("file:/srv/a.zip").host.empty());
  EXPECT_TRUE(feedAddressParts("/a.zip").scheme.empty());
}

TEST(FeedJson, TextOfAnyValueStaysBoundedInDepth) {
  const auto object = nlohmann::ordered_json::parse(R"({"n": 10, "s": "text", "l": [1, {"a": null}]})");
  EXPECT_EQ(feed_json::textOf(object["n"]), "10");
  EXPECT_EQ(feed_json::textOf(object["s"]), "text");
  EXPECT_EQ(feed_json::textOf(object["l"]), R"([1,{"a":null}])");
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_THROW(feed_json::textOf(nlohmann::ordered_json::parse(deep)), platform::FormatError);
}

}  // namespace
}  // namespace tarvik
