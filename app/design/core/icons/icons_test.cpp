#include "app/design/core/icons/core_icon_stroke.hpp"
#include "app/design/core/icons/icon_name.hpp"
#include "app/design/core/icons/icon_utils.hpp"
#include "app/design/core/icons/iconify_json.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace tarvik {
namespace {

using nlohmann::json;

IconifyJson set(const char* text) { return IconifyJson::fromJson(json::parse(text)); }

TEST(IconName, IdIsPrefixColonName) {
  const IconName icon{"lucide", "chevron-down"};
  EXPECT_EQ(icon.id(), "lucide:chevron-down");
  EXPECT_EQ(icon.toString(), "lucide:chevron-down");
  EXPECT_NE(icon, (IconName{"lucide", "chevron-up"}));
}

TEST(IconifyJson, TransformsFlipsAndRotations) {
  const IconifyJson icons = set(R"({
    "width": 24, "height": 24,
    "icons": {
      "flipped": {"body": "<path/>", "hFlip": true},
      "turned": {"body": "<path/>", "rotate": 1, "width": 24, "height": 16},
      "back": {"body": "<path/>", "rotate": 3},
      "mirrored": {"body": "<path/>", "hFlip": true},
      "wide": {"body": "<path/>", "width": 24},
      "shifted": {"body": "<path/>", "left": 0.5, "vFlip": true}
    },
    "aliases": {
      "undone": {"parent": "back", "rotate": 1},
      "unflipped": {"parent": "mirrored", "hFlip": true},
      "narrow": {"parent": "wide", "width": 20}
    }
  })");
  struct Case {
    const char* name;
    IconSvgData want;
  };
  const Case cases[] = {
      {"flipped", {"<g transform=\"matrix(-1 0 0 1 24 0)\"><path/></g>", 24, 24}},
      {"turned", {"<g transform=\"matrix(0 1 -1 0 16 0)\"><path/></g>", 16, 24}},
      {"undone", {"<path/>", 24, 24}},
      {"unflipped", {"<path/>", 24, 24}},
      {"narrow", {"<path/>", 20, 24}},
      {"shifted", {"<g transform=\"matrix(1 0 0 -1 -0.5 24)\"><path/></g>", 24, 24}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(icons.resolve(c.name), c.want) << c.name;
  }
}

TEST(IconifyJson, SetDefaultsApplyOnlyWhereNothingNearerStatesThem) {
  const IconifyJson icons = set(R"({
    "height": 32,
    "icons": {"a": {"body": "x", "height": 20}, "b": {"body": "y"}},
    "aliases": {"c": {"parent": "b", "height": 10}}
  })");
  EXPECT_EQ(icons.resolve("a")->height, 20);
  EXPECT_EQ(icons.resolve("b")->height, 32);
  EXPECT_EQ(icons.resolve("b")->width, 16);
  EXPECT_EQ(icons.resolve("c")->height, 10);
}

TEST(IconifyJson, AliasChainsUpToTenHopsResolve) {
  json document{{"icons", {{"icon", {{"body", "<g/>"}}}}}, {"aliases", json::object()}};
  // a10 -> a9 -> ... -> a1 -> icon: ten hops from a10; a11 needs eleven.
  document["aliases"]["a1"] = {{"parent", "icon"}};
  for (int i = 2; i <= 11; ++i) {
    document["aliases"]["a" + std::to_string(i)] = {{"parent", "a" + std::to_string(i - 1)}};
  }
  document["aliases"]["loop1"] = {{"parent", "loop2"}};
  document["aliases"]["loop2"] = {{"parent", "loop1"}};
  const IconifyJson icons = IconifyJson::fromJson(document);
  EXPECT_TRUE(icons.resolve("a10"));
  EXPECT_FALSE(icons.resolve("a11"));
  EXPECT_FALSE(icons.resolve("loop1"));
  EXPECT_FALSE(icons.resolve("missing"));
}

TEST(IconifyJson, MembersOfTheWrongTypeFailTheWholeParse) {
  for (const char* text :
       {R"({"icons": {"a": {"body": "x", "width": 2.5}}})", R"({"icons": {"a": {"body": 3}}})",
        R"({"icons": []})", R"({"icons": {"a": {}}})", R"({"aliases": {"a": {"parent": 1}}})",
        R"({"icons": {"a": {"body": "x", "rotate": "1"}}})", R"({"left": "0"})", R"([])"}) {
    EXPECT_THROW(set(text), platform::FormatError) << text;
  }
  // Flips are true only for the literal true; unknown members are ignored.
  const IconifyJson icons =
      set(R"({"prefix": "x", "info": {}, "icons": {"a": {"body": "b", "hFlip": "yes"}}})");
  EXPECT_EQ(icons.resolve("a")->body, "b");
}

