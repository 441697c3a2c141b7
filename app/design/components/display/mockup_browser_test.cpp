#include "app/design/components/display/mockup_browser.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::mockup_browser_test {

ThemeData themeWith(ThemeData::Changes changes) {
  return ThemeData::fromCore(CoreThemePresets::light()).copyWith(changes);
}

/// The rectangles of the three control dots, left to right, and the resolved record.
struct Drawn {
  ResolvedMockupBrowser resolved;
  std::vector<engine::Rect> dots;
  engine::Rect content;
};

Drawn draw(const ThemeData& theme) {
  engine::WidgetTester t({800, 600});
  const engine::Key content = engine::ValueKey("content");
  std::optional<ResolvedMockupBrowser> resolved;
  t.pumpWidget(Theme({.data = theme,
                      .child = engine::Padding(
                          {.padding = engine::EdgeInsets::all(20),
                           .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                             resolved = resolveMockupBrowser(context);
                             return engine::WidgetRef(MockupBrowser({.child = engine::SizedBox({.key = content})}));
                           }})})}));
  Drawn out{*resolved, {}, t.getRect(engine::find::byKey(content))};
  for (const engine::Color color : {resolved->leadingDotColor, resolved->middleDotColor, resolved->trailingDotColor}) {
    out.dots.push_back(t.getRect(engine::find::byPredicate([&](const engine::Widget& w) {
      const auto* d = dynamic_cast<const engine::DecoratedBox*>(&w);
      return d != nullptr && d->props.decoration.color == color && d->props.decoration.borderRadius == resolved->dotRadius;
    })));
  }
  return out;
}

TEST(MockupBrowser, BarAndDotsScaleWithTheTheme) {
  for (const auto& [scaling, bar, dot, gap] : {std::tuple{1.0, 44.0, 8.0, 6.0}, std::tuple{1.25, 55.0, 10.0, 7.5}}) {
    SCOPED_TRACE(scaling);
    const Drawn d = draw(themeWith({.scaling = scaling}));
    EXPECT_DOUBLE_EQ(d.resolved.chromeHeight, bar);
    EXPECT_DOUBLE_EQ(d.resolved.chromeBlur, 20 * scaling);
    EXPECT_EQ(d.resolved.contentPadding, engine::EdgeInsets::only(0, bar, 0, 0));
    ASSERT_EQ(d.dots.size(), 3u);
    EXPECT_DOUBLE_EQ(d.dots[0].width(), dot);
    EXPECT_DOUBLE_EQ(d.dots[0].left, 20 + 12 * scaling) << "the first dot starts after the bar's padding";
    EXPECT_DOUBLE_EQ(d.dots[0].center().dy, 20 + (bar - scaling) / 2) << "centred above the bar's inner line";
    EXPECT_DOUBLE_EQ(d.dots[1].left - d.dots[0].right, gap);
    EXPECT_DOUBLE_EQ(d.dots[2].left - d.dots[1].right, gap);
    EXPECT_DOUBLE_EQ(d.content.top, 20 + bar) << "the content starts below the bar";
    EXPECT_DOUBLE_EQ(d.resolved.chromeDividerWidth, scaling);
  }
}

// A high-density geometry with a stroke floor thicker than one unit thickens the bar's
// line and the outline to that floor.
TEST(MockupBrowser, StrokesRiseToTheGeometrysFloor) {
  CoreSurfaceGeometryConstraint geometry;
  geometry.minStrokeWidth = 1.5;
  const Drawn d = draw(themeWith({.geometry = geometry}));
  EXPECT_DOUBLE_EQ(d.resolved.chromeDividerWidth, 1.5);
  ASSERT_TRUE(d.resolved.outlineDecoration.border.has_value());
  EXPECT_DOUBLE_EQ(d.resolved.outlineDecoration.border->top.width, 1.5);
  EXPECT_DOUBLE_EQ(d.resolved.outlineDecoration.border->left.width, 1.5);
}

}  // namespace tarvik::kit::mockup_browser_test
