#include "app/store_screenshots/store_screenshots_draft.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace store_screenshots_draft_test {

using Change = StoreScreenshotsDraft::Change;

TEST(StoreScreenshotsDraft, NormalizesBrandColours) {
  for (const auto& [typed, want] : {std::pair<std::string, std::optional<std::string>>{"  #ff5a1f ", "#FF5A1F"},
                                    {"abc", "#AABBCC"},
                                    {"#f5A", "#FF55AA"},
                                    {"#12345", std::nullopt},
                                    {"##123456", std::nullopt},
                                    {"12345G", std::nullopt},
                                    {"", std::nullopt},
                                    {"#", std::nullopt}}) {
    EXPECT_EQ(normalizeBrandColor(typed), want) << typed;
  }
  const auto blank = StoreScreenshotsDraft().copyWith({.brandColor = "   "});
  EXPECT_EQ(blank.brandColorProblem(), std::nullopt);
  EXPECT_EQ(blank.toRequest("/work/shop").brandColor, std::nullopt);
  EXPECT_EQ(StoreScreenshotsDraft().copyWith({.brandColor = "#12"}).brandColorProblem(),
            "#RRGGBB 형식으로 적어 주세요. 예: #FF5A1F");
}

TEST(StoreScreenshotsDraft, AppNameLengthAndFallback) {
  const std::string sixty(60, 'a');
  EXPECT_EQ(StoreScreenshotsDraft().copyWith({.appName = "  " + sixty + "  "}).appNameProblem(), std::nullopt);
  EXPECT_EQ(StoreScreenshotsDraft().copyWith({.appName = sixty + "b"}).appNameProblem(),
            "앱 이름은 60자 이하로 적어 주세요.");
  // Counted in UTF-16 code units: 60 Hangul syllables are fine.
  std::string hangul;
  for (int i = 0; i < 60; ++i) hangul += "가";
  EXPECT_EQ(StoreScreenshotsDraft().copyWith({.appName = hangul}).appNameProblem(), std::nullopt);

  EXPECT_EQ(StoreScreenshotsDraft().copyWith({.appName = "  My  \t App "}).appNameFor("/work/shop_app"), "My App");
  EXPECT_EQ(StoreScreenshotsDraft().appNameFor("/work/shop_app/"), "shop_app");
  EXPECT_EQ(StoreScreenshotsDraft().appNameFor("C:\\work\\shop_app", DesktopPlatform::windows), "shop_app");
}

TEST(StoreScreenshotsDraft, FolderRelativeToTheWorkspace) {
  struct Case {
    DesktopPlatform platform;
    std::string workspace, folder, want;
    std::vector<std::string> extra;
  };
  const auto windows = DesktopPlatform::windows;
  const auto posix = DesktopPlatform::linuxDesktop;
  for (const auto& c : std::vector<Case>{
           {windows, "C:\\work\\shop_app", "C:\\work\\shop_app", ".", {}},
           {windows, "C:\\work\\shop_app", "c:\\Work\\shop_app\\", ".", {}},
           {windows, "C:\\work\\shop_app", "C:\\work\\shop_app\\shots\\ko", "./shots/ko", {}},
           {windows, "C:\\work\\shop_app", "D:\\pngs", "D:\\pngs", {"D:\\pngs"}},
           {windows, "C:\\work\\shop_app", "C:\\work\\shop_app2", "C:\\work\\shop_app2", {"C:\\work\\shop_app2"}},
           {posix, "/work/shop_app", "/work/shop_app", ".", {}},
           {posix, "/work/shop_app", "/work/shop_app/shots/ko/", "./shots/ko", {}},
           {posix, "/work/shop_app", "/work/Shop_app/shots", "/work/Shop_app/shots", {"/work/Shop_app/shots"}},
           {posix, "/work/shop_app", "/work/shop_app/../pngs", "/work/shop_app/../pngs", {"/work/shop_app/../pngs"}},
           {posix, "/work/shop_app", "/tmp/pngs", "/tmp/pngs", {"/tmp/pngs"}},
       }) {
    const auto [folder, extra] = StoreScreenshotsDraft::folderFor(c.workspace, c.folder, c.platform);
    EXPECT_EQ(folder, c.want) << c.folder;
    EXPECT_EQ(extra, c.extra) << c.folder;
  }
}

