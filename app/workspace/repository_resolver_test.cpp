#include "app/workspace/repository_resolver.hpp"

#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/base/errors.hpp"

#include <cstdlib>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

class ResolverTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    base = fs::canonical(base);
    root = fs::canonical(root);
    if (const char* home = std::getenv("HOME")) savedHome = home;
    ::setenv("HOME", (base / "home").c_str(), 1);
  }
  void TearDown() override {
    if (savedHome) ::setenv("HOME", savedHome->c_str(), 1);
    TempWorkspace::TearDown();
  }
  std::optional<std::string> savedHome;
  FileRepositoryResolver resolver;
};

TEST_F(ResolverTest, ASubFolderAndTheRootShareOneKey) {
  fs::create_directories(root / ".git");
  fs::create_directories(root / "lib/src");
  const auto atRoot = resolver.locateNow(root.string());
  const auto below = run(resolver.locate((root / "lib/src").string()));
  EXPECT_EQ(below.key, atRoot.key);
  EXPECT_EQ(below.key.path, root.string());
  EXPECT_EQ(below.realPath, (root / "lib/src").string());
  fs::create_directory_symlink(root / "lib", base / "link");
  EXPECT_EQ(resolver.locateNow((base / "link/src/").string()).key, atRoot.key);
  EXPECT_THROW(resolver.locateNow("  "), platform::ArgumentError);
}

TEST_F(ResolverTest, ALinkedWorktreeMapsToItsMainCheckoutOnlyWhenBothPointersAgree) {
  const auto main = base / "main";
  const auto admin = main / ".git/worktrees/wt";
  const auto tree = base / "wt";
  fs::create_directories(admin);
  fs::create_directories(tree);
  put("../wt/.git", "gitdir: " + admin.string() + "\n");
  put("../main/.git/worktrees/wt/commondir", "../..\n");
  put("../main/.git/worktrees/wt/gitdir", (tree / ".git").string() + "\n");
  EXPECT_EQ(resolver.locateNow(tree.string()).key.path, main.string());

  put("../main/.git/worktrees/wt/gitdir", (base / "other/.git").string() + "\n");
  EXPECT_EQ(resolver.locateNow(tree.string()).key.path, tree.string());

  // A pointer file longer than 4,096 bytes is not read.
  put("../main/.git/worktrees/wt/gitdir", (tree / ".git").string() + "\n");
  const std::string pointer = "gitdir: " + admin.string() + "\n";
  put("../wt/.git", pointer + std::string(4096 - pointer.size(), ' '));
  EXPECT_EQ(resolver.locateNow(tree.string()).key.path, main.string());
  put("../wt/.git", pointer + std::string(4097 - pointer.size(), ' '));
  EXPECT_EQ(resolver.locateNow(tree.string()).key.path, tree.string());
}

TEST_F(ResolverTest, TheHomeFolderIsABoundaryAndMissingFoldersKeepTheirNames) {
  const auto home = base / "home";
  fs::create_directories(home / ".git");
  fs::create_directories(home / "project");
  EXPECT_EQ(resolver.locateNow((home / "project").string()).key.path, (home / "project").string());
  const auto later = resolver.locateNow((home / "project/not/yet").string());
  EXPECT_EQ(later.realPath, (home / "project/not/yet").string());
}

TEST_F(ResolverTest, ReadsTheRemoteAddressForDisplay) {
  fs::create_directories(root / ".git");
  put(".git/config", "[core]\n\tbare = false\n[remote \"upstream\"]\n\turl = https://u:p@example.org/up.git\n"
                     "[remote \"origin\"]\n\turl = \"git@example.org:me/app.git\"\n\turl = second\n");
  const auto key = resolver.locateNow(root.string()).key;
  EXPECT_EQ(resolver.remoteUrlOf(key), "git@example.org:me/app.git");

  const struct {
    std::string config;
    std::optional<std::string> url;
  } cases[] = {
      {"[remote \"upstream\"]\nurl=https://a\n", "https://a"},
      {"url = outside\n[remote \"x\"]\n; url = commented\nURL = b\nurl = c\n", "b"},
      {"[remote \"origin\"]\r\n  url = o\r\n[branch \"main\"]\r\nurl = nope\r\n", "o"},
      {"[core]\nurl = nope\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(remoteUrlFromGitConfig(c.config), c.url) << c.config;

  EXPECT_EQ(displayRemoteUrl("https://user:secret@host.org/a/b.git"), "https://host.org/a/b.git");
  EXPECT_EQ(displayRemoteUrl("HTTP://tok@host/x@y"), "HTTP://host/x@y");
  EXPECT_EQ(displayRemoteUrl(" git@host:\u202Erepo "), "git@host:repo");
  EXPECT_EQ(displayRemoteUrl(std::string(301, 'a')), std::string(300, 'a') + "…");
  EXPECT_EQ(displayRemoteUrl(std::string(300, 'a')), std::string(300, 'a'));
  EXPECT_EQ(displayRepositoryPath("/p/\u202Egnp.exe\n"), "/p/\uFFFDgnp.exe\uFFFD");
}

}  // namespace
}  // namespace tarvik
