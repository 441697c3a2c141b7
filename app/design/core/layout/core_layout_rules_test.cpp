#include "app/design/core/layout/core_dialog_actions_stretch.hpp"
#include "app/design/core/layout/core_navigation_geometry.hpp"
#include "app/design/core/layout/core_resizable_layout.hpp"
#include "app/design/core/layout/core_table_size.hpp"
#include "app/design/core/styles/core_item_records.hpp"
#include "app/design/core/tree/core_tree_controller.hpp"
#include "app/design/core/tree/core_tree_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tarvik {
namespace {

// ---- resizable panes ----

using Pane = CoreResizablePaneData<std::string>;

std::vector<double> sizesOf(const std::vector<Pane>& panes) {
  return CoreResizableLayout::resolve(panes).sizes();
}

void expectShares(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

TEST(CoreResizableLayout, ResolvesSharesWithinTheirBounds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<Pane> panes;
    std::vector<double> sizes;
  };
  const Case cases[] = {
      {{{"a", 0.7, 0.1}, {"b", 0.3, 0.1}}, {0.7, 0.3}},
      {{{"a", 3, 0.1}, {"b", 1, 0.1}}, {0.75, 0.25}},
      {{{"a", 0, 0.1}, {"b", nan, 0.1}, {"c", -1, 0.1}}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {{{"a", 0.9, 0.6}, {"b", 0.1, 0.6}}, {0.5, 0.5}},
      {{{"a", 0.05, 0.2}, {"b", 0.95, 0.1}}, {0.2, 0.8}},
      {{{"a", 0.5, 0.1, 0.3}, {"b", 0.5, 0.1}}, {0.3, 0.7}},
  };
  for (const Case& c : cases) expectShares(sizesOf(c.panes), c.sizes);
  EXPECT_EQ(CoreResizableLayout::resolve(std::vector<Pane>{}), CoreResizableLayout());
  // Floors of 0.6 + 0.6 are scaled down so that they can both be met.
  expectShares(
      CoreResizableLayout::resolve(std::vector<Pane>{{"a", 1, 0.6}, {"b", 1, 0.6}}).floors(),
      {0.5, 0.5});
}

TEST(CoreResizableLayout, DividersMoveOnlyTheirNeighboursWithinRange) {
  const CoreResizableLayout two =
      CoreResizableLayout::resolve(std::vector<Pane>{{"a", 0.7, 0.1}, {"b", 0.3, 0.1}});
  const CoreResizableDividerRange range = two.dividerRange(0);
  EXPECT_NEAR(range.min, 0.1, 1e-12);
  EXPECT_NEAR(range.max, 0.9, 1e-12);
  EXPECT_EQ(range.size, 0.7);

  const CoreResizableLayout half =
      CoreResizableLayout::resolve(std::vector<Pane>{{"a", 1, 0.1}, {"b", 1, 0.1}});
  const auto moved = half.moveDivider(0, 0.6);
  ASSERT_TRUE(moved);
  expectShares(moved->sizes(), {0.9, 0.1});
  EXPECT_FALSE(moved->moveDivider(0, 0.05));
  EXPECT_FALSE(half.moveDivider(0, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(half.moveDivider(0, std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(half.moveDivider(0, 0));
  EXPECT_THROW(half.dividerRange(1), platform::ArgumentError);

  const CoreResizableLayout three =
      CoreResizableLayout::resolve(std::vector<Pane>{{"a", 1, 0.1}, {"b", 1, 0.1}, {"c", 1, 0.1}});
  for (const double delta : {-0.5, -0.1, 0.1, 0.5}) {
    const auto after = three.moveDivider(1, delta);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->sizes()[0], three.sizes()[0]);
    EXPECT_NEAR(after->sizes()[1] + after->sizes()[2], three.sizes()[1] + three.sizes()[2], 1e-12);
    EXPECT_GE(after->sizes()[2], 0.1 - 1e-12);
  }
}

TEST(CoreResizableLayout, SameGeometryIgnoresChildren) {
  const std::vector<Pane> a{{"x", 0.5, 0.1}, {"y", 0.5, 0.1}};
  EXPECT_TRUE(CoreResizableLayout::declaresSameGeometry(a, a));
  EXPECT_TRUE(
      CoreResizableLayout::declaresSameGeometry(a, {{"new", 0.5, 0.1}, {"children", 0.5, 0.1}}));
  EXPECT_FALSE(CoreResizableLayout::declaresSameGeometry(a, {{"x", 0.5, 0.1}, {"y", 0.5, 0.2}}));
  EXPECT_FALSE(CoreResizableLayout::declaresSameGeometry(
      a, {{"x", 0.5, 0.1}, {"y", 0.5, 0.1}, {"z", 0.5, 0.1}}));
}

// ---- tables ----

TEST(CoreTableSizing, FixedFlexibleAndIntrinsicColumns) {
  const std::map<int, CoreTableSize> onlyFirstFixed{{0, CoreFixedTableSize{162}}};
  EXPECT_EQ(CoreTableSizing::sizeOf(onlyFirstFixed, 2), CoreTableSize(CoreFlexTableSize{1.0}));
  EXPECT_EQ(CoreTableSizing::columnWidths(onlyFirstFixed, 3, 562, {}),
            (std::vector<double>{162, 200, 200}));

  const std::map<int, CoreTableSize> mixed{
      {0, CoreIntrinsicTableSize{}}, {1, CoreFlexTableSize{2}}, {3, CoreFixedTableSize{50}}};
  const std::vector<CoreTableCellExtent> cells{{.column = 0, .naturalWidth = 40},
                                               {.column = 0, .naturalWidth = 70},
                                               {.column = 0, .columnSpan = 2, .naturalWidth = 200}};
  EXPECT_EQ(CoreTableSizing::columnWidths(mixed, 4, 400, cells),
            (std::vector<double>{100, 250.0 * 2 / 3, 250.0 / 3, 50}));
  // Fixed and intrinsic columns wider than the table leave nothing for flexible ones.
  EXPECT_EQ(CoreTableSizing::columnWidths(onlyFirstFixed, 2, 100, {}),
            (std::vector<double>{162, 0}));

  EXPECT_EQ(CoreTableSize(CoreFixedTableSize{39}), CoreTableSize(CoreFixedTableSize{39.0}));
  EXPECT_NE(CoreTableSize(CoreFixedTableSize{39}), CoreTableSize(CoreFixedTableSize{40}));
  EXPECT_EQ(CoreTableSize(CoreIntrinsicTableSize{}), CoreTableSize(CoreIntrinsicTableSize{}));
  EXPECT_NE(CoreTableSize(CoreFlexTableSize{1.0}), CoreTableSize(CoreFixedTableSize{1.0}));
}

TEST(CoreTableRowData, EqualityOverKindSelectionAndCells) {
  using Row = CoreTableRowData<std::string>;
  const Row row{.cells = {{.child = "a"}, {.child = "b"}}};
  EXPECT_EQ(row, (Row{.cells = {{.child = "a"}, {.child = "b"}}}));
  EXPECT_EQ(std::hash<Row>{}(row),
            std::hash<Row>{}(Row{.cells = {{.child = "a"}, {.child = "b"}}}));
  EXPECT_NE(row, (Row{.cells = {{.child = "a"}, {.child = "b"}}, .selected = true}));
  EXPECT_NE(row, (Row{.cells = {{.child = "a"}}}));
  const auto tap = std::make_shared<const std::function<void()>>([] {});
  EXPECT_NE((CoreTableCellData<std::string>{.child = "a", .onTap = tap}),
            (CoreTableCellData<std::string>{
                .child = "a", .onTap = std::make_shared<const std::function<void()>>([] {})}));
  const CoreTableCellData<std::string> cell{.child = "a"};
  EXPECT_TRUE(cell.expandsChild && !cell.alignsEnd && !cell.clipsContent && cell.announces);
}

// ---- tree ----

CoreTreeNode folder(std::string id, std::vector<CoreTreeNode> children = {}) {
  const std::string label = id.substr(id.rfind('/') + 1);
  return {.label = label, .children = std::move(children), .id = std::move(id), .isFolder = true};
}
CoreTreeNode leaf(std::string id) {
  const std::string label = id.substr(id.rfind('/') + 1);
  return {.label = label, .id = std::move(id)};
}

TEST(CoreTreeDropRules, PositionInARow) {
  using P = CoreTreeDropPosition;
  struct Case {
    bool hasParent, branch;
    double pointer, height;
    P want;
  };
  for (const Case& c :
       {Case{false, false, 4, 32, P::inside}, Case{false, true, 30, 32, P::inside},
        Case{true, false, 4, 32, P::before}, Case{true, false, 8, 32, P::before},
        Case{true, false, 20, 32, P::after}, Case{true, false, 28, 32, P::after},
        Case{true, true, 8, 32, P::inside}, Case{true, true, 24, 32, P::inside},
        Case{true, true, 25, 32, P::after}, Case{true, true, 7, 32, P::before},
        Case{true, true, 3, 0, P::inside}, Case{true, false, 3, 0, P::after},
        Case{true, false, -50, 32, P::before}, Case{true, false, 500, 32, P::after}}) {
    EXPECT_EQ(CoreTreeDropRules::positionAt(c.hasParent, c.branch, c.pointer, c.height, 0), c.want)
        << c.pointer << " of " << c.height << (c.branch ? " branch" : " leaf");
  }
  EXPECT_EQ(CoreTreeDropRules::positionAt(true, false, 104, 32, 100), P::before);
}

TEST(CoreTreeDropRules, RefusesDropsIntoTheNodeItselfOrBelowIt) {
  const CoreTreeNode root =
      folder("", {folder("a", {folder("a/b", {folder("a/b/c")})}), folder("d"), leaf("f.txt")});
  const CoreTreeNode& a = root.children[0];
  const CoreTreeNode& grandchild = a.children[0].children[0];
  const CoreTreeNode& d = root.children[1];
  const CoreTreeNode& file = root.children[2];
  const auto& own = CoreTreeDropRules::ownChildren;
  EXPECT_FALSE(CoreTreeDropRules::accepts(a, grandchild, own));
  EXPECT_TRUE(CoreTreeDropRules::accepts(a, d, own));
  EXPECT_FALSE(CoreTreeDropRules::accepts(a, file, own));
  EXPECT_FALSE(CoreTreeDropRules::accepts(a, a, own));
  EXPECT_TRUE(CoreTreeDropRules::accepts(file, a, own));

  using P = CoreTreeDropPosition;
  EXPECT_TRUE(CoreTreeDropRules::acceptsPlacement(file, {&d, &d, P::inside, 1}, own));
  EXPECT_FALSE(CoreTreeDropRules::acceptsPlacement(file, {&d, &root, P::inside, 1}, own));
  EXPECT_FALSE(CoreTreeDropRules::acceptsPlacement(d, {&d, &root, P::after, 0}, own));
  EXPECT_TRUE(CoreTreeDropRules::acceptsPlacement(file, {&d, &root, P::before, 0}, own));
  EXPECT_FALSE(
      CoreTreeDropRules::acceptsPlacement(a, {&grandchild, &a.children[0], P::after, 2}, own));

  // A children function that loops back still ends.
  const CoreTreeNode loop = folder("loop");
  const std::vector<CoreTreeNode> cycle{folder("x"), loop};
  const auto cyclic = [&](const CoreTreeNode&) { return std::span<const CoreTreeNode>(cycle); };
  EXPECT_TRUE(CoreTreeDropRules::accepts(loop, folder("elsewhere"), cyclic));
  EXPECT_FALSE(CoreTreeDropRules::accepts(loop, folder("x"), cyclic));
}

TEST(CoreTreeDropTarget, ComparesByIdsPositionAndDepth) {
  const CoreTreeNode a = folder("a");
  const CoreTreeNode a2 = folder("a", {leaf("a/x")});
  const CoreTreeNode root = folder("");
  using P = CoreTreeDropPosition;
  EXPECT_EQ((CoreTreeDropTarget{&a, &root, P::after, 0}),
            (CoreTreeDropTarget{&a2, &root, P::after, 0}));
  EXPECT_EQ(std::hash<CoreTreeDropTarget>{}({&a, &root, P::after, 0}),
            std::hash<CoreTreeDropTarget>{}({&a2, &root, P::after, 0}));
  EXPECT_NE((CoreTreeDropTarget{&a, &root, P::after, 0}),
            (CoreTreeDropTarget{&a, &root, P::before, 0}));
  EXPECT_NE((CoreTreeDropTarget{&a, &a, P::inside, 1}), (CoreTreeDropTarget{&a, &a, P::inside, 2}));
}

TEST(CoreTreeRenameRules, SelectionAndCommittedNames) {
  struct Selection {
    const char* label;
    bool branch;
    std::size_t end;
  };
  for (const Selection& s : {Selection{"README", false, 6}, Selection{"main.txt", false, 4},
                             Selection{".env", false, 4}, Selection{"lib.old", true, 7},
                             Selection{"archive.tar.gz", false, 11}, Selection{"", false, 0}}) {
    EXPECT_EQ(CoreTreeRenameRules::selectionEnd(s.label, s.branch), s.end) << s.label;
  }
  const CoreTreeNode node = leaf("src/y.txt");
  struct Commit {
    std::string typed;
    std::optional<std::string> want;
  };
  for (const Commit& c :
       std::vector<Commit>{{"  x.txt ", "x.txt"},
                           {"   ", std::nullopt},
                           {"y.txt", std::nullopt},
                           {" y.txt\t", std::nullopt},
                           {"\xE3\x80\x80이름.txt", "이름.txt"},
                           // A name that leads out of its folder or hides characters is refused.
                           {"../x.txt", std::nullopt},
                           {"a/b.txt", std::nullopt},
                           {"..", std::nullopt},
                           {".", std::nullopt},
                           {" .. ", std::nullopt},
                           {"a..b.txt", "a..b.txt"},
                           {"...", "..."},
                           {".env", ".env"},
                           {"x\ny.txt", std::nullopt},
                           {std::string("x\0y", 3), std::nullopt},
                           {"x\x7Fy", std::nullopt},
                           {"x\xC2\x85y", std::nullopt},
                           {"\xFF.txt", std::nullopt}}) {
    EXPECT_EQ(CoreTreeRenameRules::committedLabel(node, c.typed), c.want) << c.typed;
  }
  const CoreTextStyle row{.token = CoreTextStyleToken::codeSm,
                          .color = CoreColor(CoreColorToken::primary)};
  EXPECT_EQ(CoreTreeRenameRules::fieldStyle(row),
            (CoreTextFieldStyle{
                .borderRadius = CoreBorderRadius::circular(6),
                .minHeight = 24.0,
                .contentPadding = CoreEdgeInsets{4, 0, 4, 0},
                .textStyle = CoreTextStyle{.token = CoreTextStyleToken::codeSm,
                                           .color = CoreColor(CoreColorToken::onSurface)}}));
}

TEST(CoreTreeController, ListenersAreCalledInOrderAndMayRemoveThemselves) {
  CoreTreeController controller;
  std::vector<std::string> calls;
  CoreTreeController::RenameListener second;
  const auto first =
      std::make_shared<const std::function<void(const std::string&)>>([&](const std::string& id) {
        calls.push_back("first " + id);
        controller.removeRenameListener(second);
      });
  second = std::make_shared<const std::function<void(const std::string&)>>(
      [&](const std::string& id) { calls.push_back("second " + id); });
  controller.addRenameListener(first);
  controller.addRenameListener(second);
  controller.addRenameListener(first);
  controller.startRename("a");
  EXPECT_EQ(calls, (std::vector<std::string>{"first a", "second a", "first a"}));
  calls.clear();
  controller.startRename("b");
  EXPECT_EQ(calls, (std::vector<std::string>{"first b", "first b"}));
  controller.dispose();
  calls.clear();
  controller.startRename("c");
  EXPECT_TRUE(calls.empty());
}

// ---- dialog actions ----

std::vector<CoreDialogStretchCell> place(std::vector<double> naturals, double gap, double width) {
  std::vector<CoreDialogStretchAction> actions;
  for (const double w : naturals) actions.push_back({w, w});
  return CoreDialogActionsStretch::place(actions, gap, width);
}

void expectCells(const std::vector<CoreDialogStretchCell>& got,
                 const std::vector<CoreDialogStretchCell>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].line, want[i].line) << i;
    EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << i;
    EXPECT_NEAR(got[i].width, want[i].width, 1e-9) << i;
  }
}

TEST(CoreDialogActionsStretch, StretchesLinesByTheirWidths) {
  expectCells(place({80}, 8, 300), {{0, 0, 300}});
  expectCells(place({80, 100}, 8, 300), {{0, 0, 146}, {0, 154, 146}});
  expectCells(place({200, 60, 60}, 8, 300), {{0, 0, 300}, {1, 0, 146}, {1, 154, 146}});
  // Buttons that do not fit beside each other at the shared width go on lines of their own.
  expectCells(place({250, 40}, 8, 300), {{0, 0, 300}, {1, 0, 300}});
  // A button wider than the dialog still gets a line of its own.
  expectCells(place({400, 50}, 8, 300), {{0, -100, 400}, {1, 0, 300}});
  EXPECT_TRUE(CoreDialogActionsStretch::place({}, 8, 300).empty());
  // A sum over the width by less than the tolerance keeps one line; without slack the wide
  // button keeps its width and the other gets what is left, below the shared width.
  const auto tight = place({146.0000004, 100}, 8, 300);
  EXPECT_EQ(tight[1].line, 0);
  EXPECT_EQ(tight[0].width, 146.0000004);
  EXPECT_LT(tight[1].width, 146);
  EXPECT_NEAR(tight[1].x + tight[1].width, 300, 1e-9);
  EXPECT_EQ((CoreDialogStretchAction{80, 120}).toString(), "CoreDialogStretchAction(80.0, 120.0)");
  EXPECT_EQ((CoreDialogStretchCell{1, 0, 146}).toString(),
            "CoreDialogStretchCell(line 1, 0.0, 146.0)");
}

// ---- item records ----

TEST(CoreCommandItem, MatchesTrimmedLowerCasedQueries) {
  using Item = CoreCommandItem<int>;
  const Item open{.value = "open", .label = "Open Folder…"};
  const Item reopen{.value = "reopen", .label = "REOPEN"};
  EXPECT_TRUE(open.matchesQuery("  Open "));
  EXPECT_TRUE(reopen.matchesQuery("  Open "));
  EXPECT_TRUE(open.matchesQuery(""));
  EXPECT_TRUE(open.matchesQuery("   "));
  EXPECT_FALSE((Item{.value = "x", .label = "Open  Folder"}.matchesQuery("open f")));
  EXPECT_TRUE((Item{.value = "x", .label = "ÉDITER"}.matchesQuery("édi")));
  EXPECT_EQ(open, (Item{.value = "open", .label = "Open Folder…", .enabled = false}));
  using Group = CoreCommandGroup<int>;
  EXPECT_NE((Group{.heading = "g", .items = {open}}), (Group{.heading = "g", .items = {reopen}}));
  EXPECT_NE((CoreFilterItem<int, int>{.value = 1, .label = "a"}),
            (CoreFilterItem<int, int>{.value = 1, .label = "a", .enabled = false}));
}

// ---- navigation and scrolling ----

TEST(CoreNavigationScrollCompaction, CompactsAfterTwelvePixelsEachWay) {
  CoreNavigationScrollCompaction c;
  const auto scroll = [&](double delta, double position) {
    return c.update(delta, 1000, 0, position);
  };
  EXPECT_FALSE(scroll(5, 105));
  EXPECT_FALSE(scroll(5, 110));
  EXPECT_TRUE(scroll(5, 115));
  EXPECT_TRUE(scroll(-5, 110));
  EXPECT_EQ(c.accumulated(), -5);
  EXPECT_TRUE(scroll(-5, 105));
  EXPECT_FALSE(scroll(-5, 100));
  // Overscroll at the end and the return from it change nothing.
  EXPECT_TRUE(scroll(20, 120));
  EXPECT_TRUE(scroll(40, 1010));
  EXPECT_EQ(c.accumulated(), 0);
  EXPECT_TRUE(scroll(-20, 990));
  EXPECT_TRUE(scroll(0, 990));
  // The top always expands.
  EXPECT_FALSE(scroll(-990, 0));
  EXPECT_EQ(c.accumulated(), 0);
  scroll(30, 30);
  c.reset();
  EXPECT_FALSE(c.compact());
}

TEST(NavigationGeometry, MarksTooltipsThumbsPercentsAndFocus) {
  using L = CoreNavigationLabelPosition;
  EXPECT_TRUE(marksAt(CoreNavigationSelectionMark::dot, L::bottom));
  EXPECT_TRUE(marksAt(CoreNavigationSelectionMark::dot, L::top));
  EXPECT_FALSE(marksAt(CoreNavigationSelectionMark::dot, L::end));
  EXPECT_FALSE(marksAt(CoreNavigationSelectionMark::none, L::bottom));
  EXPECT_EQ(tooltipPosition(CoreNavigationBarMode::bar), CoreTooltipPosition::top);
  EXPECT_EQ(tooltipPosition(CoreNavigationBarMode::sidebar), CoreTooltipPosition::right);

  for (const auto& [geometry, thickness, inset] :
       {std::tuple{CoreScrollbarThumbGeometry::kit(1), 8.0, 1.0},
        std::tuple{CoreScrollbarThumbGeometry{6, 12, 2}, 10.0, 0.0},
        std::tuple{CoreScrollbarThumbGeometry{6, -1, 2}, 0.0, 5.0}}) {
    EXPECT_EQ(geometry.activeThickness(), thickness);
    EXPECT_EQ(geometry.activeInset(), inset);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [offset, extent, percent] : {std::tuple{50.0, 200.0, 25},
                                                {1.0, 200.0, 1},
                                                {300.0, 200.0, 100},
                                                {-10.0, 200.0, 0},
                                                {10.0, 0.0, 0},
                                                {10.0, -5.0, 0},
                                                {10.0, inf, 0},
                                                {nan, 200.0, 0},
                                                {10.0, nan, 0}}) {
    EXPECT_EQ(scrollbarPercentOfAxis(offset, extent), percent) << offset << " of " << extent;
  }

  CoreInputFocusModality modality;
  EXPECT_TRUE(modality.pointerDown());
  EXPECT_FALSE(modality.focus(true));
  EXPECT_TRUE(modality.focus(true));
  modality.pointerDown();
  EXPECT_FALSE(modality.blur());
  EXPECT_TRUE(modality.focus(true));
  EXPECT_FALSE(modality.focus(false));
}

}  // namespace
}  // namespace tarvik
