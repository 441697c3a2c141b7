#include "app/design/components/layout/tree_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::kit {
namespace tree_rows_test {

CoreTreeNode leaf(std::string id) { return {.label = id.substr(id.rfind('/') + 1), .id = std::move(id)}; }
CoreTreeNode folder(std::string id, std::vector<CoreTreeNode> children, bool expanded = true) {
  return {.label = id.substr(id.rfind('/') + 1), .children = std::move(children), .expanded = expanded, .id = std::move(id),
          .isFolder = true};
}

/// proj/ { src/ { a.cpp, b.cpp, util/ { c.cpp } }, report.txt, docs/ (closed) { x.md } }
std::vector<CoreTreeNode> project(bool srcOpen = true, bool utilOpen = true, bool rootOpen = true) {
  return {folder("/proj",
                 {folder("/proj/src", {leaf("/proj/src/a.cpp"), leaf("/proj/src/b.cpp"),
                                       folder("/proj/src/util", {leaf("/proj/src/util/c.cpp")}, utilOpen)},
                         srcOpen),
                  leaf("/proj/report.txt"), folder("/proj/docs", {leaf("/proj/docs/x.md")}, false)},
                 rootOpen)};
}

const TreeRows::IsExpanded kOwnFlag = [](const CoreTreeNode& n) { return n.expanded; };

std::vector<std::string> describe(const TreeRows& rows) {
  std::vector<std::string> out;
  for (const TreeRow& r : rows.rows()) {
    out.push_back(std::to_string(r.depth) + (r.node ? " " : " status ") + std::string(r.key));
  }
  return out;
}

TEST(TreeRows, FlattensExpandedBranchesWithDepthsStatusRowsAndHiddenRoots) {
  struct Case {
    const char* name;
    std::vector<CoreTreeNode> nodes;
    bool showRoots;
    TreeLoadState load;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases{
      {"shown roots", project(), true, {},
       {"0 /proj", "1 /proj/src", "2 /proj/src/a.cpp", "2 /proj/src/b.cpp", "2 /proj/src/util", "3 /proj/src/util/c.cpp",
        "1 /proj/report.txt", "1 /proj/docs"}},
      {"hidden root moves its children up", project(false), false, {},
       {"0 /proj/src", "0 /proj/report.txt", "0 /proj/docs"}},
      {"collapsed hidden root shows nothing", project(true, true, false), false, {}, {}},
      {"collapsed shown root is one row", project(true, true, false), true, {}, {"0 /proj"}},
      {"status rows follow loading and failed nodes",
       {folder("/a", {}), folder("/b", {}), folder("/c", {}, false)}, true,
       TreeLoadState{.loading = {"/a", "/c"}, .errors = {{"/b", "denied"}}},
       {"0 /a", "0 status /a", "0 /b", "0 status /b", "0 /c"}},
      {"a hidden root's status row stands at depth 0", {folder("/r", {})}, false,
       TreeLoadState{.loading = {"/r"}}, {"0 status /r"}},
      {"loaded children fill an empty folder", {folder("/r", {})}, true,
       TreeLoadState{.loadedChildren = {{"/r", {leaf("/r/late.txt")}}}}, {"0 /r", "1 /r/late.txt"}},
  };
  for (const Case& c : cases) {
    TreeRows rows;
    rows.rebuild(c.nodes, c.showRoots, kOwnFlag, c.load);
    EXPECT_EQ(describe(rows), c.want) << c.name;
  }
}

TEST(TreeRows, IndexesRowsAndParentsByIdOnly) {
  const auto nodes = project(false);
  TreeRows rows;
  const TreeLoadState load;
  rows.rebuild(nodes, false, kOwnFlag, load);
  EXPECT_FALSE(rows.rowIndexOf("/proj"));  // the hidden root has no row
  EXPECT_EQ(rows.rowIndexOf("/proj/docs"), 2u);
  EXPECT_FALSE(rows.rowIndexOf("/proj/src/a.cpp"));  // under a collapsed folder
  ASSERT_NE(rows.parentOf("/proj/src"), nullptr);
  EXPECT_EQ(rows.parentOf("/proj/src")->id, "/proj");
  EXPECT_EQ(rows.parentOf("/proj"), nullptr);
}

class TreeDrop : public ::testing::Test {
 protected:
  void SetUp() override { rebuild(true); }
  void rebuild(bool showRoots) { rows.rebuild(nodes, showRoots, kOwnFlag, load); }
  const CoreTreeNode& node(const std::string& id) { return *rows.rows()[*rows.rowIndexOf(id)].node; }

  std::vector<CoreTreeNode> nodes = project();
  TreeLoadState load;
  TreeRows rows;
};

TEST_F(TreeDrop, PositionOnAFortyHighRowFollowsTheQuarters) {
  using P = CoreTreeDropPosition;
  struct Case {
    double y;
    P branch;
    P leaf;
  };
  for (const Case& c : {Case{9, P::before, P::before}, Case{10, P::inside, P::before}, Case{20, P::inside, P::after},
                        Case{30, P::inside, P::after}, Case{31, P::after, P::after}}) {
    const auto b = treeTargetAt(rows, node("/proj/src/util"), c.y, 0, 40);
    const auto l = treeTargetAt(rows, node("/proj/src/a.cpp"), c.y, 0, 40);
    ASSERT_TRUE(b && l) << c.y;
    EXPECT_EQ(b->position, c.branch) << c.y;
    EXPECT_EQ(l->position, c.leaf) << c.y;
    // `inside` lands in the row's own node one level deeper; otherwise beside it.
    EXPECT_EQ(b->parent->id, c.branch == P::inside ? "/proj/src/util" : "/proj/src") << c.y;
    EXPECT_EQ(b->depth, c.branch == P::inside ? 3 : 2) << c.y;
    EXPECT_EQ(l->parent->id, "/proj/src") << c.y;
    EXPECT_EQ(l->depth, 2) << c.y;
  }
  // Row tops other than 0 shift the quarters with them.
  EXPECT_EQ(treeTargetAt(rows, node("/proj/src/util"), 109, 100, 40)->position, P::before);
}

TEST_F(TreeDrop, RowsWithoutParentTakeDropsInsideOnly) {
  for (double y : {0.0, 20.0, 40.0}) {
    const auto t = treeTargetAt(rows, node("/proj"), y, 0, 40);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->position, CoreTreeDropPosition::inside);
  }
  // A top-level leaf offers `inside` too, and no node may be placed into a leaf.
  const std::vector<CoreTreeNode> flat{leaf("/x.txt"), leaf("/y.txt")};
  TreeRows top;
  top.rebuild(flat, true, kOwnFlag, load);
  const auto t = treeTargetAt(top, flat[0], 35, 0, 40);
  ASSERT_TRUE(t);
  EXPECT_FALSE(treeAcceptsPlacement(top, flat[1], *t));
  // With hidden roots, the top rows have the root as parent: before and after work.
  rebuild(false);
  const auto before = treeTargetAt(rows, node("/proj/src"), 2, 0, 40);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->position, CoreTreeDropPosition::before);
  EXPECT_EQ(before->parent->id, "/proj");
  EXPECT_EQ(before->depth, 0);
}

