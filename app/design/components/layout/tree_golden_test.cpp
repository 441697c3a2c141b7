#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/layout/tree.hpp"
#include "app/design/components/layout/tree_rows.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/design/core/tree/core_tree_controller.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/services/drop_event.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace tree_golden_test {

using namespace std::chrono_literals;
using engine::Offset;
using engine::WidgetRef;
namespace find = engine::find;

CoreTreeNode leaf(std::string id) { return {.label = id.substr(id.rfind('/') + 1), .id = std::move(id)}; }
CoreTreeNode folder(std::string id, std::vector<CoreTreeNode> children, bool expanded = true) {
  return {.label = id.substr(id.rfind('/') + 1), .children = std::move(children), .expanded = expanded, .id = std::move(id),
          .isFolder = true};
}

std::shared_ptr<const std::vector<CoreTreeNode>> project() {
  return std::make_shared<const std::vector<CoreTreeNode>>(std::vector<CoreTreeNode>{
      folder("/app", {folder("/app/src", {leaf("/app/src/main.cpp"), leaf("/app/src/view.cpp"), leaf("/app/src/보고서.md")}),
                      folder("/app/assets", {leaf("/app/assets/logo.svg")}, false), leaf("/app/README.md"),
                      leaf("/app/Makefile")})});
}

engine::Finder row(const std::string& id) { return find::byKey(engine::ValueKey("tree." + id)); }

struct Scene {
  CoreTreeController controller;
  engine::WidgetTester t{{320, 300}};

  std::shared_ptr<const std::vector<CoreTreeNode>> nodes = project();

  void show(bool dark, Tree::Props p) {
    p.nodes = nodes;
    p.controller = &controller;
    p.onSelect = [](const CoreTreeNode&) {};
    p.onRename = [](const CoreTreeNode&, const std::string&) {};
    p.selectedId = "/app/src/view.cpp";
    p.style = CoreTreeStyle{.hoverRowColor = CoreColor(CoreColorToken::surfaceContainer)};
    p.leadingBuilder = [](engine::BuildContext&, const CoreTreeNode& n, bool expanded) -> WidgetRef {
      const bool branch = n.isFolder || !n.children.empty();
      return Icon({.name = {"lucide", branch ? (expanded ? "folder-open" : "folder-closed") : "file"},
                   .style = CoreIconStyle{.size = 14.0}});
    };
    t.pumpWidget(KuvoApp({.home = engine::Padding({.padding = engine::EdgeInsets::all(8), .child = Tree(std::move(p))}),
                          .theme = ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light()),
                          .darkTheme = ThemeData::fromCore(CoreThemePresets::dark()),
                          .themeMode = dark ? CoreThemeMode::dark : CoreThemeMode::light}));
    t.pumpAndSettle();
  }
  void expectGolden(const std::string& name, bool dark) {
    const auto result =
        t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark ? "_dark" : "_light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
};

TEST(TreeGolden, EagerRowsWithChevronsSelectionHoverAndRenameField) {
  for (bool dark : {false, true}) {
    Scene s;
    s.show(dark, {});
    s.controller.startRename("/app/Makefile");
    s.t.pumpAndSettle();
    s.t.hover(s.t.getCenter(row("/app/README.md")));
    s.t.pumpAndSettle();
    s.expectGolden("tree_eager", dark);
  }
}

TEST(TreeGolden, LazyRowsDraggedWithGapLineAndFloatingRow) {
  for (bool dark : {false, true}) {
    Scene s;
    s.show(dark, {.rowExtent = 28, .height = 280, .onPlace = [](const CoreTreeNode&, const CoreTreeDropTarget&) {}});
    const engine::Rect from = s.t.getRect(row("/app/README.md"));
    const engine::Rect over = s.t.getRect(row("/app/src/view.cpp"));
    engine::TestGesture g = s.t.startGesture(from.center());
    const Offset goal{over.center().dx, over.top + 3};
    for (int i = 1; i <= 6; ++i) {
      g.moveTo(from.center() + (goal - from.center()) * (i / 6.0));
      s.t.pump(16ms);
    }
    s.t.pumpAndSettle();
    s.expectGolden("tree_lazy_drag", dark);
    g.up();
    s.t.pumpAndSettle();
  }
}

TEST(TreeGolden, FilesHeldOverAFolderHighlightIt) {
  for (bool dark : {false, true}) {
    Scene s;
    s.show(dark, {.onFilesPlaced = [](const std::vector<std::string>&, const CoreTreeDropTarget&) {}});
    s.t.dispatcher().handleDropEvent({engine::DropEvent::Kind::enter, s.t.getCenter(row("/app/src")), {}});
    s.t.pumpAndSettle();
    s.expectGolden("tree_file_drop", dark);
    s.t.dispatcher().handleDropEvent({engine::DropEvent::Kind::leave, {}, {}});
    s.t.pump();
  }
}

TEST(TreeGolden, LoadingAndFailedFoldersShowAStatusRow) {
  for (bool dark : {false, true}) {
    Scene s;
    s.nodes = std::make_shared<const std::vector<CoreTreeNode>>(std::vector<CoreTreeNode>{
        folder("/app", {folder("/app/assets", {}), folder("/app/vendor", {}),
                        folder("/app/공유", {folder("/app/공유/문서", {})}), leaf("/app/README.md")})});
    s.show(dark, {.rowExtent = 28, .height = 260});
    debugSetTreeLoadState(s.t.element(find::byType<Tree>()),
                          {.loading = {"/app/assets"},
                           .errors = {{"/app/vendor", "Permission denied"}, {"/app/공유/문서", "폴더를 읽을 수 없습니다"}}});
    s.t.pumpAndSettle();
    s.expectGolden("tree_status_rows", dark);
  }
}

}  // namespace tree_golden_test
}  // namespace tarvik::kit
