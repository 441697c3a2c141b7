#include "app/views/file_tree.hpp"

#include "app/views/pellant/pellant_dispatcher.hpp"
#include "app/views/tarvik_file_icon.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/layout/tree.hpp"
#include "app/design/components/menu/menu.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/embedding/binary_messenger.hpp"
#include "engine/embedding/method_channel.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarvik::views {
namespace file_tree_test {

using engine::WidgetRef;
namespace find = engine::find;
using K = engine::LogicalKeyboardKey;

TarvikTreeNode dir(std::string path) { return {.path = std::move(path), .kind = TarvikNodeKind::directory}; }
TarvikTreeNode file(std::string path) { return {.path = std::move(path), .kind = TarvikNodeKind::file}; }

/// The children after 50 ms of real time, so that a second load can start meanwhile.
awaitable<std::vector<TarvikTreeNode>> later(std::vector<TarvikTreeNode> children) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(50));
  co_await timer.async_wait(boost::asio::use_awaitable);
  co_return children;
}

std::vector<std::string> paths(const TarvikTreeOutline& o) {
  std::vector<std::string> out;
  for (const auto& r : o.rowsView()) out.push_back(std::string(r.depth * 2, ' ') + r.node.path + (r.expanded ? "/" : ""));
  return out;
}

TEST(TarvikTreeNode, NameAndParentPath) {
  struct Case {
    const char* path;
    const char* name;
    std::optional<std::string> parent;
  };
  for (const Case& c : {Case{"a.txt", "a.txt", {}}, Case{"lib/a.txt", "a.txt", "lib"}, Case{"lib/src/b", "b", "lib/src"},
                        Case{"/top", "top", {}}, Case{"", "", {}}}) {
    EXPECT_EQ(file(c.path).name(), c.name) << c.path;
    EXPECT_EQ(file(c.path).parentPath(), c.parent) << c.path;
  }
  EXPECT_EQ(file("a"), (TarvikTreeNode{.path = "a", .kind = TarvikNodeKind::file, .reason = "other"}));
  EXPECT_NE(file("a"), dir("a"));
  EXPECT_EQ((TarvikTreeRow{file("lib/a"), 1}).toString(), "TarvikTreeRow(lib/a, depth: 1)");
}

TEST(TarvikTreeOutline, ExpandRefusesFilesMissingPathsAndOpenFolders) {
  TarvikTreeOutline o({dir("lib"), file("a.txt")});
  EXPECT_TRUE(o.expand("lib", {file("lib/x")}));
  EXPECT_EQ(o.revision(), 1u);
  for (const char* path : {"a.txt", "nowhere", "lib"}) EXPECT_FALSE(o.expand(path, {file("y")})) << path;
  EXPECT_EQ(o.revision(), 1u);
  EXPECT_EQ(paths(o), (std::vector<std::string>{"lib/", "  lib/x", "a.txt"}));
}

TEST(TarvikTreeOutline, CollapseDropsDescendantsButNotSiblingsSharingThePrefix) {
  TarvikTreeOutline o({dir("lib"), dir("lib2")});
  ASSERT_TRUE(o.expand("lib", {dir("lib/src"), file("lib/b.txt")}));
  ASSERT_TRUE(o.expand("lib/src", {file("lib/src/a.txt")}));
  ASSERT_TRUE(o.expand("lib2", {file("lib2/c.txt")}));
  EXPECT_TRUE(o.collapse("lib"));
  EXPECT_EQ(paths(o), (std::vector<std::string>{"lib", "lib2/", "  lib2/c.txt"}));
  EXPECT_EQ(o.expandedPaths(), (std::set<std::string>{"lib2"}));
  EXPECT_FALSE(o.collapse("lib"));
  EXPECT_FALSE(o.collapse("missing"));

  EXPECT_TRUE(o.collapseAll());
  EXPECT_EQ(paths(o), (std::vector<std::string>{"lib", "lib2"}));
  const auto revision = o.revision();
  EXPECT_FALSE(o.collapseAll());
  EXPECT_EQ(o.revision(), revision);
}

TEST(TarvikTreePlacement, NeedsKnownRowsAndADirectoryToReceive) {
  TarvikTreeOutline o({dir("lib"), file("a.txt")});
  const CoreTreeNode root{.label = "p", .id = "", .isFolder = true};
  const CoreTreeNode lib{.label = "lib", .id = "lib", .isFolder = true};
  const CoreTreeNode a{.label = "a.txt", .id = "a.txt"};
  const CoreTreeNode gone{.label = "gone", .id = "gone"};
  using P = CoreTreeDropPosition;
  struct Case {
    const CoreTreeNode* node;
    const CoreTreeNode* parent;
    std::optional<std::string> wantParent;
  };
  for (const Case& c : {Case{&a, &root, ""}, Case{&a, &lib, "lib"}, Case{&lib, &a, {}}, Case{&gone, &root, {}},
                        Case{&a, &gone, {}}, Case{nullptr, &root, {}}}) {
    const auto place = tarvikTreePlacement(&o, {.node = c.node, .parent = c.parent, .position = P::after});
    EXPECT_EQ(place ? std::optional<std::string>(place->parent.path) : std::nullopt, c.wantParent);
  }
}

