#include "app/design/components/layout/tree.hpp"

#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/menu/menu.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/design/core/tree/core_tree_controller.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_manager.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/services/drop_event.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace tree_test {

using namespace std::chrono_literals;
using engine::Offset;
using engine::WidgetRef;
namespace find = engine::find;
using K = engine::LogicalKeyboardKey;

CoreTreeNode leaf(std::string id) { return {.label = id.substr(id.rfind('/') + 1), .id = std::move(id)}; }
CoreTreeNode folder(std::string id, std::vector<CoreTreeNode> children, bool expanded = true) {
  return {.label = id.substr(id.rfind('/') + 1), .children = std::move(children), .expanded = expanded, .id = std::move(id),
          .isFolder = true};
}

/// src/ { report.txt, archive.tar.gz, .gitignore, Makefile, src.old/ }, notes.md
std::shared_ptr<const std::vector<CoreTreeNode>> files() {
  return std::make_shared<const std::vector<CoreTreeNode>>(std::vector<CoreTreeNode>{
      folder("/src", {leaf("/src/report.txt"), leaf("/src/archive.tar.gz"), leaf("/src/.gitignore"), leaf("/src/Makefile"),
                      folder("/src/src.old", {}, false)}),
      leaf("/notes.md")});
}

engine::Finder row(const std::string& id) { return find::byKey(engine::ValueKey("tree." + id)); }

struct Harness {
  CoreTreeController controller;  // outlives the tree, which leaves it on disposal
  engine::WidgetTester t{{600, 400}};
  std::vector<std::string> log;
  std::optional<CoreTreeDropTarget> placed;
  std::shared_ptr<const std::vector<CoreTreeNode>> nodes = files();

  void show(Tree::Props extra = {}) {
    Tree::Props p = std::move(extra);
    p.nodes = nodes;
    p.controller = &controller;
    p.onSelect = [this](const CoreTreeNode& n) { log.push_back("select " + n.id); };
    p.onRename = [this](const CoreTreeNode& n, const std::string& label) { log.push_back("rename " + n.id + " " + label); };
    p.leadingBuilder = [](engine::BuildContext&, const CoreTreeNode&, bool) { return engine::SizedBox({.width = 14, .height = 14}); };
    t.pumpWidget(KuvoApp({.home = engine::Align({.alignment = engine::Alignment::topStart(),
                                                 .child = engine::SizedBox({.width = 320, .child = Tree(std::move(p))})}),
                          .theme = ThemeData::fromCore(CoreThemePresets::light()),
                          .themeMode = CoreThemeMode::light}));
    t.pumpAndSettle();
  }
  bool renaming() { return t.exists(find::byType<TextField>()); }
  engine::TextEditingController& field() { return *t.widget<TextField>(find::byType<TextField>()).props.controller; }
  engine::FocusNode* primary() { return t.binding().focusManager().primaryFocus(); }
  /// Gives the keyboard focus to the row labelled `label`, or to its drag handle.
  engine::FocusNode& focusRow(const std::string& label, bool dragHandle = false) {
    engine::Element& text = t.element(find::text(label));
    engine::FocusNode* node = &engine::Focus::of(text);
    if (dragHandle) {
      while (node && node->debugLabel() != "DragItem") node = node->parent();
    }
    EXPECT_NE(node, nullptr);
    node->requestFocus();
    t.pump();
    return *node;
  }
};

TEST(Tree, RenamePreselectsTheNameWithoutItsLastExtension) {
  Harness h;
  h.show();
  struct Case {
    const char* id;
    int end;
  };
  for (const Case& c : {Case{"/src/report.txt", 6}, Case{"/src/archive.tar.gz", 11}, Case{"/src/.gitignore", 10},
                        Case{"/src/Makefile", 8}, Case{"/src/src.old", 7}}) {
    h.controller.startRename(c.id);
    h.t.pumpAndSettle();
    ASSERT_TRUE(h.renaming()) << c.id;
    EXPECT_EQ(h.field().selection().start(), 0) << c.id;
    EXPECT_EQ(h.field().selection().end(), c.end) << c.id;
  }
  // Moving from row to row committed each unchanged label: nothing was reported.
  EXPECT_TRUE(h.log.empty());
}

TEST(Tree, CommitsTrimmedLabelsOnlyWhenTheyChange) {
  struct Case {
    const char* typed;
    std::vector<std::string> want;
  };
  for (const Case& c : {Case{"  notes2.md  ", {"rename /notes.md notes2.md"}}, Case{"", {}}, Case{"   ", {}},
                        Case{" notes.md", {}}}) {
    Harness h;
    h.show();
    h.controller.startRename("/notes.md");
    h.t.pumpAndSettle();
    h.field().setText(c.typed);
    h.t.sendKeyEvent(K::enter);
    h.t.pumpAndSettle();
    EXPECT_FALSE(h.renaming()) << c.typed;
    EXPECT_EQ(h.log, c.want) << c.typed;
  }
}

