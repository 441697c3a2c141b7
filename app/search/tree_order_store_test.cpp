#include "app/search/tree_order_store.hpp"

#include "app/search/tree_expansion_after_move.hpp"
#include "app/search/tree_loader.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/prefs/preferences_store.hpp"

namespace tarvik {
namespace tree_order_store_test {

using views::TarvikNodeKind;
using views::TarvikTreeNode;

std::vector<TarvikTreeNode> nodes(std::initializer_list<const char*> paths) {
  std::vector<TarvikTreeNode> out;
  for (const char* p : paths) out.push_back({.path = p});
  return out;
}

std::vector<std::string> pathsOf(const std::vector<TarvikTreeNode>& list) {
  std::vector<std::string> out;
  for (const auto& n : list) out.push_back(n.path);
  return out;
}

/// The store over the real preferences file, reopened as after a restart.
class TreeOrderTest : public testing::TempWorkspace {
 protected:
  std::filesystem::path prefsFile() const { return base / "config" / "preferences.json"; }
  TreeOrderStore& reopen() {
    store.reset();
    prefs.reset();
    prefs = run(platform::PreferencesStore::open(prefsFile()));
    store = run(TreeOrderStore::open(*prefs, root));
    return *store;
  }
  std::string stored() const { return prefs->getString(store->key()).value_or("<none>"); }
  void TearDown() override {
    store.reset();
    prefs.reset();
    loop.run();
    TempWorkspace::TearDown();
  }

