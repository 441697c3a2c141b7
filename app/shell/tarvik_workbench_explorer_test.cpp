// The explorer: collapsing, refreshing, its git warning and files changed outside the program.

#include "app/shell/tarvik_workbench.hpp"

#include "app/shell/testing/workbench_fixture.hpp"

namespace tarvik {
namespace tarvik_workbench_test {

using namespace std::chrono_literals;
using engine::find::byKey;

TEST_F(TarvikWorkbenchTest, TheExplorerHeaderCollapsesEveryFolderAndRefreshesFromDisk) {
  engine::ReducedMotion::Scope motion(true);
  put("lib/src/util.dart", "int one() => 1;\n");
  commitAll("nested");
  openFolder();
  ASSERT_TRUE(reveal("lib"));
  ASSERT_TRUE(reveal("lib/src"));
  ASSERT_TRUE(t->exists(engine::find::text("util.dart")));
  EXPECT_FALSE(t->exists(engine::find::text("guide.md")));
  EXPECT_FALSE(t->exists(byKey(k("tarvik.tree.git_unavailable_notice"))));

  // The header's actions show under the pointer.
  t->hover(t->getCenter(byKey(k("tarvik.explorer.header"))));
  t->pumpAndSettle();
  t->tap(byKey(k("tarvik.explorer.collapse_all")));
  t->pumpAndSettle();
  EXPECT_FALSE(t->exists(engine::find::text("util.dart")));
  EXPECT_FALSE(t->exists(engine::find::text("main.dart")));
  EXPECT_TRUE(state().explorerTree().outline()->expandedPaths().empty());
  EXPECT_EQ(state().explorerTree().outline()->rows().size(), 2u);

  // Refresh reads the folder again, keeping what is open.
  ASSERT_TRUE(reveal("lib"));
  ASSERT_TRUE(t->exists(engine::find::text("main.dart")));
  put("docs/guide.md", "# guide\n");
  t->hover(t->getCenter(byKey(k("tarvik.explorer.header"))));
  t->pumpAndSettle();
  t->tap(byKey(k("tarvik.explorer.refresh")));
  ASSERT_TRUE(settleUntil([&] { return t->exists(engine::find::text("docs")); }));
  // A rebuild, not a new load: the folder that was open is open again.
  EXPECT_EQ(state().explorerTree().outline()->expandedPaths(), (std::set<std::string>{"lib"}));
  EXPECT_TRUE(t->exists(engine::find::text("main.dart")));
}

TEST_F(TarvikWorkbenchTest, TheExplorerWarnsWhenGitCannotJudgeTheIgnoreRules) {
  engine::ReducedMotion::Scope motion(true);
  // A .git that git cannot use: the root .gitignore decides alone.
  std::filesystem::remove_all(root / ".git");
  put(".git", "gitdir: /nonexistent/repository\n");
  t->pumpWidget(app());
  ASSERT_TRUE(settleUntil([&] { return state().explorerTree().outline() != nullptr; }));
  EXPECT_TRUE(t->exists(byKey(k("tarvik.tree.git_unavailable_notice"))));
  EXPECT_TRUE(t->exists(engine::find::text("git 판정 불가 — 루트 .gitignore 규칙만 적용됩니다")));
}

TEST_F(TarvikWorkbenchTest, TheExplorerFollowsFilesMadeAndRemovedOutsideTheProgram) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  ASSERT_TRUE(reveal("lib"));
  put("NOTES.md", "outside\n");
  put("lib/extra.dart", "void extra() {}\n");
  EXPECT_TRUE(settleWithClock(*t, [&] {
    return t->exists(engine::find::text("NOTES.md")) && t->exists(engine::find::text("extra.dart"));
  }));
  // The open folder stays open through the rebuild.
  EXPECT_TRUE(t->exists(engine::find::text("main.dart")));

  std::filesystem::remove(root / "NOTES.md");
  std::filesystem::rename(root / "lib" / "extra.dart", root / "lib" / "moved.dart");
  EXPECT_TRUE(settleWithClock(*t, [&] {
    return !t->exists(engine::find::text("NOTES.md")) && !t->exists(engine::find::text("extra.dart")) &&
           t->exists(engine::find::text("moved.dart"));
  }));
}

}  // namespace tarvik_workbench_test
}  // namespace tarvik
