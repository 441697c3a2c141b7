#include "app/store_screenshots/store_screenshots_prompt.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvik {
namespace store_screenshots_prompt_test {

StoreScreenshotsRequest shopRequest() {
  return StoreScreenshotsRequest{.appName = "Shop", .source = ScreenSourceKind::simulator,
                                 .folder = "./store-assets/screens"};
}

TEST(StoreScreenshotsPrompt, LinesForWhatWasChosen) {
  auto request = shopRequest();
  request.targets = {StoreTarget::appStore};
  EXPECT_EQ(storeScreenshotsPrompt(request),
            "Shop 스토어 스크린샷 만들어줘. 화면은 ./store-assets/screens 폴더 PNG야.\n"
            "대상 스토어는 App Store로 해줘.\n"
            "정하지 않은 브랜드 색 · 문구는 화면을 보고 정한 뒤 무엇을 썼는지 알려줘.");

  request.brandColor = "#FF5A1F";
  request.targets = {StoreTarget::appStore, StoreTarget::googlePlay};
  request.copy = "1. 빠른 주문\n2. 쉬운 결제";
  request.exportJpg = true;
  EXPECT_EQ(storeScreenshotsPrompt(request),
            "Shop 스토어 스크린샷 만들어줘. 화면은 ./store-assets/screens 폴더 PNG야.\n"
            "브랜드 색 #FF5A1F.\n"
            "대상 스토어는 App Store, Google Play로 해줘.\n"
            "장별 문구는 아래대로 써줘:\n1. 빠른 주문\n2. 쉬운 결제\n"
            "다 되면 jpg로 내보내줘.");

  // The particle follows the last missing name.
  auto onlyColourMissing = request;
  onlyColourMissing.brandColor.reset();
  onlyColourMissing.exportJpg = false;
  EXPECT_TRUE(storeScreenshotsPrompt(onlyColourMissing).ends_with("\n정하지 않은 브랜드 색은 화면을 보고 정한 뒤 무엇을 썼는지 알려줘."));
  auto onlyCopyMissing = request;
  onlyCopyMissing.copy.reset();
  EXPECT_NE(storeScreenshotsPrompt(onlyCopyMissing).find("\n정하지 않은 문구는 화면을"), std::string::npos);

  auto figma = shopRequest();
  figma.source = ScreenSourceKind::figma;
  figma.folder.reset();
  figma.targets = {StoreTarget::microsoftStore};
  figma.brandColor = "#000000";
  figma.copy = "x";
  EXPECT_EQ(storeScreenshotsPrompt(figma),
            "키트의 Inputs 페이지에 화면 넣었어. Shop 스토어 스크린샷 만들어줘.\n브랜드 색 #000000.\n"
            "대상 스토어는 Microsoft Store로 해줘.\n장별 문구는 아래대로 써줘:\nx");
  EXPECT_EQ(storeScreenshotsResumePrompt({"cdn.example.com", "a.example.com"}),
            "막혔던 호스트(a.example.com, cdn.example.com)를 허용했어. 하던 작업을 이어서 해줘.");
}

TEST(StoreScreenshotsPrompt, ClaudeArguments) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(storeScreenshotsClaudeArguments({}, "  ", "do it", false, "id-1"),
            (Args{"--session-id", "id-1", "--dangerously-skip-permissions", "--", "do it"}));
  EXPECT_EQ(storeScreenshotsClaudeArguments({"/tmp/pngs"}, " opus ", "-p trick", true, "id-1"),
            (Args{"--resume", "id-1", "--dangerously-skip-permissions", "--model", "opus", "--add-dir", "/tmp/pngs",
                  "--", "-p trick"}));
}

TEST(StoreScreenshotsPrompt, SessionIdsAreVersionFourUuids) {
  std::uint8_t next = 0xF0;
  const auto fixed = newClaudeSessionId([&] { return next++; });
  EXPECT_EQ(fixed, "f0f1f2f3-f4f5-46f7-b8f9-fafbfcfdfeff");
  const auto a = newClaudeSessionId();
  const auto b = newClaudeSessionId();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
  EXPECT_EQ(std::count(a.begin(), a.end(), '-'), 4);
}

TEST(StoreScreenshotsPrompt, HostsOfTheRun) {
  const auto hosts = storeScreenshotsAllowedHosts({"Extra.Example.com"});
  for (const auto* host : {"api.anthropic.com", "claude.ai", "console.anthropic.com", "mcp.figma.com",
                           "www.figma.com", "figma.com", "api.figma.com", "extra.example.com"}) {
    EXPECT_TRUE(hosts.allows(host)) << host;
  }
  EXPECT_FALSE(hosts.allows("evil.example.org"));
  EXPECT_FALSE(storeScreenshotsAllowedHosts({}).allows("extra.example.com"));
  for (const auto& [host, want] : {std::pair<std::string, bool>{"figma.com", true},
                                   {"www.figma.com", true},
                                   {"a.b.figma.com", true},
                                   {"notfigma.com", false},
                                   {"figma.com.evil.io", false},
                                   {".figma.com", true},
                                   {"igma.com", false}}) {
    EXPECT_EQ(isFigmaHost(host), want) << host;
  }
}

}  // namespace store_screenshots_prompt_test
}  // namespace tarvik