TEST(CoreIconStroke, StrokeWidthsFollowTheDrawnSize) {
  EXPECT_EQ(CoreIconStroke::svgStrokeWidth(24, 24), 1.5);
  EXPECT_EQ(CoreIconStroke::svgStrokeWidth(16, 24), 1.875);
  EXPECT_EQ(CoreIconStroke::svgStrokeWidth(40, 24), 1.5);
  for (const auto& [value, text] :
       std::initializer_list<std::pair<double, const char*>>{{1.875, "1.875"},
                                                             {2.0, "2"},
                                                             {0.00004, "0"},
                                                             {-0.00004, "0"},
                                                             {-0.5, "-0.5"},
                                                             {1.23456, "1.2346"},
                                                             {0.00005, "0.0001"},
                                                             {NAN, "0"},
                                                             {INFINITY, "0"}}) {
    EXPECT_EQ(CoreIconStroke::formatNumber(value), text) << value;
  }
  EXPECT_EQ(CoreIconStroke::apply(R"(<path stroke-width="2" d="M0"/>)", 24, 16),
            R"(<path stroke-width="1.875" d="M0"/>)");
  EXPECT_EQ(CoreIconStroke::apply("<path\tstroke-width='2'/>", 24, 16),
            "<path\tstroke-width='1.875'/>");
  for (const char* unchanged : {R"(<path stroke-width="1.5"/>)", R"(<path stroke-width="2px"/>)",
                                R"(<path stroke-width="2'/>)", R"(<path/>)"}) {
    EXPECT_EQ(CoreIconStroke::apply(unchanged, 24, 16), unchanged);
  }
  EXPECT_EQ(CoreIconStroke::apply(R"(<p stroke-width="2"/>)", 24, 0), R"(<p stroke-width="2"/>)");
  EXPECT_EQ(CoreIconStroke::apply(R"(<p stroke-width="2"/>)", 0, 24), R"(<p stroke-width="2"/>)");
}

int counterOf(const std::string& replaced) {
  const auto start = replaced.find("kuvo-icon-") + 10;
  return std::stoi(replaced.substr(start, replaced.find('-', start) - start));
}

TEST(IconUtils, IdsAreRenamedLiterallyWithAFreshPrefixPerCall) {
  // "@" marks where the renamed ids carry the call's prefix.
  const std::string shape =
      R"x(<linearGradient id="@a"/><path fill="url(#@a)"/><use href="#@a"/>)x"
      R"x(<use xlink:href="#@a"/><g id="@a.b*"/><use href="#@a.b*"/><g id="@ab"/>)x";
  const auto with = [&](const std::string& prefix) {
    std::string out;
    for (const char c : shape) c == '@' ? out += prefix : out += c;
    return out;
  };
  const std::string body = with("");
  const std::string first = replaceIDs(body);
  const int n = counterOf(first);
  EXPECT_EQ(first, with("kuvo-icon-" + std::to_string(n) + "-"));
  EXPECT_EQ(counterOf(replaceIDs(body)), n + 1);
  // A body without ids comes back unchanged but still uses up a value.
  EXPECT_EQ(replaceIDs("<path/>"), "<path/>");
  EXPECT_EQ(counterOf(replaceIDs(body)), n + 3);
}

TEST(IconUtils, SvgDocument) {
  EXPECT_EQ(buildSvgString("<path/>", 16, 24, 24),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 16\" width=\"24.0\" "
            "height=\"24.0\" aria-hidden=\"true\" role=\"img\"><path/></svg>");
  EXPECT_NE(buildSvgString("<g id=\"x\"/>", 24, 24, 16.5).find("width=\"16.5\""),
            std::string::npos);
}

std::filesystem::path lucideSet() {
  const char* root = std::getenv("TARVIK_SOURCE_DIR");
  const std::filesystem::path base =
      root ? std::filesystem::path(root)
           : std::filesystem::path(TARVIK_TEST_DATA_DIR) / ".." / ".." / ".." / "..";
  return base / ".deps/assets/node_modules/@iconify-json/lucide/icons.json";
}

TEST(IconUtils, LucideIconsBecomeSvgDocuments) {
  std::ifstream in(lucideSet());
  ASSERT_TRUE(in) << "the Lucide set is installed by scripts/setup: " << lucideSet();
  const IconifyJson lucide = IconifyJson::fromJson(json::parse(in));
  std::set<std::string> documents;
  for (const char* name : {"chevron-down", "folder-open", "git-branch", "search", "x",
                           "activity-square" /* an alias */}) {
    const auto data = lucide.resolve(name);
    ASSERT_TRUE(data) << name;
    EXPECT_EQ(data->width, 24);
    const std::string svg = buildSvgString(CoreIconStroke::apply(data->body, data->width, 16),
                                           data->height, data->width, 16);
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"", 0), 0u)
        << name;
    EXPECT_NE(svg.find("stroke-width=\"1.875\""), std::string::npos) << name;
    EXPECT_EQ(svg.find("stroke-width=\"2\""), std::string::npos) << name;
    documents.insert(svg);
  }
  EXPECT_EQ(documents.size(), 6u);
  EXPECT_FALSE(lucide.resolve("no-such-icon"));
}

}  // namespace
}  // namespace tarvik
