#include "app/shell/launch_folder.hpp"

#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

TEST(LaunchFolder, PathArgumentSkipsOptionsAndTheValuesOfUpperCaseOnes) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {{"-NSDocumentRevisionsDebugMode", "YES", "/work/app"}, "/work/app"},
      {{"-v", "app"}, "app"},
      {{"-v", "-Xvalue", "skipped", "folder"}, "folder"},
      {{"-AppleLanguages"}, std::nullopt},
      {{"-x", "-y"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(launchPathArgumentOf(c.arguments), c.path) << c.arguments.size();
}

TEST(LaunchFolder, LinksInAnyLetterCaseAreNeverFolders) {
  const std::vector<std::string> arguments = {"HTTPS://example.com/a", "http://x", "Tarvik://desktop/auth", "-v",
                                              "tarvik:relative", "https:/one-slash"};
  EXPECT_EQ(withoutLinkArguments(arguments), (std::vector<std::string>{"-v", "tarvik:relative", "https:/one-slash"}));
  EXPECT_EQ(launchPathArgumentOf(withoutLinkArguments({"https://example.com", "-v"})), std::nullopt);
}

class LaunchFolderResolve : public testing::TempWorkspace {
 protected:
  std::optional<fs::path> resolve(std::vector<std::string> arguments) {
    return loop.runUntilComplete(resolveLaunchWorkspace(
        std::move(arguments),
        [this]() -> awaitable<std::optional<fs::path>> {
          ++fallbacks;
          co_return std::nullopt;
        },
        [this](const fs::path& path) { missing.push_back(path); }));
  }

  int fallbacks = 0;
  std::vector<fs::path> missing;
};

TEST_F(LaunchFolderResolve, AFolderIsNormalisedARelativeOneJoinsTheCurrentFolder) {
  fs::create_directories(root / "app" / "src");
  EXPECT_EQ(resolve({(root / "app" / "src" / ".." / "").string()}), root / "app");
  const fs::path before = fs::current_path();
  fs::current_path(root);
  const auto relative = resolve({"-v", "app"});
  fs::current_path(before);
  EXPECT_EQ(relative, root / "app");
  EXPECT_EQ(fallbacks, 0);
  EXPECT_TRUE(missing.empty());
}

TEST_F(LaunchFolderResolve, AFileOrNothingIsReportedAndFallsBack) {
  std::ofstream(root / "notes.txt") << "x";
  EXPECT_EQ(resolve({(root / "." / "notes.txt").string()}), std::nullopt);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0], root / "notes.txt");
  EXPECT_EQ(missingLaunchFolderLine(missing[0]),
            "tarvik: " + (root / "notes.txt").string() + " 는 폴더가 아닙니다 — 마지막으로 연 폴더를 엽니다");
  EXPECT_EQ(resolve({"-v"}), std::nullopt);
  EXPECT_EQ(fallbacks, 2);
  EXPECT_EQ(missing.size(), 1u) << "no path argument, no message";
}

TEST(LaunchFolder, TheSlotGivesItsFolderOnce) {
  LaunchFolderSlot slot(fs::path("/work/app"));
  EXPECT_EQ(slot.claim(), fs::path("/work/app"));
  EXPECT_EQ(slot.claim(), std::nullopt);
}

TEST(LaunchFolder, TheNoticeOfAMissingFolderIsGivenOnceAndSaysWhatOpenedInstead) {
  LaunchFolderSlot fellBack(std::filesystem::path("/work/last"), std::filesystem::path("/work/nope"));
  EXPECT_EQ(fellBack.claimNotice(),
            "/work/nope 폴더가 없어요. 대신 마지막으로 연 폴더를 열었어요. 경로를 확인한 뒤 다시 열어 주세요.");
  EXPECT_EQ(fellBack.claimNotice(), std::nullopt);
  // Claiming the folder first does not change what the notice says.
  LaunchFolderSlot claimed(std::filesystem::path("/work/last"), std::filesystem::path("/work/nope"));
  ASSERT_TRUE(claimed.claim());
  EXPECT_NE(claimed.claimNotice()->find("대신 마지막으로 연 폴더를 열었어요."), std::string::npos);
  EXPECT_EQ(LaunchFolderSlot(std::nullopt).claimNotice(), std::nullopt);
}

TEST(LaunchFolder, NameIsTheLastNonEmptySegment) {
  EXPECT_EQ(workspaceNameOf("/work/app/"), "app");
  EXPECT_EQ(workspaceNameOf("/work/app"), "app");
  EXPECT_EQ(workspaceNameOf("/"), "/");
}

}  // namespace
}  // namespace tarvik
