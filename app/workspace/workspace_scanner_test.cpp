#include "app/workspace/workspace_scanner.hpp"

#include "app/workspace/testing/temp_workspace.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using ScannerTest = testing::TempWorkspace;

std::vector<std::string> pathsOf(const DirectoryListing& listing) {
  std::vector<std::string> out;
  for (const auto& e : std::get<DirectoryEntries>(listing).entries) out.push_back(e.toString());
  return out;
}

TEST_F(ScannerTest, ListsFoldersFirstInCaseInsensitiveOrderAndHidesTarvikAndGit) {
  put("Beta.txt", "");
  put("a.txt", "");
  put("alpha/x", "");
  put("alpha/.git", "gitdir: ../.git/modules/alpha");
  put("Zeta/y", "");
  put(".tarvik/history/z", "");
  put(".git/HEAD", "ref: refs/heads/main");
  put(".gitignore", "");
  const WorkspaceScanner scanner(root);
  const auto listing = run(scanner.children(""));
  EXPECT_EQ(pathsOf(listing), (std::vector<std::string>{"dir:alpha", "dir:Zeta", "file:.gitignore", "file:a.txt",
                                                       "file:Beta.txt"}));
  EXPECT_EQ(run(scanner.children(".")), listing);
  EXPECT_EQ(pathsOf(run(scanner.children("alpha"))), std::vector<std::string>{"file:alpha/x"});
  EXPECT_TRUE(pathsOf(run(scanner.children(".tarvik"))).empty());
  EXPECT_TRUE(pathsOf(run(scanner.children(".git"))).empty());
}

TEST_F(ScannerTest, LeavesOutTheStandInsOfFilesBeingSaved) {
  put("main.dart", "");
  put(".main.dart.tarvik-tmp-5f1c2a3b4c5d6-2a3f1b", "");
  put("notes.tmp", "");
  put(".hidden", "");
  put(".tarvik-tmp-", "");
  const WorkspaceScanner scanner(root);
  EXPECT_EQ(pathsOf(run(scanner.children(""))),
            (std::vector<std::string>{"file:.hidden", "file:.tarvik-tmp-", "file:main.dart", "file:notes.tmp"}));
}

TEST(ScannedEntryOrder, IgnoresCaseAcrossAsciiAndOtherScripts) {
  // Each pair is in order; the reverse is not.
  const std::vector<std::pair<std::string, std::string>> ordered = {
      {"a", "B"},         {"Ab", "ac"},          {"src/a", "SRC/b"},   {"a", "a_"},
      {"a", "aé"},        {"f", "É"},            {"Émile", "émilie"},  {"readme", "README.md"},
      {"z", "가"},        {"가나", "가다"},      {"docs/가", "docs/나"}, {"a/Ä", "a/äb"},
  };
  for (const auto& [first, second] : ordered) {
    EXPECT_TRUE(scannedEntryBefore({first, false}, {second, false})) << first << " < " << second;
    EXPECT_FALSE(scannedEntryBefore({second, false}, {first, false})) << second << " !< " << first;
  }
  EXPECT_FALSE(scannedEntryBefore({"Readme", false}, {"README", false}));
  EXPECT_FALSE(scannedEntryBefore({"README", false}, {"Readme", false}));
  EXPECT_TRUE(scannedEntryBefore({"z", true}, {"a", false})) << "folders first";
}

