#include "app/design/components/layout/resizable.hpp"

#include "app/design/components/layout/scroll_area.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/semantics/semantics.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focusable_action_detector.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace tarvik::kit {
namespace resizable_test {

using engine::WidgetRef;

engine::Key paneKey(int i) { return engine::ValueKey("pane" + std::to_string(i)); }

struct Harness {
  explicit Harness(double devicePixelRatio = 1.0) : t{{1000, 200}, devicePixelRatio} {}
  engine::WidgetTester t;
  std::vector<std::vector<double>> reported;

  WidgetRef view(std::vector<double> sizes, double minSize = 0.1,
                 CoreResizableDirection direction = CoreResizableDirection::horizontal) {
    std::vector<Resizable::Pane> panes;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      panes.push_back({.child = engine::SizedBox({.key = paneKey(static_cast<int>(i))}),
                       .initialSize = sizes[i],
                       .minSize = minSize});
    }
    return Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                  .child = engine::DefaultShortcutsAndActions(
                      {.child = Resizable({.panes = std::move(panes),
                                           .direction = direction,
                                           .onChanged = [this](std::vector<double> s) { reported.push_back(std::move(s)); }})})});
  }
  /// Gives divider `i` the keyboard focus, with its highlight showing.
  void focusDivider(std::size_t i) {
    const auto detectors = t.findAll(engine::find::byType<engine::FocusableActionDetector>());
    static_cast<const engine::FocusableActionDetector&>(detectors.at(i)->widget()).props.focusNode->requestFocus();
    t.sendKeyEvent(engine::LogicalKeyboardKey::shiftLeft);
    t.pump();
  }
  double extentOf(int pane, bool horizontal = true) {
    const engine::Size s = t.getSize(engine::find::byKey(paneKey(pane)));
    return horizontal ? s.width : s.height;
  }
  /// The dividers' semantics nodes, first to last along the main axis.
  std::vector<engine::SemanticsNode> dividers() {
    auto nodes = t.binding().semanticsOwner().findByLabel("Resize panels");
    std::ranges::sort(nodes, [](const auto& a, const auto& b) {
      return a.rect.left + a.rect.top < b.rect.left + b.rect.top;
    });
    return nodes;
  }
};

void expectSizes(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST(Resizable, WeighsPanesAndAnnouncesEachDividerByItsLeadingPane) {
  Harness h;
  h.t.pumpWidget(h.view({0.2, 0.5, 0.3}));
  EXPECT_EQ(h.extentOf(0), 200);
  EXPECT_EQ(h.extentOf(1), 500);
  EXPECT_EQ(h.extentOf(2), 300);
  const auto nodes = h.dividers();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].rect.center().dx, 200);
  EXPECT_EQ(nodes[1].rect.center().dx, 700);
  EXPECT_EQ(nodes[1].properties.value, "Divider at 50%");
  EXPECT_EQ(nodes[1].properties.increasedValue, "Divider at 51%");
  EXPECT_TRUE(nodes[1].properties.slider);
}

TEST(Resizable, PaneEdgesFallOnWholeDevicePixels) {
  struct Case {
    double ratio;
    std::vector<double> sizes;
    CoreResizableDirection direction;
  };
  const Case cases[] = {
      {1, {1.0 / 3, 1.0 / 3, 1.0 / 3}, CoreResizableDirection::horizontal},
      {2, {1.0 / 3, 1.0 / 3, 1.0 / 3}, CoreResizableDirection::horizontal},
      {1.5, {0.123, 0.877}, CoreResizableDirection::horizontal},
      {1, {0.37, 0.63}, CoreResizableDirection::vertical},
      {1.25, {0.2, 0.45, 0.35}, CoreResizableDirection::vertical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", " << c.sizes.size() << " panes");
    Harness h(c.ratio);
    const bool horizontal = c.direction == CoreResizableDirection::horizontal;
    const double extent = horizontal ? 1000 : 200;
    h.t.pumpWidget(h.view(c.sizes, 0.1, c.direction));
    double edge = 0;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      const double size = h.extentOf(static_cast<int>(i), horizontal);
      EXPECT_NEAR(size * c.ratio, std::round(size * c.ratio), 1e-6) << "pane " << i;
      EXPECT_NEAR(size, c.sizes[i] * extent, 1.0 / c.ratio + 1e-9) << "pane " << i;
      edge += size;
      if (i + 1 < c.sizes.size()) {
        const engine::Offset centre = h.dividers().at(i).rect.center();
        EXPECT_NEAR(horizontal ? centre.dx : centre.dy, edge, 1e-6) << "divider " << i;
      }
    }
    EXPECT_NEAR(edge, extent, 1e-6);
  }
}

