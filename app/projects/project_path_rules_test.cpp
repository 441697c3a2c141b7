#include "app/projects/project_path_rules.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tarvik {
namespace {

const ProjectPathRules kWindows{DesktopPlatform::windows, "C:\\Users\\kim\\src"};
const ProjectPathRules kLinux{DesktopPlatform::linuxDesktop, "/home/kim/src"};

TEST(ProjectPaths, NormalizeTable) {
  struct Case {
    const ProjectPathRules& rules;
    const char* in;
    const char* want;
  };
  for (const auto& c : {Case{kLinux, "/home/kim/app/", "/home/kim/app"},
                        Case{kLinux, "//home///kim/./app/../web", "/home/kim/web"},
                        Case{kLinux, "app", "/home/kim/src/app"},
                        Case{kLinux, "../x", "/home/kim/x"},
                        Case{kLinux, "/..", "/"},
                        Case{kLinux, "/", "/"},
                        Case{kWindows, "C:/Work/App/", "C:\\Work\\App"},
                        Case{kWindows, "c:\\work\\\\app\\.\\x\\..", "c:\\work\\app"},
                        Case{kWindows, "C:\\", "C:\\"},
                        Case{kWindows, "D:/", "D:\\"},
                        Case{kWindows, "app", "C:\\Users\\kim\\src\\app"},
                        Case{kWindows, "\\Temp", "C:\\Temp"}}) {
    EXPECT_EQ(normalizeProjectPath(c.in, c.rules), c.want) << c.in;
  }
}

TEST(ProjectPaths, SamenessFollowsThePlatform) {
  EXPECT_TRUE(isSameProjectPath("C:/Work/App/", "c:\\work\\app", kWindows));
  EXPECT_FALSE(isSameProjectPath("C:\\Work\\App", "C:\\Work\\App2", kWindows));
  EXPECT_FALSE(isSameProjectPath("/home/Kim/app", "/home/kim/app", kLinux));
  EXPECT_TRUE(isSameProjectPath("/home/kim/app/", "/home/kim//app", kLinux));
  EXPECT_TRUE(isSameProjectPath("app", "/home/kim/src/app", kLinux));
  // The process's own working directory when none is given.
  const auto cwd = std::filesystem::current_path().string();
  EXPECT_TRUE(isSameProjectPath("rel/app", cwd + "/rel/app"));
}

TEST(ProjectPaths, NameIsTheLastSegmentOrTheWholePath) {
  EXPECT_EQ(projectNameOf("/home/kim/app"), "app");
  EXPECT_EQ(projectNameOf("/"), "/");
  EXPECT_EQ(projectNameOf("C:\\Work\\App", kWindows), "App");
  EXPECT_EQ(projectNameOf("C:\\Work\\App", kLinux), "C:\\Work\\App");
}

TEST(ProjectPaths, AbbreviateAndExpandHome) {
  const std::optional<std::string> winHome = "C:\\Users\\kim";
  EXPECT_EQ(abbreviateHome("C:\\Users\\kim", winHome, kWindows), "~");
  EXPECT_EQ(abbreviateHome("c:/users/kim/Projects/app", winHome, kWindows), "~\\Projects\\app");
  EXPECT_EQ(abbreviateHome("D:\\Work", winHome, kWindows), "D:\\Work");
  EXPECT_EQ(abbreviateHome("C:\\Users\\kimchi", winHome, kWindows), "C:\\Users\\kimchi");
  EXPECT_EQ(abbreviateHome("C:\\Work", std::string(), kWindows), "C:\\Work");

  const std::optional<std::string> home = "/home/kim";
  EXPECT_EQ(abbreviateHome("/home/kim/", home), "~");
  EXPECT_EQ(abbreviateHome("/home/kim/Projects/app", home), "~/Projects/app");
  EXPECT_EQ(abbreviateHome("/home/kimchi", home), "/home/kimchi");
  EXPECT_EQ(abbreviateHome("/srv/app", std::nullopt), "/srv/app");

  EXPECT_EQ(expandHome("~", home), "/home/kim");
  EXPECT_EQ(expandHome("~/Projects/app", home), "/home/kim/Projects/app");
  EXPECT_EQ(expandHome("~app", home), "~app");
  EXPECT_EQ(expandHome("~\\x", home), "~\\x");
  EXPECT_EQ(expandHome("~/x", std::nullopt), "~/x");
  EXPECT_EQ(expandHome("~\\Projects\\app", winHome, kWindows), "C:\\Users\\kim\\Projects\\app");
  EXPECT_EQ(expandHome("~/Projects/app", winHome, kWindows), "C:\\Users\\kim\\Projects/app");
}

class HomeVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "USERPROFILE"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(HomeVariables, HomeWinsOverUserProfile) {
  ::setenv("HOME", "/home/a", 1);
  ::setenv("USERPROFILE", "/home/b", 1);
  EXPECT_EQ(userHomeDirectory(), "/home/a");
  ::unsetenv("HOME");
  EXPECT_EQ(userHomeDirectory(), "/home/b");
  ::unsetenv("USERPROFILE");
  EXPECT_EQ(userHomeDirectory(), std::nullopt);
}

TEST(ProjectPaths, DefaultParentPrefersProjectsFolder) {
  const auto home = std::filesystem::temp_directory_path() / ("tarvik-paths-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  EXPECT_EQ(defaultProjectsParent(home.string()), home.string());
  std::filesystem::create_directories(home / "Projects");
  EXPECT_EQ(defaultProjectsParent(home.string()), (home / "Projects").string());
  EXPECT_EQ(defaultProjectsParent(std::nullopt), std::filesystem::current_path().string());
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace tarvik