TEST(StoreScreenshotsDraft, ProblemsInOrder) {
  const StoreScreenshotsDraft draft;
  EXPECT_EQ(draft.copyWith({.brandColor = "zz"}).problem(0), "시뮬레이터 화면을 한 장 이상 찍어 주세요.");
  EXPECT_EQ(draft.copyWith({.brandColor = "zz"}).problem(1), "#RRGGBB 형식으로 적어 주세요. 예: #FF5A1F");
  EXPECT_EQ(draft.copyWith({.source = ScreenSourceKind::folder, .brandColor = "zz"}).problem(3),
            "PNG 폴더를 골라 주세요.");
  EXPECT_EQ(draft.copyWith({.source = ScreenSourceKind::figma, .appName = std::string(61, 'x'), .brandColor = "#abc"})
                .problem(0),
            "앱 이름은 60자 이하로 적어 주세요.");
  EXPECT_EQ(draft.copyWith({.source = ScreenSourceKind::figma}).problem(0), std::nullopt);
}

TEST(StoreScreenshotsDraft, RequestFromTheDraft) {
  const auto draft = StoreScreenshotsDraft().copyWith(
      {.appName = " Shop ",
       .brandColor = "f5a",
       .targets = std::vector{StoreTarget::microsoftStore, StoreTarget::appStore, StoreTarget::microsoftStore},
       .copy = "  빠른 주문\n  ",
       .exportJpg = true});
  EXPECT_EQ(draft.targets(), (std::vector{StoreTarget::microsoftStore, StoreTarget::appStore}));
  EXPECT_EQ(draft.toRequest("/work/shop"),
            (StoreScreenshotsRequest{.appName = "Shop",
                                     .source = ScreenSourceKind::simulator,
                                     .folder = "./store-assets/screens",
                                     .extraDirectories = {},
                                     .brandColor = "#FF55AA",
                                     .targets = {StoreTarget::appStore, StoreTarget::microsoftStore},
                                     .copy = "빠른 주문",
                                     .exportJpg = true}));

  const auto outside = draft.copyWith({.source = ScreenSourceKind::folder, .folderPath = "/tmp/pngs", .copy = " "});
  const auto request = outside.toRequest("/work/shop");
  EXPECT_EQ(request.folder, "/tmp/pngs");
  EXPECT_EQ(request.extraDirectories, std::vector<std::string>{"/tmp/pngs"});
  EXPECT_EQ(request.copy, std::nullopt);

  const auto figma = draft.copyWith({.source = ScreenSourceKind::figma}).toRequest("/work/shop");
  EXPECT_EQ(figma.folder, std::nullopt);
  EXPECT_TRUE(figma.extraDirectories.empty());
  // A later change keeps the folder that was chosen.
  EXPECT_EQ(outside.copyWith({.source = ScreenSourceKind::simulator}).folderPath(), "/tmp/pngs");
}

TEST(StoreScreenshotsDraft, EnumerationTexts) {
  EXPECT_EQ(platform::enumToString(StoreTarget::googlePlay), "StoreTarget.googlePlay");
  EXPECT_EQ(platform::enumToString(ScreenSourceKind::figma), "ScreenSourceKind.figma");
  EXPECT_EQ(screenKindFileWord(ScreenKind::landscape), "landscape");
  EXPECT_EQ(storeTargetSizes(StoreTarget::appStore),
            (std::vector<std::string_view>{"iPhone 6.9\" 1320×2868", "iPad 13\" 2064×2752"}));
}

}  // namespace store_screenshots_draft_test
}  // namespace tarvik