TEST(Tree, RequestsForRowsThatAreNotShownOrWithoutRenameDoNothing) {
  Harness h;
  h.nodes = std::make_shared<const std::vector<CoreTreeNode>>(
      std::vector<CoreTreeNode>{folder("/closed", {leaf("/closed/in.txt")}, false), leaf("/locked.txt")});
  h.show({.canRename = [](const CoreTreeNode& n) { return n.id != "/locked.txt"; }});
  for (const char* id : {"/closed/in.txt", "/locked.txt", "/missing"}) {
    h.controller.startRename(id);
    h.t.pumpAndSettle();
    EXPECT_FALSE(h.renaming()) << id;
  }
}

TEST(Tree, F2StartsARenameAndEscapeCancelsItReturningFocusToTheRow) {
  for (const std::optional<double> rowExtent : {std::optional<double>{}, std::optional<double>{28}}) {
    Harness h;
    h.show({.rowExtent = rowExtent, .height = rowExtent ? std::optional<double>{300} : std::nullopt});
    engine::FocusNode& rowFocus = h.focusRow("src");
    h.t.sendKeyEvent(K::f2);
    h.t.pumpAndSettle();
    ASSERT_TRUE(h.renaming());
    EXPECT_EQ(h.field().text(), "src");
    EXPECT_NE(h.primary(), &rowFocus);
    // Keys typed into the field never reach the row's own shortcuts.
    h.t.sendKeyEvent(K::f2);
    h.t.sendKeyEvent(K::escape);
    h.t.pumpAndSettle();
    h.t.pump();  // the focus change asked for after the last frame
    EXPECT_FALSE(h.renaming());
    EXPECT_TRUE(h.log.empty());
    EXPECT_EQ(h.primary(), &rowFocus) << (rowExtent ? "lazy" : "eager");
    // The row answers the keyboard again: F2 starts a new rename.
    h.t.sendKeyEvent(K::f2);
    h.t.pumpAndSettle();
    EXPECT_TRUE(h.renaming());
  }
}

TEST(Tree, ASecondClickStartsARenameAndAClickElsewhereCommitsIt) {
  Harness h;
  h.show();
  h.t.tap(row("/notes.md"));
  h.t.pump(50ms);
  h.t.tap(row("/notes.md"));
  h.t.pumpAndSettle();
  ASSERT_TRUE(h.renaming());
  ASSERT_FALSE(h.log.empty());
  EXPECT_EQ(h.log.front(), "select /notes.md");
  h.log.clear();
  h.field().setText("todo.md");
  h.t.tapAt({500, 350});
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.renaming());
  EXPECT_EQ(h.log, (std::vector<std::string>{"rename /notes.md todo.md"}));
}

TEST(Tree, AKoreanNameCommitsOnlyAfterTheCompositionEnds) {
  Harness h;
  h.show();
  h.controller.startRename("/src/report.txt");
  h.t.pumpAndSettle();
  for (const char* step : {"ㅂ", "보", "보고"}) {
    h.t.imeCompose(step);
    h.t.pump();
  }
  // Enter and Escape belong to the input method while it composes.
  h.t.sendKeyEvent(K::enter);
  h.t.sendKeyEvent(K::escape);
  h.t.pump();
  EXPECT_TRUE(h.renaming());
  EXPECT_TRUE(h.log.empty());
  h.t.imeCommit("보고");
  h.t.pump();
  h.t.sendKeyEvent(K::enter);
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.renaming());
  EXPECT_EQ(h.log, (std::vector<std::string>{"rename /src/report.txt 보고.txt"}));
}

TEST(Tree, TapsSelectLeavesAndToggleBranches) {
  Harness h;
  h.show();
  h.t.tap(row("/src/Makefile"));
  h.t.tap(row("/src"));
  h.t.pumpAndSettle();
  EXPECT_EQ(h.log, (std::vector<std::string>{"select /src/Makefile"}));
  EXPECT_FALSE(h.t.exists(row("/src/Makefile")));
  h.t.pump(400ms);  // a second click sooner would start a rename
  h.t.tap(row("/src"));
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.t.exists(row("/src/Makefile")));
}