  std::unique_ptr<platform::PreferencesStore> prefs;
  std::unique_ptr<TreeOrderStore> store;
};

TEST_F(TreeOrderTest, KeyUsesTheRootWithLinksResolved) {
  std::filesystem::create_symlink(root, base / "link");
  prefs = run(platform::PreferencesStore::open(prefsFile()));
  const auto viaLink = run(TreeOrderStore::open(*prefs, base / "link"));
  EXPECT_EQ(viaLink->key(), "tarvik.tree-order.v1:" + std::filesystem::canonical(root).string());
  EXPECT_THROW(run(TreeOrderStore::open(*prefs, base / "missing")), std::filesystem::filesystem_error);
}

TEST_F(TreeOrderTest, AFirstDropSavesTheWholeFolderAndSurvivesARestart) {
  auto& s = reopen();
  const auto scanned = nodes({"lib/a", "lib/b", "lib/c"});
  EXPECT_EQ(s.arrange("lib", scanned), scanned);
  ASSERT_TRUE(run(s.insertFiles("lib/b", "lib", {"lib/new"}, TreeOrderPosition::after, scanned)));
  EXPECT_EQ(stored(), R"({"lib":["lib/a","lib/b","lib/new","lib/c"]})");

  auto& again = reopen();
  // A file deleted outside is skipped; one added since follows the ordered ones.
  EXPECT_EQ(pathsOf(again.arrange("lib", nodes({"lib/a", "lib/c", "lib/new", "lib/z"}))),
            (std::vector<std::string>{"lib/a", "lib/new", "lib/c", "lib/z"}));
}

TEST_F(TreeOrderTest, InsertionPositions) {
  const auto scanned = nodes({"a", "b", "c"});
  const struct {
    const char* anchor;
    TreeOrderPosition position;
    std::vector<std::string> want;
  } cases[] = {
      {"a", TreeOrderPosition::before, {"x", "a", "b", "c"}},
      {"", TreeOrderPosition::first, {"x", "a", "b", "c"}},
      {"c", TreeOrderPosition::after, {"a", "b", "c", "x"}},
  };
  for (const auto& c : cases) {
    run(prefs ? prefs->remove(store->key()) : []() -> awaitable<void> { co_return; }());
    auto& s = reopen();
    ASSERT_TRUE(run(s.insertFiles(c.anchor, "", {"x"}, c.position, scanned)));
    EXPECT_EQ(pathsOf(s.arrange("", nodes({"a", "b", "c", "x"}))), c.want);
  }
  auto& s = reopen();
  const auto before = stored();
  EXPECT_FALSE(run(s.insertFiles("gone", "", {"y"}, TreeOrderPosition::after, scanned)));
  EXPECT_TRUE(run(s.insertFiles("a", "", {}, TreeOrderPosition::after, scanned)));
  EXPECT_EQ(stored(), before);
  // A re-imported file moves instead of appearing twice.
  ASSERT_TRUE(run(s.insertFiles("a", "", {"c"}, TreeOrderPosition::before, nodes({"a", "b", "c"}))));
  EXPECT_EQ(pathsOf(s.arrange("", nodes({"a", "b", "c"}))), (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(TreeOrderTest, ReorderWithinAFolderWritesItOnce) {
  auto& s = reopen();
  ASSERT_TRUE(run(s.place("a", nodes({"a", "b", "c"}), "", "c", TreeOrderPosition::before, "c", nodes({"a", "b", "c"}))));
  EXPECT_EQ(stored(), R"({"":["c","a","b"]})");
}

TEST_F(TreeOrderTest, MovingAFolderCarriesItsOrdersAndLeavesSiblingsAlone) {
  auto& s = reopen();
  ASSERT_TRUE(run(s.insertFiles("a/y", "a", {"a/x"}, TreeOrderPosition::after, nodes({"a/y"}))));
  ASSERT_TRUE(run(s.insertFiles("ab/2", "ab", {"ab/1"}, TreeOrderPosition::after, nodes({"ab/2"}))));
  ASSERT_TRUE(run(s.insertFiles("a/sub/q", "a/sub", {"a/sub/p"}, TreeOrderPosition::before, nodes({"a/sub/q"}))));
  ASSERT_TRUE(run(s.place("", nodes({"b/k"}), "b", "b/a", TreeOrderPosition::first, "a", nodes({"a", "ab", "b"}))));
  EXPECT_EQ(reopen().orders(), (TreeOrderStore::Orders{{"b/a", {"b/a/y", "b/a/x"}},
                                                       {"ab", {"ab/2", "ab/1"}},
                                                       {"b/a/sub", {"b/a/sub/p", "b/a/sub/q"}},
                                                       {"", {"ab", "b"}},
                                                       {"b", {"b/a", "b/k"}}}));
}

TEST_F(TreeOrderTest, FollowRenameWritesOnlyWhenSomethingMoves) {
  auto& s = reopen();
  ASSERT_TRUE(run(s.insertFiles("d/a", "d", {"d/b"}, TreeOrderPosition::after, nodes({"d/a"}))));
  const auto before = stored();
  EXPECT_TRUE(run(s.followRename("nowhere", "else")));
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(run(s.followRename("d", "e")));
  EXPECT_EQ(stored(), R"({"e":["e/a","e/b"]})");
}

TEST_F(TreeOrderTest, MalformedStoredValuesOpenEmptyOrPartly) {
  prefs = run(platform::PreferencesStore::open(prefsFile()));
  const auto key = "tarvik.tree-order.v1:" + std::filesystem::canonical(root).string();
  run(prefs->setString(key, "{not json"));
  EXPECT_TRUE(reopen().orders().empty());
  run(prefs->setString(key, R"({"a":["a/1",2],"b":["b/1"],"c":"x"})"));
  EXPECT_EQ(reopen().orders(), (TreeOrderStore::Orders{{"b", {"b/1"}}}));
  run(prefs->setString(key, "[1]"));
  EXPECT_TRUE(reopen().orders().empty());
}

TEST_F(TreeOrderTest, ARefusedWriteKeepsTheOldOrders) {
  auto& s = reopen();
  ASSERT_TRUE(run(s.insertFiles("a", "", {"b"}, TreeOrderPosition::after, nodes({"a"}))));
  // The folder of the preferences file turns into a file: every write fails.
  const auto folder = prefsFile().parent_path();
  std::filesystem::remove_all(folder);
  std::ofstream(folder) << "in the way";
  EXPECT_FALSE(run(s.insertFiles("a", "", {"c"}, TreeOrderPosition::before, nodes({"a", "b"}))));
  EXPECT_FALSE(run(s.followRename("a", "z")));
  EXPECT_EQ(s.orders(), (TreeOrderStore::Orders{{"", {"a", "b"}}}));
}

TEST(TreeNodesOf, EntriesAndUnreadableFolders) {
  const auto listed = treeNodesOf("lib", DirectoryEntries{{{"lib/src", true}, {"lib/a.dart", false}}});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].kind, TarvikNodeKind::directory);
  EXPECT_EQ(listed[1], (TarvikTreeNode{.path = "lib/a.dart"}));
  const struct {
    std::string folder;
    DirectoryScanRefusal refusal;
    std::string path;
    std::string reason;
  } cases[] = {
      {"", DirectoryScanRefusal::notPermitted, "(읽을 수 없음)", "권한 없음"},
      {"x", DirectoryScanRefusal::notFound, "x/(읽을 수 없음)", "사라짐"},
      {"x", DirectoryScanRefusal::outsideWorkspace, "x/(읽을 수 없음)", "워크스페이스 밖"},
      {"x", DirectoryScanRefusal::ioFailure, "x/(읽을 수 없음)", "disk on fire"},
  };
  for (const auto& c : cases) {
    const auto got = treeNodesOf(c.folder, DirectoryUnreadable{c.refusal, "disk on fire"});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, c.path);
    EXPECT_EQ(got[0].kind, TarvikNodeKind::unreadable);
    EXPECT_EQ(got[0].reason, c.reason);
  }
}

TEST(ExpandedPathsAfterMove, RenamesAddsTheRevealedFolderAndSortsByDepth) {
  EXPECT_EQ(expandedPathsAfterMove({"a", "a/b"}, TreeMove{"a", "c/a"}, "c"),
            (std::vector<std::string>{"c", "c/a", "c/a/b"}));
  EXPECT_EQ(expandedPathsAfterMove({"x", "x"}, TreeMove{"f", "top"}, std::nullopt), (std::vector<std::string>{"x"}));
  EXPECT_EQ(expandedPathsAfterMove({"ab"}, TreeMove{"a", "q/a"}, std::nullopt), (std::vector<std::string>{"ab", "q"}));
}

}  // namespace tree_order_store_test
}  // namespace tarvik
