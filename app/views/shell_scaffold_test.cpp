#include "app/views/shell_scaffold.hpp"

#include "app/design/components/layout/resizable.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvik::views {
namespace shell_scaffold_test {

using P = TarvikPaneId;

engine::Key paneKey(P pane) { return engine::ValueKey("pane." + std::string(platform::enumValueName(pane))); }

/// The scaffold in a 1000 × 640 window: a 40 high menu bar, a 60 wide sidebar and a 28
/// high status bar around a 940 × 572 split area.
struct ScaffoldHarness {
  engine::WidgetTester t{{1000, 640}};
  std::vector<std::pair<std::vector<P>, std::vector<double>>> resized;
  std::vector<P> built;

  void show(TarvikShellLayout layout) {
    t.pumpWidget(kit::Theme(
        {.data = kit::ThemeData::fromCore(CoreThemePresets::light()),
         .child = TarvikShellScaffold(
             {.layout = std::move(layout),
              .paneBuilder = [this](engine::BuildContext&, P pane) -> engine::WidgetRef {
                built.push_back(pane);
                return engine::SizedBox({.key = paneKey(pane), .width = engine::kInfinity, .height = engine::kInfinity});
              },
              .statusBar = engine::SizedBox({.height = 28}),
              .menubar = engine::SizedBox({.height = 40}),
              .onResize = [this](const std::vector<P>& panes,
                                 const std::vector<double>& fractions) { resized.emplace_back(panes, fractions); },
              .sidebar = engine::SizedBox({.width = 60})})}));
    t.pump();
  }
  engine::Rect rectOf(P pane) { return t.getRect(engine::find::byKey(paneKey(pane))); }
  std::size_t splits() { return t.findAll(engine::find::byType<kit::Resizable>()).size(); }
};

TEST(TarvikShellScaffold, FivePanesSitInNestedSplitsAtTheirSeeds) {
  ScaffoldHarness h;
  h.show(TarvikShellLayout());
  EXPECT_EQ(h.splits(), 2u);
  const engine::Rect nav = h.rectOf(P::navigation);
  const engine::Rect editors = h.rectOf(P::editorStack);
  const engine::Rect terminal = h.rectOf(P::terminal);
  const engine::Rect inspector = h.rectOf(P::inspector);
  EXPECT_EQ(nav.left, 60);
  EXPECT_EQ(nav.top, 40);
  EXPECT_EQ(nav.bottom, 640 - 28);
  EXPECT_EQ(inspector.right, 1000);
  // Shares of the 940 wide split: 0.2, 0.55, 0.25 (a divider takes its pixel from them).
  EXPECT_NEAR(nav.width(), 0.2 * 940, 1);
  EXPECT_NEAR(inspector.width(), 0.25 * 940, 1);
  EXPECT_NEAR(editors.width(), 0.55 * 940, 2);
  EXPECT_LT(nav.right, editors.left + 0.5);
  EXPECT_EQ(editors.left, terminal.left);
  EXPECT_LT(editors.bottom, terminal.top + 0.5);
  EXPECT_NEAR(editors.height(), 0.7 * 572, 1);
  EXPECT_NEAR(terminal.height(), 0.3 * 572, 1);
  // The workbench column's content is the inner split, never the pane builder's.
  EXPECT_EQ(std::count(h.built.begin(), h.built.end(), P::workbench), 0);
}

TEST(TarvikShellScaffold, WithTheTerminalHiddenTheEditorsFillTheWorkbench) {
  ScaffoldHarness h;
  h.show(TarvikShellLayout().withHidden(P::terminal).withHidden(P::navigation));
  EXPECT_EQ(h.splits(), 1u);
  EXPECT_FALSE(h.t.exists(engine::find::byKey(paneKey(P::terminal))));
  EXPECT_FALSE(h.t.exists(engine::find::byKey(paneKey(P::navigation))));
  const engine::Rect editors = h.rectOf(P::editorStack);
  EXPECT_EQ(editors.left, 60);
  EXPECT_EQ(editors.top, 40);
  EXPECT_EQ(editors.bottom, 640 - 28);
  // 0.55 against 0.25: the workbench takes 55/80 of the row.
  EXPECT_NEAR(editors.width(), 940 * 0.55 / 0.8, 1);
}

TEST(TarvikShellScaffold, DragsReportTheirSplitsPanesAndAreKeptUntilTheVisibleSetChanges) {
  ScaffoldHarness h;
  const TarvikShellLayout layout;
  h.show(layout);
  const double navSeed = h.rectOf(P::navigation).width();
  const double editorsSeed = h.rectOf(P::editorStack).height();

  h.t.dragFrom({h.rectOf(P::navigation).right, 300}, {80, 0});
  h.t.pump();
  ASSERT_FALSE(h.resized.empty());
  EXPECT_EQ(h.resized.back().first, (std::vector{P::navigation, P::workbench, P::inspector}));
  EXPECT_EQ(h.resized.back().second.size(), 3u);

  const engine::Rect editors = h.rectOf(P::editorStack);
  h.t.dragFrom({editors.center().dx, editors.bottom}, {0, -60});
  h.t.pump();
  EXPECT_EQ(h.resized.back().first, (std::vector{P::editorStack, P::terminal}));
  EXPECT_EQ(h.resized.back().second.size(), 2u);

  const double navDragged = h.rectOf(P::navigation).width();
  const double editorsDragged = h.rectOf(P::editorStack).height();
  EXPECT_GT(navDragged, navSeed + 40);
  EXPECT_LT(editorsDragged, editorsSeed - 30);

  // A rebuild with the same layout keeps the dragged sizes.
  h.show(layout);
  EXPECT_EQ(h.rectOf(P::navigation).width(), navDragged);
  EXPECT_EQ(h.rectOf(P::editorStack).height(), editorsDragged);

  // Hiding and showing the inspector changes the remount key twice: every split starts again.
  h.show(layout.withHidden(P::inspector));
  EXPECT_FALSE(h.t.exists(engine::find::byKey(paneKey(P::inspector))));
  h.show(layout.withHidden(P::inspector).withShown(P::inspector));
  EXPECT_EQ(h.rectOf(P::navigation).width(), navSeed);
  EXPECT_EQ(h.rectOf(P::editorStack).height(), editorsSeed);
}

}  // namespace shell_scaffold_test
}  // namespace tarvik::views