TEST_F(ScannerTest, RefusesPathsOutsideTheProject) {
  fs::create_directories(base / "outside");
  put("inside/f", "");
  fs::create_directory_symlink(base / "outside", root / "escape");
  fs::create_directory_symlink(root / "inside", root / "alias");
  const WorkspaceScanner scanner(root);
  const struct {
    std::string path;
    DirectoryScanRefusal refusal;
    std::string message;
  } cases[] = {
      {"../x", DirectoryScanRefusal::outsideWorkspace, "경로에 `..` 를 쓸 수 없습니다"},
      {"a/../../x", DirectoryScanRefusal::outsideWorkspace, "경로에 `..` 를 쓸 수 없습니다"},
      {"/etc", DirectoryScanRefusal::outsideWorkspace, "워크스페이스 상대 경로여야 합니다"},
      {"escape", DirectoryScanRefusal::outsideWorkspace, "워크스페이스 밖을 가리킵니다"},
      {"missing", DirectoryScanRefusal::notFound, "missing 가 없습니다"},
  };
  for (const auto& c : cases) {
    const auto listing = run(scanner.children(c.path));
    EXPECT_EQ(listing, DirectoryListing(DirectoryUnreadable{c.refusal, c.message})) << c.path;
  }
  // A link to a folder inside is listed as a file in its parent, and can be listed itself.
  EXPECT_EQ(pathsOf(run(scanner.children(""))),
            (std::vector<std::string>{"dir:inside", "file:alias", "file:escape"}));
  EXPECT_EQ(pathsOf(run(scanner.children("alias"))), std::vector<std::string>{"file:alias/f"});

  const WorkspaceScanner gone(base / "nowhere");
  EXPECT_EQ(run(gone.children("")),
            DirectoryListing(DirectoryUnreadable{DirectoryScanRefusal::notFound, "워크스페이스 루트 가 없습니다"}));
}

// Folders reached without a link are opened beneath the root directly; a link anywhere on
// the way sends the folder through the resolved real paths. Both must give the same
// answers, also with the root itself reached through a link.
TEST_F(ScannerTest, FoldersBehindLinksAreJudgedByWhereTheyLead) {
  fs::create_directories(base / "outside/sub");
  put("inside/deeper/f", "");
  put("inside/.tarvik/x", "");
  fs::create_directory_symlink(base / "outside", root / "escape");
  fs::create_directory_symlink(root / "inside", root / "alias");
  fs::create_directory_symlink("..", root / "inside/deeper/up");
  fs::create_directory_symlink(root, base / "linked");
  const std::string outside = "워크스페이스 밖을 가리킵니다";
  const struct {
    std::string path;
    DirectoryListing listing;
  } cases[] = {
      {"inside", DirectoryEntries{{{"inside/.tarvik", true}, {"inside/deeper", true}}}},
      {"inside/deeper", DirectoryEntries{{{"inside/deeper/f", false}, {"inside/deeper/up", false}}}},
      {"inside/./deeper/", DirectoryEntries{{{"inside/deeper/f", false}, {"inside/deeper/up", false}}}},
      {"inside/.tarvik", DirectoryEntries{{{"inside/.tarvik/x", false}}}},
      {"alias/deeper", DirectoryEntries{{{"alias/deeper/f", false}, {"alias/deeper/up", false}}}},
      {"inside/deeper/up", DirectoryEntries{{{"inside/deeper/up/.tarvik", true}, {"inside/deeper/up/deeper", true}}}},
      {"escape", DirectoryUnreadable{DirectoryScanRefusal::outsideWorkspace, outside}},
      {"escape/sub", DirectoryUnreadable{DirectoryScanRefusal::outsideWorkspace, outside}},
      {"inside/deeper/f", DirectoryUnreadable{DirectoryScanRefusal::ioFailure, "Not a directory"}},
      {"inside/missing", DirectoryUnreadable{DirectoryScanRefusal::notFound, "inside/missing 가 없습니다"}},
  };
  for (const auto& through : {root, base / "linked"}) {
    const WorkspaceScanner scanner(through);
    for (const auto& c : cases) EXPECT_EQ(scanner.childrenNow(c.path), c.listing) << through << " " << c.path;
  }
}

TEST_F(ScannerTest, AnUnreadableFolderIsReportedNotThrown) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  put("locked/f", "");
  fs::permissions(root / "locked", fs::perms::none);
  const auto listing = run(WorkspaceScanner(root).children("locked"));
  fs::permissions(root / "locked", fs::perms::owner_all);
  ASSERT_TRUE(std::holds_alternative<DirectoryUnreadable>(listing));
  EXPECT_EQ(std::get<DirectoryUnreadable>(listing).refusal, DirectoryScanRefusal::notPermitted);
}

}  // namespace
}  // namespace tarvik
