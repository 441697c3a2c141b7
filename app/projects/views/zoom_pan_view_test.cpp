#include "app/projects/views/zoom_pan_view.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using engine::Offset;
using engine::Size;

TEST(ZoomPanGeometry, ZoomKeepsThePointUnderTheFocusAndStaysInBounds) {
  struct Case {
    const char* what;
    Offset focal;
    double factor;
    double scale;
    Offset offset;
  };
  const Case cases[] = {
      {"about the centre", {200, 150}, 2, 2, {-200, -150}},
      {"about the top-left corner", {0, 0}, 2, 2, {0, 0}},
      {"about the bottom-right corner", {400, 300}, 2, 2, {-400, -300}},
      {"past the upper bound", {200, 150}, 100, 8, {-1400, -1050}},
      {"zoomed out: centred", {0, 0}, 0.5, 0.5, {100, 75}},
      {"past the lower bound", {10, 10}, 0.001, 0.25, {150, 112.5}},
  };
  for (const auto& c : cases) {
    ZoomPanGeometry g(0.25, 8);
    g.setViewport({400, 300});
    const Offset before = g.toContent(c.focal);
    EXPECT_TRUE(g.zoomAt(c.focal, c.factor)) << c.what;
    EXPECT_DOUBLE_EQ(g.scale(), c.scale) << c.what;
    EXPECT_DOUBLE_EQ(g.offset().dx, c.offset.dx) << c.what;
    EXPECT_DOUBLE_EQ(g.offset().dy, c.offset.dy) << c.what;
    if (c.scale > 1 && c.scale < 8) {
      EXPECT_DOUBLE_EQ(g.toContent(c.focal).dx, before.dx) << c.what;
      EXPECT_DOUBLE_EQ(g.toContent(c.focal).dy, before.dy) << c.what;
    }
  }
}

TEST(ZoomPanGeometry, PanIsClampedToTheZoomedContent) {
  ZoomPanGeometry g(0.25, 8);
  g.setViewport({400, 300});
  EXPECT_FALSE(g.panBy({50, 50})) << "unzoomed content already fills the view";
  EXPECT_FALSE(g.zoomAt({0, 0}, 8.0 / 8.0)) << "a factor of 1 changes nothing";

  ASSERT_TRUE(g.zoomAt({0, 0}, 2));
  EXPECT_TRUE(g.panBy({-150, -100}));
  EXPECT_EQ(g.offset(), (Offset{-150, -100}));
  EXPECT_TRUE(g.panBy({-1000, 40}));
  EXPECT_EQ(g.offset(), (Offset{-400, -60})) << "the right edge stops at the view's right edge";
  EXPECT_TRUE(g.panBy({5000, 5000}));
  EXPECT_EQ(g.offset(), (Offset{0, 0}));
  EXPECT_FALSE(g.panBy({1, 1}));

  // At the upper bound a further zoom changes nothing.
  ASSERT_TRUE(g.zoomAt({0, 0}, 4));
  EXPECT_FALSE(g.zoomAt({100, 100}, 1.5));

  // A smaller viewport re-clamps; a zoomed-out axis stays centred while panned.
  g.setViewport({100, 100});
  EXPECT_EQ(g.offset(), (Offset{0, 0}));
  ASSERT_TRUE(g.zoomAt({50, 50}, 1.0 / 32));
  EXPECT_FALSE(g.panBy({30, -30}));
  EXPECT_EQ(g.offset(), (Offset{37.5, 37.5}));

  EXPECT_THROW(ZoomPanGeometry(0, 8), platform::ArgumentError);
  EXPECT_THROW(ZoomPanGeometry(2, 1), platform::ArgumentError);
}

class ZoomPanViewTest : public ::testing::Test {
 protected:
  void show() {
    tester.pumpWidget(engine::Align(
        {.alignment = engine::Alignment::topLeft(),
         .child = engine::Padding(
             {.padding = engine::EdgeInsets::only(20, 10),
              .child = engine::SizedBox(
                  {.width = 400,
                   .height = 300,
                   .child = ZoomPanView({.child = engine::ColoredBox(
                                             {.color = engine::Color(0xFF3B82F6),
                                              .child = engine::Align(
                                                  {.alignment = engine::Alignment::topLeft(),
                                                   .child = engine::SizedBox({.key = engine::ValueKey(std::string("mark")),
                                                                              .width = 40,
                                                                              .height = 30})})})})})})}));
  }
  const ZoomPanGeometry& geometry() {
    return tester.state<ZoomPanViewState>(engine::find::byType<ZoomPanView>()).geometry();
  }
  engine::Rect mark() { return tester.getRect(engine::find::byKey(engine::ValueKey(std::string("mark")))); }

  engine::WidgetTester tester{{600, 400}};
};

TEST_F(ZoomPanViewTest, TheWheelZoomsAboutThePointerWithinItsBounds) {
  show();
  EXPECT_EQ(geometry().viewport(), (Size{400, 300}));
  EXPECT_EQ(mark(), engine::Rect::fromLTWH(20, 10, 40, 30));

  // Away from the user zooms in; the content point under the pointer stays there.
  tester.scrollAt({120, 110}, {0, -engine::kWheelNotchPixels});
  tester.pump();
  const double once = ZoomPanView::wheelFactor(-engine::kWheelNotchPixels);
  EXPECT_GT(once, 1.2);
  EXPECT_DOUBLE_EQ(geometry().scale(), once);
  EXPECT_NEAR(geometry().toContent({100, 100}).dx, 100, 1e-9);
  EXPECT_NEAR(mark().width(), 40 * once, 1e-6) << "the painted content follows";

  for (int i = 0; i < 40; ++i) tester.scrollAt({120, 110}, {0, -engine::kWheelNotchPixels});
  tester.pump();
  EXPECT_DOUBLE_EQ(geometry().scale(), 8);
  for (int i = 0; i < 80; ++i) tester.scrollAt({120, 110}, {0, engine::kWheelNotchPixels});
  tester.pump();
  EXPECT_DOUBLE_EQ(geometry().scale(), 0.25);
  EXPECT_EQ(mark(), engine::Rect::fromLTWH(20 + 150, 10 + 112.5, 10, 7.5)) << "zoomed out, centred";
}

TEST_F(ZoomPanViewTest, DraggingPansTheZoomedContentAndStopsAtItsEdges) {
  show();
  tester.dragFrom({220, 160}, {-60, -40});
  tester.pump();
  EXPECT_EQ(geometry().offset(), (Offset{0, 0})) << "nothing to pan at scale 1";

  for (int i = 0; i < 3; ++i) tester.scrollAt({20, 10}, {0, -engine::kWheelNotchPixels});
  tester.pump();
  const double scale = geometry().scale();
  ASSERT_GT(scale, 2);
  EXPECT_EQ(geometry().offset(), (Offset{0, 0}));

  tester.dragFrom({220, 160}, {-60, -40});
  tester.pump();
  EXPECT_NEAR(geometry().offset().dx, -60, 1e-6);
  EXPECT_NEAR(geometry().offset().dy, -40, 1e-6);
  EXPECT_NEAR(mark().left, 20 - 60, 1e-6);

  tester.dragFrom({220, 160}, {-5000, -5000}, 10);
  tester.pump();
  EXPECT_NEAR(geometry().offset().dx, 400 - 400 * scale, 1e-6);
  EXPECT_NEAR(geometry().offset().dy, 300 - 300 * scale, 1e-6);
  tester.dragFrom({220, 160}, {5000, 5000}, 10);
  tester.pump();
  EXPECT_EQ(geometry().offset(), (Offset{0, 0}));
}

}  // namespace
}  // namespace tarvik