TEST_F(TreeDrop, RefusesDropsOntoTheNodeItselfOrIntoItsSubtree) {
  const CoreTreeNode& src = node("/proj/src");
  const auto intoUtil = treeTargetAt(rows, node("/proj/src/util"), 20, 0, 40);
  const auto besideC = treeTargetAt(rows, node("/proj/src/util/c.cpp"), 35, 0, 40);
  const auto ontoSrc = treeTargetAt(rows, src, 20, 0, 40);
  ASSERT_TRUE(intoUtil && besideC && ontoSrc);
  EXPECT_FALSE(treeAcceptsPlacement(rows, src, *intoUtil));
  EXPECT_FALSE(treeAcceptsPlacement(rows, src, *besideC));
  EXPECT_FALSE(treeAcceptsPlacement(rows, src, *ontoSrc));
  EXPECT_TRUE(treeAcceptsPlacement(rows, node("/proj/report.txt"), *intoUtil));
  EXPECT_TRUE(treeAcceptsPlacement(rows, node("/proj/src/a.cpp"), *besideC));
}

TEST_F(TreeDrop, AfterAnExpandedBranchOpensPastItsVisibleSubtree) {
  const auto after = treeTargetAt(rows, node("/proj/src"), 39, 0, 40);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->position, CoreTreeDropPosition::after);
  EXPECT_EQ(after->depth, 1);  // the insertion line stands at the branch's own depth
  EXPECT_EQ(treeInsertionIndex(rows, *after), rows.rowIndexOf("/proj/report.txt"));
  const auto inside = treeTargetAt(rows, node("/proj/src"), 20, 0, 40);
  EXPECT_EQ(treeInsertionIndex(rows, *inside), rows.rowIndexOf("/proj/src/a.cpp"));
  // After the last row's subtree the gap opens at the end.
  const auto last = treeTargetAt(rows, node("/proj/docs"), 39, 0, 40);
  EXPECT_EQ(treeInsertionIndex(rows, *last), rows.rows().size());
}

TEST_F(TreeDrop, GapHoldsTheDraggedRowWithItsVisibleSubtree) {
  nodes = project(true, false);  // src shows a.cpp, b.cpp and a closed util
  rebuild(true);
  EXPECT_EQ(treePreviewHeight(rows, &node("/proj/src"), 24, 0), 96);
  EXPECT_EQ(treePreviewHeight(rows, &node("/proj/src/a.cpp"), 24, 4), 28);
  EXPECT_EQ(treePreviewHeight(rows, nullptr, 32, 0), 32);  // files from elsewhere: one row
}

}  // namespace tree_rows_test
}  // namespace tarvik::kit