TEST(Resizable, ArrowKeysMoveTheFocusedDividerOnePercentUntilItsBound) {
  Harness h;
  h.t.pumpWidget(h.view({0.2, 0.5, 0.3}));
  h.focusDivider(0);
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::arrowRight);
  h.t.pump();
  ASSERT_EQ(h.reported.size(), 1u);
  expectSizes(h.reported[0], {0.21, 0.49, 0.3});
  EXPECT_EQ(h.extentOf(0), 210);

  // Pane 1 may shrink to 0.1, so pane 0 ends at 0.6; further presses report nothing.
  for (int i = 0; i < 60; ++i) h.t.sendKeyRepeat(engine::LogicalKeyboardKey::arrowRight);
  h.t.pump();
  const std::size_t moves = h.reported.size();
  expectSizes(h.reported.back(), {0.6, 0.1, 0.3});
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::arrowRight);
  EXPECT_EQ(h.reported.size(), moves);
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::arrowLeft);
  h.t.pump();
  expectSizes(h.reported.back(), {0.59, 0.11, 0.3});
}

TEST(Resizable, VerticalDividersAnswerUpAndDown) {
  Harness h;
  h.t.pumpWidget(h.view({0.5, 0.5}, 0.1, CoreResizableDirection::vertical));
  h.focusDivider(0);
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::arrowRight);
  EXPECT_TRUE(h.reported.empty());
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::arrowDown);
  h.t.pump();
  ASSERT_EQ(h.reported.size(), 1u);
  expectSizes(h.reported[0], {0.51, 0.49});
  EXPECT_EQ(h.extentOf(0, false), 102);
}

TEST(Resizable, DraggingADividerTradesSpaceBetweenItsNeighboursWithinBounds) {
  Harness h;
  h.t.pumpWidget(engine::Align({.alignment = engine::Alignment::topLeft(),
                                .child = engine::SizedBox({.width = 400, .height = 100, .child = h.view({0.5, 0.5})})}));
  const engine::Offset divider{200, 50};
  auto gesture = h.t.startGesture(divider);
  gesture.moveBy({30, 0});
  h.t.pump();
  const double afterSlop = h.extentOf(0);
  gesture.moveBy({10, 0});
  h.t.pump();
  // 10 px of 400 move 0.025 of the whole from one neighbour to the other.
  EXPECT_NEAR(h.extentOf(0) - afterSlop, 10, 1e-6);
  expectSizes(h.reported.back(), {(afterSlop + 10) / 400, 1 - (afterSlop + 10) / 400});
  gesture.moveBy({400, 0});
  h.t.pump();
  expectSizes(h.reported.back(), {0.9, 0.1});
  gesture.up();
  h.t.pump();
  EXPECT_EQ(h.extentOf(0), 360);
}

TEST(Resizable, KeepsTheUsersSizesForTheSameGeometryAndResetsThemForAnother) {
  Harness h;
  h.t.pumpWidget(h.view({0.2, 0.5, 0.3}));
  h.focusDivider(0);
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::arrowRight);
  h.t.pump();
  h.t.pumpWidget(h.view({0.2, 0.5, 0.3}));
  EXPECT_EQ(h.extentOf(0), 210);
  h.t.pumpWidget(h.view({0.2, 0.5, 0.3}, 0.05));
  EXPECT_EQ(h.extentOf(0), 200);
  h.t.pumpWidget(h.view({0.5, 0.5}));
  EXPECT_EQ(h.dividers().size(), 1u);
  h.t.pumpWidget(h.view({1.0}));
  EXPECT_TRUE(h.dividers().empty());
  EXPECT_EQ(h.extentOf(0), 1000);
}

TEST(Resizable, IncreaseAndDecreaseActionsMoveTheDivider) {
  Harness h;
  h.t.pumpWidget(h.view({0.2, 0.5, 0.3}));
  auto& owner = h.t.binding().semanticsOwner();
  ASSERT_TRUE(owner.performAction(h.dividers()[1].id, engine::SemanticsAction::decrease));
  h.t.pump();
  expectSizes(h.reported.back(), {0.2, 0.49, 0.31});
  EXPECT_EQ(h.dividers()[1].properties.value, "Divider at 49%");
}

TEST(ScrollArea, ARebuiltAreaKeepsItsOffset) {
  engine::WidgetTester t({300, 100});
  const auto area = [](const char* label) {
    return Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                  .child = ScrollArea({.child = engine::SizedBox({.key = engine::ValueKey(std::string(label)),
                                                                  .width = 900,
                                                                  .height = 40})})});
  };
  t.pumpWidget(area("strip"));
  t.scrollAt({150, 20}, {120, 0});
  t.pump();
  const double scrolled = t.getRect(engine::find::byKey(engine::ValueKey(std::string("strip")))).left;
  EXPECT_LT(scrolled, 0);
  t.pumpWidget(area("strip"));
  t.pump();
  EXPECT_EQ(t.getRect(engine::find::byKey(engine::ValueKey(std::string("strip")))).left, scrolled);
}

}  // namespace resizable_test
}  // namespace tarvik::kit