TEST(Tree, TheArrowKeysWalkTheRowsAndOpenAndCloseBranches) {
  Harness h;
  h.show();
  h.focusRow("src");
  const auto focusedLabel = [&]() -> std::string {
    for (const char* label : {"src", "report.txt", "Makefile", "src.old", "notes.md"})
      if (h.t.exists(find::text(label)) && &engine::Focus::of(h.t.element(find::text(label))) == h.primary()) return label;
    return "";
  };
  const auto press = [&](K key) {
    h.t.sendKeyEvent(key);
    h.t.pumpAndSettle();
    return focusedLabel();
  };
  EXPECT_EQ(press(K::arrowUp), "src") << "nothing above the first row";
  EXPECT_EQ(press(K::arrowDown), "report.txt");
  EXPECT_EQ(press(K::end), "notes.md");
  EXPECT_EQ(press(K::arrowUp), "src.old");
  EXPECT_EQ(press(K::home), "src");
  // Left closes an open branch, Right opens it and then goes to its first child; Left from
  // there goes back to the parent.
  EXPECT_EQ(press(K::arrowLeft), "src");
  EXPECT_FALSE(h.t.exists(row("/src/report.txt")));
  EXPECT_EQ(press(K::arrowDown), "notes.md");
  EXPECT_EQ(press(K::arrowUp), "src");
  EXPECT_EQ(press(K::arrowRight), "src");
  EXPECT_TRUE(h.t.exists(row("/src/report.txt")));
  EXPECT_EQ(press(K::arrowRight), "report.txt");
  EXPECT_EQ(press(K::arrowRight), "report.txt") << "a leaf has nothing to open";
  EXPECT_EQ(press(K::arrowLeft), "src");
  EXPECT_TRUE(h.log.empty()) << "moving selects nothing";
}

TEST(Tree, ARightClickOpensTheRowsMenuButNotDuringItsRename) {
  Harness h;
  h.show({.contextMenuBuilder = [](const CoreTreeNode& n) {
    return std::vector<MenuEntry>{MenuEntry{.label = "Rename " + n.label}};
  }});
  h.t.tapAt(h.t.getCenter(row("/notes.md")), engine::kSecondaryButton);
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.t.exists(find::byType<Menu>()));
  EXPECT_TRUE(h.t.exists(find::text("Rename notes.md")));
  h.t.sendKeyEvent(K::escape);
  h.t.pumpAndSettle();
  ASSERT_FALSE(h.t.exists(find::byType<Menu>()));
  h.controller.startRename("/notes.md");
  h.t.pumpAndSettle();
  h.t.tapAt(h.t.getCenter(row("/notes.md")), engine::kSecondaryButton);
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.t.exists(find::byType<Menu>()));
}

/// The 2-high bar that marks where a dragged row would land.
engine::Finder insertionLine() {
  return find::byPredicate([](const engine::Widget& w) {
    const auto* p = dynamic_cast<const engine::Positioned*>(&w);
    return p && p->props.height == 2.0 && p->props.top == 0.0 && p->props.child &&
           dynamic_cast<const engine::ColoredBox*>(p->props.child.get());
  });
}

TEST(Tree, DraggingARowOpensAGapAndPlacesItOnRelease) {
  Harness h;
  h.show({.onPlace = [&h](const CoreTreeNode& n, const CoreTreeDropTarget& t) {
    h.log.push_back("place " + n.id);
    h.placed = t;
  }});
  const engine::Rect notes = h.t.getRect(row("/notes.md"));
  const engine::Rect makefile = h.t.getRect(row("/src/Makefile"));
  engine::TestGesture g = h.t.startGesture(notes.center());
  const Offset goal{makefile.center().dx, makefile.top + 2};
  for (int i = 1; i <= 6; ++i) {
    g.moveTo(notes.center() + (goal - notes.center()) * (i / 6.0));
    h.t.pump(16ms);
  }
  h.t.pumpAndSettle();
  // The rows from Makefile on move down by one row of 32; the floating copy shows the label
  // a second time; the insertion line marks the top of the opened gap at Makefile's depth.
  EXPECT_NEAR(h.t.getRect(find::text("Makefile")).top, makefile.top + 32, 7);
  EXPECT_GE(h.t.findAll(find::text("notes.md")).size(), 2u);
  ASSERT_EQ(h.t.findAll(insertionLine()).size(), 1u);
  const engine::Rect line = h.t.getRect(insertionLine());
  EXPECT_NEAR(line.top, makefile.top, 0.5);
  EXPECT_NEAR(line.left, 18, 0.5);
  EXPECT_NEAR(line.height(), 2, 0.01);
  g.up();
  h.t.pumpAndSettle();
  ASSERT_TRUE(h.placed);
  EXPECT_EQ(h.log, (std::vector<std::string>{"place /notes.md"}));
  EXPECT_EQ(h.placed->node->id, "/src/Makefile");
  EXPECT_EQ(h.placed->parent->id, "/src");
  EXPECT_EQ(h.placed->position, CoreTreeDropPosition::before);
  EXPECT_NEAR(h.t.getRect(find::text("Makefile")).top, makefile.top, 7);
}

