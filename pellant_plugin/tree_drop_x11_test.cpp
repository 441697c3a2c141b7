// A kit tree in a real window on a private Xvfb: files dragged in from another X11 client
// (our drag source) open the tree's insertion preview where they would land while the drag
// moves, and the drop reaches the tree. Skipped where Xvfb is missing.
#include "pellant_plugin/xdnd_test_source.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/layout/tree.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/private_display.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/window/view_controller.hpp"
#include "platform/async/event_loop.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellant {
namespace tree_drop_x11_test {

using namespace tarvik;
using namespace std::chrono_literals;
using testing::XdndTestSource;

constexpr double kScale = 1.5;

CoreTreeNode leaf(std::string id) { return {.label = id.substr(id.rfind('/') + 1), .id = std::move(id)}; }
CoreTreeNode folder(std::string id, std::vector<CoreTreeNode> children) {
  return {.label = id.substr(id.rfind('/') + 1), .children = std::move(children), .expanded = true, .id = std::move(id),
          .isFolder = true};
}

/// A window with a tree of a small project in it, and a drag source of another client.
struct TreeWindow {
  platform::EventLoop loop;
  engine::ViewController controller{loop, engine::EngineProject{},
                                    {.title = "tree drop", .size = {320, 260}, .origin = engine::Offset{10, 10},
                                     .devicePixelRatio = kScale}};
  XdndTestSource source{engine::PrivateDisplay::shared().name()};
  std::vector<std::string> dropped;
  std::optional<std::string> droppedParent;
  std::optional<CoreTreeDropPosition> droppedPosition;

  TreeWindow() {
    auto nodes = std::make_shared<const std::vector<CoreTreeNode>>(std::vector<CoreTreeNode>{
        folder("/app", {folder("/app/src", {leaf("/app/src/main.cpp"), leaf("/app/src/보고서.md")}),
                        leaf("/app/README.md"), leaf("/app/Makefile")})});
    kit::Tree::Props tree{
        .nodes = nodes,
        .leadingBuilder = [](engine::BuildContext&, const CoreTreeNode& n, bool expanded) -> engine::WidgetRef {
          return kit::Icon({.name = {"lucide", n.isFolder ? (expanded ? "folder-open" : "folder-closed") : "file"},
                            .style = CoreIconStyle{.size = 14.0}});
        },
        // Rows of a fixed extent, built lazily, as the file tree has them.
        .rowExtent = 28,
        .height = 220,
        .onFilesPlaced =
            [this](const std::vector<std::string>& files, const CoreTreeDropTarget& target) {
              dropped = files;
              droppedParent = target.parent ? std::optional<std::string>(target.parent->id) : std::nullopt;
              droppedPosition = target.position;
            },
    };
    controller.view().setRoot(
        kit::KuvoApp({.home = engine::Padding({.padding = engine::EdgeInsets::all(8), .child = kit::Tree(std::move(tree))}),
                      .theme = kit::ThemeData::fromCore(CoreThemePresets::light()),
                      .themeMode = CoreThemeMode::light}));
    controller.view().show();
  }

  std::uint64_t window() { return controller.view().nativeWindowId(); }

  template <class F>
  bool waitFor(F done) {
    return testing::runUntil(loop, source, done);
  }

  /// The label of the row of `id` where it is drawn, in logical pixels of the window.
  engine::Rect row(const std::string& id) {
    const engine::Finder finder = engine::find::text(id.substr(id.rfind('/') + 1));
    engine::Element* found = nullptr;
    std::function<void(engine::Element&)> visit = [&](engine::Element& e) {
      if (!found && finder.matches(e)) found = &e;
      e.visitChildren(visit);
    };
    if (engine::Element* root = controller.view().binding().rootElement()) visit(*root);
    if (!found) throw std::runtime_error("no row " + id);
    auto& box = dynamic_cast<engine::RenderBox&>(*found->findRenderObject());
    return box.getTransformTo(nullptr).transformRect(engine::Rect::fromLTWH(0, 0, box.size().width, box.size().height));
  }

  /// The drawn pixel at a logical point.
  std::uint32_t pixelAt(engine::Offset p) {
    return controller.view().snapshot().pixel(int(p.dx * kScale), int(p.dy * kScale));
  }

  /// Moves the drag to a logical point of the window.
  void moveTo(engine::Offset p) { source.moveTo(int(p.dx * kScale), int(p.dy * kScale)); }
};

bool samePixels(const engine::Image& a, const engine::Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
    }
  }
  return true;
}