// --- the view ---

/// An explorer around one outline: lib/ (src/, a.dart), locked/ (unreadable inside),
/// README.md; children load after a timer so that loads can overlap.
struct Explorer {
  engine::FocusNode focus{"tree"};  // outlives the tree that uses it
  engine::WidgetTester t{{360, 300}};
  std::unique_ptr<TarvikTreeOutline> outline =
      std::make_unique<TarvikTreeOutline>(std::vector<TarvikTreeNode>{dir("lib"), dir("locked"), file("README.md")});
  std::optional<std::string> selected;
  std::vector<std::string> log;
  std::map<std::string, std::vector<TarvikTreeNode>> children{
      {"lib", {dir("lib/src"), file("lib/a.dart")}},
      {"lib/src", {file("lib/src/b.dart")}},
      {"locked", {{.path = "locked/?", .kind = TarvikNodeKind::unreadable, .reason = "권한 없음"}}},
  };
  int loads = 0;

  Explorer() { registerTarvikIcons(); }

  TarvikFileTree::Props props() {
    return {
        .outline = outline.get(),
        .rootLabel = "project",
        .selectedPath = selected,
        .focusNode = &focus,
        .onLoadChildren =
            [this](std::string path) {
              ++loads;
              return later(children[path]);
            },
        .onNodeSelected = [this](const TarvikTreeNode& n) { log.push_back("select " + n.path); },
        .onOpenNode = [this](const TarvikTreeNode& n) { log.push_back("open " + n.path); },
        .iconBuilder = [](engine::BuildContext&, const TarvikTreeNode& n) -> WidgetRef {
          return TarvikFileIcon({.name = n.name(), .isDirectory = n.kind == TarvikNodeKind::directory});
        },
        .onFilesPlaced =
            [this](const std::vector<pellant::PellantItemRef>& files, const TarvikTreePlacement& place) {
              std::string names;
              for (const auto& f : files) names += " " + f->name();
              log.push_back("files into '" + place.parent.path + "'" + names);
            },
        .onRenameNode = [this](const TarvikTreeNode& n, const std::string& name) { log.push_back("rename " + n.path + " " + name); },
    };
  }
  void show() {
    t.pumpWidget(kit::KuvoApp({.home = TarvikFileTree(props()),
                               .theme = TarvikTheme::dark(),
                               .darkTheme = TarvikTheme::dark(),
                               .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
  }
  /// Runs the loop until pending loads have come back.
  void settleLoads() {
    t.runAsync([] { return false; }, std::chrono::milliseconds(200));
    t.pumpAndSettle();
  }
  engine::Finder row(const std::string& path) { return find::byKey(engine::ValueKey("tarvik.tree.node." + path)); }
  void key(K k, engine::KeyModifiers m = {}) {
    t.sendKeyEvent(k, m);
    t.pumpAndSettle();
  }
  bool renaming() { return t.exists(find::byType<kit::TextField>()); }
};

TEST(TarvikFileTree, OpeningAFolderTwiceWhileItLoadsInsertsItsChildrenOnce) {
  Explorer e;
  e.show();
  // Taps 400 ms apart: a second click within 300 ms would start a rename.
  e.t.tap(e.row("lib"));
  e.t.pump(std::chrono::milliseconds(400));
  e.t.tap(e.row("lib"));  // the first load is still under way
  e.t.pump(std::chrono::milliseconds(400));
  e.settleLoads();
  EXPECT_EQ(e.loads, 2);
  EXPECT_EQ(paths(*e.outline), (std::vector<std::string>{"lib/", "  lib/src", "  lib/a.dart", "locked", "README.md"}));
  EXPECT_TRUE(e.t.exists(e.row("lib/a.dart")));

  // Closed and opened again, the folder shows what it loaded the first time.
  e.t.tap(e.row("lib"));
  e.t.pump(std::chrono::milliseconds(400));
  e.t.tap(e.row("lib"));
  e.t.pump(std::chrono::milliseconds(400));
  e.t.pumpAndSettle();
  EXPECT_EQ(e.loads, 2);
  EXPECT_EQ(e.outline->indexOf("lib/a.dart"), 2);
}

TEST(TarvikFileTree, ArrowsMoveTheCursorWithinTheRowsAndOpenFoldersAndFiles) {
  Explorer e;
  e.show();
  e.focus.requestFocus();
  e.t.pump();
  e.key(K::arrowUp);  // already on the first row
  e.key(K::space);
  e.key(K::arrowRight);  // opens lib
  e.settleLoads();
  e.key(K::arrowRight);  // lib is open: down to lib/src
  e.key(K::arrowDown, {.meta = true});  // opens lib/src from the keyboard
  e.settleLoads();
  e.key(K::arrowDown);  // lib/src/b.dart
  e.key(K::arrowDown, {.meta = true});
  e.key(K::arrowLeft);  // a file: to its parent
  e.key(K::arrowLeft);  // lib/src is open: closes it
  for (int i = 0; i < 10; ++i) e.key(K::arrowDown);  // stops at the last row
  e.key(K::enter);
  EXPECT_EQ(e.log, (std::vector<std::string>{"select lib", "open lib/src/b.dart", "select README.md"}));
  EXPECT_EQ(paths(*e.outline), (std::vector<std::string>{"lib/", "  lib/src", "  lib/a.dart", "locked", "README.md"}));
}

TEST(TarvikFileTree, RenameStartsOnceFromF2OrEnterOnTheSelectedRowButNeverForUnreadableEntries) {
  Explorer e;
  e.show();
  e.t.tap(e.row("locked"));
  e.settleLoads();
  e.selected = "locked/?";
  e.show();
  e.focus.requestFocus();
  e.key(K::arrowDown);  // the unreadable entry
  e.key(K::enter);
  EXPECT_FALSE(e.renaming());
  EXPECT_EQ(e.log.back(), "select locked/?");
  EXPECT_FALSE(e.t.sendKeyDown(K::f2));
  e.t.sendKeyUp(K::f2);

  e.key(K::arrowDown);  // README.md
  EXPECT_TRUE(e.t.sendKeyDown(K::f2));
  e.t.pump();
  EXPECT_FALSE(e.t.sendKeyRepeat(K::f2));
  e.t.sendKeyUp(K::f2);
  e.t.pumpAndSettle();
  ASSERT_TRUE(e.renaming());
  e.t.widget<kit::TextField>(find::byType<kit::TextField>()).props.controller->setText("NOTES.md");
  e.t.sendKeyEvent(K::enter);
  e.t.pumpAndSettle();
  EXPECT_EQ(e.log.back(), "rename README.md NOTES.md");
}

TEST(TarvikFileTree, TheContextMenuOffersOnlyRenameDisabledForUnreadableEntries) {
  Explorer e;
  e.show();
  e.t.tap(e.row("locked"));
  e.settleLoads();
  for (const auto& [path, disabled] : {std::pair{"locked/?", true}, std::pair{"README.md", false}}) {
    e.t.tap(e.row(path), engine::kSecondaryButton);
    e.t.pumpAndSettle();
    EXPECT_TRUE(e.t.exists(find::text("이름 바꾸기"))) << path;
    e.t.tap(find::text("이름 바꾸기"));
    e.t.pumpAndSettle();
    EXPECT_EQ(e.renaming(), !disabled) << path;
    e.t.sendKeyEvent(K::escape);
    e.t.pumpAndSettle();
  }
}

TEST(TarvikFileTree, FilesDroppedOnAnEmptyTreeGoToTheRootNamedByTheirLastSegment) {
  Explorer e;
  engine::MessengerPair pair{e.t.loop()};
  engine::MethodChannel plugin{pair.platformSide(), pellant::PellantDispatcher::kChannel};
  pellant::PellantDispatcher::instance().attach(pair.appSide());
  e.outline = std::make_unique<TarvikTreeOutline>(std::vector<TarvikTreeNode>{});
  e.show();
  using engine::EncodableList;
  using engine::EncodableMap;
  plugin.invokeMethod("onDragDropped",
                      EncodableMap{{"x", 100},
                                   {"y", 100},
                                   {"items", EncodableList{EncodableMap{{"path", "/home/u/photo.png"}, {"isDirectory", false}},
                                                           EncodableMap{{"path", "C:\\work\\a.txt"}, {"isDirectory", false}},
                                                           EncodableMap{{"path", "/home/u/dir"}, {"isDirectory", true}}}}});
  for (int i = 0; i < 10; ++i) e.t.loop().poll();
  EXPECT_EQ(e.log, (std::vector<std::string>{"files into '' photo.png a.txt"}));
  e.t.pumpWidget(engine::SizedBox::shrink());
  pellant::PellantDispatcher::instance().detach();
}

}  // namespace file_tree_test
}  // namespace tarvik::views