TEST(Tree, DraggingIntoItsOwnSubtreeShowsNoGapAndPlacesNothing) {
  Harness h;
  h.show({.onPlace = [&h](const CoreTreeNode& n, const CoreTreeDropTarget&) { h.log.push_back("place " + n.id); }});
  const engine::Rect src = h.t.getRect(row("/src"));
  const engine::Rect report = h.t.getRect(row("/src/report.txt"));
  engine::TestGesture g = h.t.startGesture(src.center());
  for (int i = 1; i <= 4; ++i) {
    g.moveTo(src.center() + (report.center() - src.center()) * (i / 4.0));
    h.t.pump(16ms);
  }
  h.t.pumpAndSettle();
  EXPECT_NEAR(h.t.getRect(find::text("report.txt")).top, report.top, 7);
  g.up();
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.log.empty());
}

TEST(Tree, TheKeyboardPicksUpMovesAndDropsARow) {
  Harness h;
  h.show({.onPlace = [&h](const CoreTreeNode& n, const CoreTreeDropTarget& t) {
    h.log.push_back("place " + n.id);
    h.placed = t;
  }});
  const engine::Rect makefile = h.t.getRect(row("/src/Makefile"));
  h.focusRow("notes.md", true);
  h.t.sendKeyEvent(K::space);
  h.t.pump();
  for (int i = 0; i < 2; ++i) {
    h.t.sendKeyEvent(K::arrowUp);
    h.t.pump(16ms);
  }
  h.t.pumpAndSettle();
  EXPECT_GT(h.t.getRect(find::text("src.old")).top, h.t.getRect(find::text("Makefile")).top + makefile.height());
  h.t.sendKeyEvent(K::space);
  h.t.pumpAndSettle();
  ASSERT_EQ(h.log, (std::vector<std::string>{"place /notes.md"}));
  EXPECT_EQ(h.placed->parent->id, "/src");
}

bool highlighted(engine::WidgetTester& t) {
  return t.exists(find::byPredicate([](const engine::Widget& w) {
    const auto* box = dynamic_cast<const engine::DecoratedBox*>(&w);
    return box && box->props.decoration.color && box->props.decoration.color->alpha() == 26;
  }));
}

TEST(Tree, FilesDraggedOverAFolderHighlightItAndArriveThere) {
  Harness h;
  std::vector<std::string> dropped;
  h.show({.onFilesPlaced = [&](const std::vector<std::string>& paths, const CoreTreeDropTarget& t) {
    dropped = paths;
    h.placed = t;
  }});
  auto& d = h.t.dispatcher();
  const std::vector<engine::DropItem> items{{engine::DropItem::Kind::file, "/tmp/a.txt"},
                                            {engine::DropItem::Kind::directory, "/tmp/dir"}};
  const Offset folderAt = h.t.getCenter(row("/src/src.old"));
  d.handleDropEvent({engine::DropEvent::Kind::enter, folderAt, {}});
  h.t.pump();
  EXPECT_TRUE(highlighted(h.t));
  d.handleDropEvent({engine::DropEvent::Kind::over, folderAt + Offset{3, 1}, {}});
  h.t.pump();
  EXPECT_TRUE(highlighted(h.t));
  d.handleDropEvent({engine::DropEvent::Kind::leave, {}, {}});
  h.t.pump();
  EXPECT_FALSE(highlighted(h.t));

  d.handleDropEvent({engine::DropEvent::Kind::enter, folderAt, {}});
  d.handleDropEvent({engine::DropEvent::Kind::drop, folderAt, items});
  h.t.pumpAndSettle();
  EXPECT_FALSE(highlighted(h.t));
  EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/a.txt"}));
  ASSERT_TRUE(h.placed);
  EXPECT_EQ(h.placed->parent->id, "/src/src.old");
  EXPECT_EQ(h.placed->position, CoreTreeDropPosition::inside);

  // On a file the drop goes to the file's folder.
  d.handleDropEvent({engine::DropEvent::Kind::drop, h.t.getCenter(row("/src/Makefile")), items});
  h.t.pumpAndSettle();
  EXPECT_EQ(h.placed->parent->id, "/src");
}

}  // namespace tree_test
}  // namespace tarvik::kit
