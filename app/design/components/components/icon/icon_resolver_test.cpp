#include "app/design/components/components/icon/icon_resolver.hpp"

#include "app/design/components/components/icon/builtin_icons.hpp"
#include "app/design/components/components/icon/icon_test_support.hpp"
#include "app/design/core/icons/iconify_json.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace tarvik::kit {
namespace {

using namespace std::chrono_literals;

class IconResolverTest : public ::testing::Test {
 protected:
  /// A resolver with its own cache folder, reaching devcloud.
  std::unique_ptr<IconResolver> freshResolver() {
    return std::make_unique<IconResolver>(icons.access(devcloud.iconApiBase()));
  }
  void preload(IconResolver& resolver, std::vector<std::string> ids) {
    loop.runUntilComplete(resolver.preload(std::move(ids), clock));
  }
  nlohmann::json cacheFile(const std::string& prefix) {
    std::ifstream in(icons.cacheDirectory() / (prefix + ".json"));
    return nlohmann::json::parse(in);
  }

  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  IconAccessCounter icons;
  TestDevCloud devcloud{loop};
};

TEST_F(IconResolverTest, IdsNeedExactlyOneColonWithTextOnBothSides) {
  EXPECT_EQ(IconResolver::parseIconId("lucide:house"), (std::pair<std::string, std::string>{"lucide", "house"}));
  auto resolver = freshResolver();
  for (const char* id : {"house", "a:b:c", ":x", "x:"}) {
    try {
      IconResolver::parseIconId(id);
      ADD_FAILURE() << id;
    } catch (const platform::ArgumentError& error) {
      EXPECT_EQ(error.message(), "Invalid icon ID \"" + std::string(id) +
                                     "\". Expected format: \"prefix:name\" (e.g., \"lucide:home\")");
    }
    EXPECT_THROW(resolver->get(id), platform::ArgumentError) << id;
    EXPECT_THROW(preload(*resolver, {"lucide:x-unknown-1", id}), platform::ArgumentError) << id;
  }
  // The malformed id stops the whole preload before anything is loaded.
  EXPECT_EQ(icons.files + icons.requests, 0);
}

TEST_F(IconResolverTest, BuiltInGlyphsAreTheSetsOwn) {
  std::ifstream in(pinnedLucideSet());
  ASSERT_TRUE(in) << pinnedLucideSet();
  const auto lucide = IconifyJson::fromJson(nlohmann::json::parse(in));
  ASSERT_EQ(builtinIcons().size(), 69u);
  for (const auto& [id, glyph] : builtinIcons()) {
    const auto [prefix, name] = IconResolver::parseIconId(id);
    EXPECT_EQ(prefix, "lucide");
    EXPECT_EQ(lucide.resolve(name), glyph) << id;
    EXPECT_EQ(glyph.width, 24);
    EXPECT_EQ(glyph.height, 24);
  }
}

TEST_F(IconResolverTest, KnownGlyphsNeedNoFileOrNetwork) {
  auto resolver = freshResolver();
  const IconSvgData own{.body = "<path d=\"M0 0h24\"/>", .width = 24, .height = 24};
  resolver->registerIcon("lucide:house", own);
  resolver->registerIcon("app:logo", own);
  EXPECT_EQ(resolver->get("lucide:house"), own);  // registered wins over built-in
  EXPECT_EQ(resolver->get("lucide:search"), builtinIcons().at("lucide:search"));
  EXPECT_TRUE(resolver->has("app:logo"));
  preload(*resolver, {"lucide:house", "lucide:x", "app:logo", "lucide:house"});
  EXPECT_EQ(icons.files, 0);
  EXPECT_EQ(icons.requests, 0);
}

TEST_F(IconResolverTest, FetchedSetsAreCachedAndTheLastFetchKeepsTheFile) {
  auto resolver = freshResolver();
  EXPECT_FALSE(resolver->get("lucide:git-branch"));
  preload(*resolver, {"lucide:git-branch"});
  EXPECT_EQ(icons.requests, 1);
  EXPECT_EQ(devcloud.iconRequests("lucide"), 1);
  ASSERT_TRUE(resolver->get("lucide:git-branch"));
  EXPECT_EQ(cacheFile("lucide")["icons"].size(), 1u);

  // Another name of the same set: the cache lacks it, so it is fetched, and the new
  // document replaces the file; the first glyph stays in memory.
  preload(*resolver, {"lucide:activity", "lucide:git-branch"});
  EXPECT_EQ(icons.requests, 2);
  EXPECT_EQ(icons.lastRequest, devcloud.iconApiBase() + "lucide.json?icons=activity");
  EXPECT_TRUE(cacheFile("lucide")["icons"].contains("activity"));
  EXPECT_FALSE(cacheFile("lucide")["icons"].contains("git-branch"));
  EXPECT_TRUE(resolver->has("lucide:git-branch"));

  // After a restart the cache answers for the last fetch only.
  auto restarted = freshResolver();
  preload(*restarted, {"lucide:activity"});
  EXPECT_EQ(icons.requests, 2);
  EXPECT_TRUE(restarted->has("lucide:activity"));
  preload(*restarted, {"lucide:git-branch"});
  EXPECT_EQ(icons.requests, 3);
  EXPECT_TRUE(restarted->has("lucide:git-branch"));
}

TEST_F(IconResolverTest, PrefixesThatAreNotPlainTouchNeitherDiskNorNetwork) {
  auto resolver = freshResolver();
  for (const char* id : {"../x:house", "Lucide:house", "a/b:c", "lucide%2F..:x", ".:x", "lu cide:x"}) {
    preload(*resolver, {id});
    EXPECT_FALSE(resolver->has(id)) << id;
    auto prefix = std::string(id).substr(0, std::string(id).find(':'));
    EXPECT_FALSE(loop.runUntilComplete(resolver->readCacheFile(prefix))) << id;
    loop.runUntilComplete(resolver->writeCacheFile(prefix, "{}"));
  }
  EXPECT_EQ(icons.files, 0);
  EXPECT_EQ(icons.requests, 0);
  EXPECT_FALSE(std::filesystem::exists(icons.cacheDirectory()));
}

TEST_F(IconResolverTest, NamesArePercentEncodedAndMissesAreNotRemembered) {
  auto resolver = freshResolver();
  preload(*resolver, {"lucide:a b&c=d,e", "lucide:no-such-icon"});
  EXPECT_EQ(icons.lastRequest, devcloud.iconApiBase() + "lucide.json?icons=a%20b%26c%3Dd%2Ce,no-such-icon");
  // The set was fetched but lacks both: the next preload tries the disk and network again.
  preload(*resolver, {"lucide:no-such-icon"});
  EXPECT_EQ(icons.requests, 2);
  EXPECT_FALSE(resolver->has("lucide:no-such-icon"));
}

TEST_F(IconResolverTest, UnknownSetsAndBadRepliesChangeNothing) {
  platform::LoopbackHttpServer server(loop.executor());
  server.bind(0);
  server.start([](platform::HttpServerRequest request) -> awaitable<platform::HttpServerResponse> {
    platform::HttpServerResponse response;
    const auto path = request.path();
    if (path == "/text.json") response.body = "not json";
    else if (path == "/big.json") response.body = R"({"icons":{"big":{"body":")" + std::string(8192, 'x') + "\"}}}";
    else if (path == "/array.json") response.body = "[1]";
    else if (path == "/shape.json") response.body = R"({"icons":{"bad":{"body":7}}})";
    else response.status = 404;
    co_return response;
  });
  auto access = icons.access("http://127.0.0.1:" + std::to_string(server.port()) + "/");
  access.maxSetBytes = 4096;
  IconResolver resolver(access);

  // Failed requests, other statuses, bodies that are not JSON and oversized replies are
  // quiet: nothing is installed or cached.
  preload(resolver, {"missing:a", "text:a", "big:big", "lucide:x-unknown-2"});
  EXPECT_EQ(icons.requests, 4);
  EXPECT_TRUE(resolver.iconSets()->empty());
  EXPECT_FALSE(std::filesystem::exists(icons.cacheDirectory()));

  // A document of the wrong shape fails the preload, and later prefixes are not tried.
  for (const char* id : {"array:a", "shape:bad"}) {
    const int before = icons.requests;
    EXPECT_THROW(preload(resolver, {id, "later:a"}), platform::FormatError) << id;
    EXPECT_EQ(icons.requests, before + 1) << id;
  }
  server.close();
  loop.runUntilComplete(server.drained());
}

}  // namespace
}  // namespace tarvik::kit
