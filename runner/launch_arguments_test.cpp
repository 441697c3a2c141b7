#include "runner/launch_arguments.hpp"

#include <gtest/gtest.h>

namespace tarvik::runner {
namespace {

TEST(LaunchArguments, EachArgumentAfterTheProgramKeepsItsPlaceAsUtf8OrEmpty) {
  struct Case {
    std::vector<const char*> argv;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {{"tarvik"}, {}},
      {{"tarvik", "/home/user/project", "-v"}, {"/home/user/project", "-v"}},
      {{"tarvik", "", "x"}, {"", "x"}},
      {{"tarvik", "폴더/프로젝트", "naïve"}, {"폴더/프로젝트", "naïve"}},
      // Latin-1 bytes, a lone continuation byte, an overlong slash and an encoded surrogate
      // are not UTF-8: each becomes the empty string in its place.
      {{"tarvik", "caf\xE9", "a", "\x80", "\xC0\xAF", "\xED\xA0\x80", "z"}, {"", "a", "", "", "", "z"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(launchArguments(int(c.argv.size()), c.argv.data()), c.want) << c.argv.size();
  }
}

TEST(LaunchArguments, TheLaunchLinkIsTheFirstTarvikArgumentInAnyLetterCase) {
  EXPECT_EQ(launchLink({"/tmp", "TARVIK://desktop/auth/email#a", "tarvik://x"}), "TARVIK://desktop/auth/email#a");
  EXPECT_EQ(launchLink({"https://example.com", "tarvik:x"}), "tarvik:x");
  EXPECT_EQ(launchLink({"/tmp/tarvik:x", "tarvi", "xtarvik://"}), std::nullopt);
  EXPECT_EQ(launchLink({}), std::nullopt);
}

}  // namespace
}  // namespace tarvik::runner