std::string fileUri(const std::filesystem::path& path) { return "file://" + path.string(); }

TEST(TreeDropOnX11, FilesFromAnotherProgramOpenThePreviewWhereTheyWillLandAndArriveOnDrop) {
  const engine::PrivateDisplay& display = engine::PrivateDisplay::shared();
  if (!display.ready()) GTEST_SKIP() << display.problem();
  engine::PrivateDisplay::Use onDisplay(display);
  const auto dir = std::filesystem::temp_directory_path() / ("pellant-tree-drop-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "notes.txt";
  std::ofstream(file) << "notes";

  TreeWindow w;
  ASSERT_TRUE(w.waitFor([&] { return w.controller.view().frameCount() > 0; }));
  const engine::Rect src = w.row("/app/src");
  const engine::Rect report = w.row("/app/src/보고서.md");
  const engine::Rect readme = w.row("/app/README.md");
  const engine::Rect makefile = w.row("/app/Makefile");
  const double slot = w.row("/app/src/main.cpp").top - src.top;
  const engine::Image before = w.controller.view().snapshot();
  // A point of the folder's row beyond its label.
  const engine::Offset inSrcRow{300, src.center().dy};
  const std::uint32_t background = w.pixelAt(inSrcRow);
  const auto makefileShift = [&] { return w.row("/app/Makefile").top - makefile.top; };

  // Over the folder: the folder is marked and a gap of one row opens below it, where the
  // file would go; the rows after it move down.
  w.source.enter(w.window(), {.data = {{"text/uri-list", fileUri(file) + "\r\n"}}});
  w.moveTo(src.center());
  ASSERT_TRUE(w.waitFor([&] { return makefileShift() == slot; }))
      << "the rows below the folder moved by " << makefileShift() << ", not one row of " << slot;
  EXPECT_EQ(w.row("/app/src").top, src.top);
  EXPECT_EQ(w.row("/app/src/main.cpp").top - (src.top + slot), slot);
  EXPECT_NE(w.pixelAt(inSrcRow), background) << "the folder is marked";
  ASSERT_TRUE(w.waitFor([&] { return !w.source.statuses().empty(); })) << "the source heard no answer";
  EXPECT_EQ(w.source.statuses().back(), (XdndTestSource::Answer{true, "XdndActionCopy"}));
  const char* shots = std::getenv("TARVIK_SCREENSHOT_DIR");
  if (shots && *shots) w.controller.view().writePng((std::filesystem::path(shots) / "tree_drop_over_folder.png").string());
  const auto golden = engine::compareWithGolden(w.controller.view().snapshot(),
                                                std::string(TARVIK_TEST_DATA_DIR) + "/tree_drop_over_folder_x11.png");
  EXPECT_TRUE(golden.matches) << golden.message;

  // Onto the top of a file's row: the gap opens before the file, in the file's folder, and
  // the folder's mark goes.
  w.moveTo({readme.center().dx, readme.center().dy - slot / 4});
  ASSERT_TRUE(w.waitFor([&] {
    return w.pixelAt(inSrcRow) == background && w.row("/app/src/main.cpp").top == src.top + slot &&
           w.row("/app/src/보고서.md").top == report.top && w.row("/app/README.md").top == readme.top + slot;
  })) << "the gap never moved before the file: 보고서.md at " << w.row("/app/src/보고서.md").top - report.top;
  EXPECT_EQ(makefileShift(), slot);
  if (shots && *shots) w.controller.view().writePng((std::filesystem::path(shots) / "tree_drop_before_file.png").string());

  w.source.drop();
  ASSERT_TRUE(w.waitFor([&] { return w.source.finished().has_value() && !w.dropped.empty(); }));
  EXPECT_EQ(w.source.finished(), (XdndTestSource::Answer{true, "XdndActionCopy"}));
  EXPECT_EQ(w.dropped, (std::vector<std::string>{file.string()}));
  EXPECT_EQ(w.droppedParent, "/app");
  EXPECT_EQ(w.droppedPosition, CoreTreeDropPosition::before);
  // The preview closes with the drop: the tree looks as it did before the drag.
  ASSERT_TRUE(w.waitFor([&] { return makefileShift() == 0 && w.row("/app/README.md").top == readme.top; }))
      << "the gap stays after the drop";
  EXPECT_TRUE(samePixels(w.controller.view().snapshot(), before)) << "the tree looks as before the drag";

  std::filesystem::remove_all(dir);
}

}  // namespace tree_drop_x11_test
}  // namespace pellant
