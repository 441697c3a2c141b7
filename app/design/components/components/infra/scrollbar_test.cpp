#include "app/design/components/components/infra/scrollbar.hpp"

#include "app/design/components/kuvo_scroll_behavior.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/layout_gated_selection.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/raw_scrollbar.hpp"
#include "engine/scrolling/scroll_configuration.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace scrollbar_test {

using namespace std::chrono_literals;

ThemeData testTheme(double scaling = 1, bool dark = false) {
  return ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light()).copyWith({.scaling = scaling});
}

/// 100 rows of 23 px in a 300 px viewport: a scroll extent of exactly 2000 px.
engine::WidgetRef rows(engine::ScrollController& controller, int count = 100,
                       engine::Axis axis = engine::Axis::vertical) {
  return engine::ListView({.scrollDirection = axis,
                           .controller = &controller,
                           .itemExtent = 23,
                           .itemCount = count,
                           .itemBuilder = [](engine::BuildContext&, int) { return engine::SizedBox({}); }});
}

/// The slider node the scroll bar adds, if any.
std::optional<engine::SemanticsNode> sliderOf(engine::WidgetTester& t) {
  std::optional<engine::SemanticsNode> found;
  t.binding().semanticsOwner().tree().visit([&](const engine::SemanticsNode& n) {
    if (n.properties.slider && !found) found = n;
  });
  return found;
}

const engine::RawScrollbar::Props& rawProps(engine::WidgetTester& t) {
  return t.widget<engine::RawScrollbar>(engine::find::byType<engine::RawScrollbar>()).props;
}

TEST(Scrollbar, ResolvesSizesFromVisibilityAndScaling) {
  struct Case {
    CoreScrollbarVisibility visibility;
    double scaling;
    double thickness, activeThickness, margin, activeInset, minThumbLength;
  };
  for (const Case& c : std::vector<Case>{
           {CoreScrollbarVisibility::auto_, 1, 6, 8, 2, 1, 48},
           {CoreScrollbarVisibility::always, 1, 6, 8, 2, 1, 48},
           {CoreScrollbarVisibility::thin, 1, 3, 4, 2, 1.5, 48},
           {CoreScrollbarVisibility::hidden, 1, 0, 0, 2, 2, 48},
           {CoreScrollbarVisibility::auto_, 1.5, 9, 12, 3, 1.5, 72},
       }) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.visibility) << " at " << c.scaling);
    engine::WidgetTester t;
    std::optional<ResolvedScrollbar> r;
    t.pumpWidget(Theme({.data = testTheme(c.scaling), .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                          r = resolveScrollbar(context, std::nullopt, c.visibility);
                          return engine::SizedBox({});
                        }})}));
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->thickness, c.thickness);
    EXPECT_DOUBLE_EQ(r->activeThickness, c.activeThickness);
    EXPECT_DOUBLE_EQ(r->margin, c.margin);
    EXPECT_DOUBLE_EQ(r->activeInset, c.activeInset);
    EXPECT_DOUBLE_EQ(r->minThumbLength, c.minThumbLength);
  }
}

TEST(Scrollbar, ResolvesColoursAndHoverTime) {
  const ThemeData theme = testTheme();
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(theme.colorScheme().resolve(c)); };
  for (const bool reduced : {false, true}) {
    engine::WidgetTester t;
    std::optional<ResolvedScrollbar> plain, styled;
    t.pumpWidget(engine::MediaQuery(
        {.data = {.disableAnimations = reduced},
         .child = Theme({.data = theme, .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                           plain = resolveScrollbar(context, std::nullopt, CoreScrollbarVisibility::auto_);
                           styled = resolveScrollbar(context, CoreScrollbarStyle{.thumbColor = CoreColor(0xFF112233)},
                                                     CoreScrollbarVisibility::auto_);
                           return engine::SizedBox({});
                         }})})}));
    EXPECT_EQ(plain->thumbColor, color(CoreColor(CoreColorToken::onSurface, 0.5)));
    EXPECT_EQ(styled->thumbColor, engine::Color(0xFF112233));
    EXPECT_EQ(styled->hoverThumbColor, color(CoreColor(CoreColorToken::onSurface, 0.7)));
    EXPECT_EQ(plain->trackColor.alpha(), 0);
    EXPECT_GT(plain->radius.x, 100) << "a pill";
    EXPECT_EQ(plain->hoverDuration, reduced ? platform::Duration::zero() : platform::Duration(200ms));
  }
}

/// A kit scroll bar over the 2000 px list in a 300 × 300 window.
struct Harness {
  engine::ScrollController controller;  // outlives the tree
  engine::WidgetTester t{{300, 300}};
  void show(CoreScrollbarVisibility visibility = CoreScrollbarVisibility::always, int count = 100) {
    t.pumpWidget(Theme({.data = testTheme(),
                        .child = Scrollbar({.visibility = visibility, .controller = &controller, .child = rows(controller, count)})}));
    t.pump();
  }
  void jump(double pixels) {
    controller.jumpTo(pixels);
    t.pump();
  }
};

TEST(Scrollbar, SliderReadsThePositionAndOffersTenPercentSteps) {
  struct Case {
    double pixels;
    std::string value;
    std::optional<std::string> increased, decreased;
  };
  Harness h;
  h.show();
  for (const Case& c : std::vector<Case>{
           {0, "0%", "10%", std::nullopt},
           {740, "37%", "47%", "27%"},
           {1900, "95%", "100%", "85%"},
           {2000, "100%", std::nullopt, "90%"},
       }) {
    SCOPED_TRACE(c.value);
    h.jump(c.pixels);
    const auto node = sliderOf(h.t);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->properties.value, c.value);
    EXPECT_EQ(node->properties.increasedValue, c.increased);
    EXPECT_EQ(node->properties.decreasedValue, c.decreased);
    EXPECT_EQ(node->hasAction(engine::SemanticsAction::increase), c.increased.has_value());
    EXPECT_EQ(node->hasAction(engine::SemanticsAction::decrease), c.decreased.has_value());
  }
}

TEST(Scrollbar, ContentThatFitsReadsZeroWithoutSteps) {
  Harness h;
  h.show(CoreScrollbarVisibility::always, 5);
  const auto node = sliderOf(h.t);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->properties.value, "0%");
  EXPECT_FALSE(node->hasAction(engine::SemanticsAction::increase));
  EXPECT_FALSE(node->hasAction(engine::SemanticsAction::decrease));
}

TEST(Scrollbar, StepsAnimateATenthOfTheExtentWithinBounds) {
  Harness h;
  h.show();
  h.jump(1950);
  auto& semantics = h.t.binding().semanticsOwner();
  ASSERT_TRUE(semantics.performAction(sliderOf(h.t)->id, engine::SemanticsAction::increase));
  h.t.pump(16ms);
  h.t.pump(50ms);
  EXPECT_GT(h.controller.offset(), 1950);
  EXPECT_LT(h.controller.offset(), 2000) << "animated, not a jump";
  h.t.pump(50ms);
  EXPECT_DOUBLE_EQ(h.controller.offset(), 2000) << "clamped to the end, done after 100 ms";
  h.t.pumpAndSettle();
  ASSERT_TRUE(semantics.performAction(sliderOf(h.t)->id, engine::SemanticsAction::decrease));
  h.t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(h.controller.offset(), 1800);
}

TEST(Scrollbar, AReportMadeDuringLayoutIsPublishedAfterTheFrame) {
  Harness h;
  h.show();
  h.jump(1000);
  EXPECT_EQ(sliderOf(h.t)->properties.value, "50%");
  // Fewer rows: the extent shrinks while the list lays out, to 1080 px.
  h.show(CoreScrollbarVisibility::always, 60);
  EXPECT_EQ(sliderOf(h.t)->properties.value, "93%");
}

TEST(Scrollbar, HiddenDrawsNoThumbButKeepsTheSlider) {
  Harness h;
  h.show(CoreScrollbarVisibility::hidden);
  h.jump(740);
  EXPECT_FALSE(h.t.exists(engine::find::byType<engine::RawScrollbar>()));
  ASSERT_TRUE(sliderOf(h.t));
  EXPECT_EQ(sliderOf(h.t)->properties.value, "37%");
}

TEST(Scrollbar, AnAxisBoundBarFollowsOnlyScrollablesOfItsAxis) {
  engine::ScrollController across;
  engine::ScrollController down;
  engine::WidgetTester t{{300, 300}};
  t.pumpWidget(Theme(
      {.data = testTheme(),
       .child = Scrollbar({.axis = CoreScrollbarAxis::horizontal,
                           .controller = &across,
                           .child = engine::Column({.children = {
                                                        engine::SizedBox({.height = 100, .child = rows(across, 100, engine::Axis::horizontal)}),
                                                        engine::SizedBox({.height = 200, .child = rows(down)}),
                                                    }})})}));
  t.pump();
  down.jumpTo(1000);
  t.pump();
  EXPECT_EQ(sliderOf(t)->properties.value, "0%") << "the vertical list is not followed";
  across.jumpTo(500);  // of 2300 − 300
  t.pump();
  EXPECT_EQ(sliderOf(t)->properties.value, "25%");
}

TEST(Scrollbar, HoverAndThumbDragThickenTheThumb) {
  Harness h;
  h.show();
  EXPECT_DOUBLE_EQ(rawProps(h.t).thickness, 6);
  EXPECT_DOUBLE_EQ(rawProps(h.t).crossAxisMargin, 2);
  const engine::Color rest = rawProps(h.t).thumbColor;

  h.t.hover({295, 20});  // over the thumb at the top of the right edge
  h.t.pump();
  h.t.pump(100ms);
  EXPECT_GT(rawProps(h.t).thickness, 6);
  EXPECT_LT(rawProps(h.t).thickness, 8) << "eases over 200 ms";
  h.t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(rawProps(h.t).thickness, 8);
  EXPECT_DOUBLE_EQ(rawProps(h.t).crossAxisMargin, 1);
  EXPECT_NE(rawProps(h.t).thumbColor, rest);

  h.t.hover({100, 100});
  h.t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(rawProps(h.t).thickness, 6);

  // A held thumb stays thick while the pointer leaves the bar, until released.
  engine::TestGesture drag = h.t.startGesture({295, 20});
  h.t.pumpAndSettle();
  drag.moveTo({150, 60});
  h.t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(rawProps(h.t).thickness, 8);
  EXPECT_GT(h.controller.offset(), 0) << "the thumb drags the list";
  drag.up();
  h.t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(rawProps(h.t).thickness, 6);
}

TEST(Scrollbar, ScrollablesInsideGetNoSecondBar) {
  engine::ScrollController controller;
  engine::WidgetTester t{{300, 300}};
  t.pumpWidget(Theme({.data = testTheme(),
                      .child = engine::ScrollConfiguration(
                          {.behavior = std::make_shared<KuvoScrollBehavior>(),
                           .child = Scrollbar({.controller = &controller, .child = rows(controller)})})}));
  EXPECT_EQ(t.findAll(engine::find::byType<Scrollbar>()).size(), 1u);
  EXPECT_EQ(t.findAll(engine::find::byType<engine::RawScrollbar>()).size(), 1u);
  EXPECT_EQ(t.findAll(engine::find::byType<LayoutGatedSelectionScope>()).size(), 1u)
      << "the ambient behaviour still wraps the content for its edges";
}

TEST(Scrollbar, TheKitScrollBehaviourGivesVerticalListsABarWhoseStepsScrollThem) {
  engine::ScrollController down;
  engine::ScrollController across;
  const auto configured = [&](engine::WidgetRef child) {
    return Theme({.data = testTheme(),
                  .child = engine::ScrollConfiguration(
                      {.behavior = std::make_shared<KuvoScrollBehavior>(), .child = std::move(child)})});
  };
  {
    engine::WidgetTester t{{300, 300}};
    t.pumpWidget(configured(rows(across, 100, engine::Axis::horizontal)));
    EXPECT_FALSE(t.exists(engine::find::byType<Scrollbar>())) << "horizontal lists get none";
  }
  engine::WidgetTester t{{300, 300}};
  t.pumpWidget(configured(rows(down)));
  t.pump();
  ASSERT_EQ(t.findAll(engine::find::byType<Scrollbar>()).size(), 1u);
  ASSERT_TRUE(sliderOf(t));
  EXPECT_EQ(sliderOf(t)->properties.value, "0%");
  // Here the scrollable lies above its bar; the step still finds it.
  ASSERT_TRUE(t.binding().semanticsOwner().performAction(sliderOf(t)->id, engine::SemanticsAction::increase));
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(down.offset(), 200);
  EXPECT_EQ(sliderOf(t)->properties.value, "10%");
}

TEST(Scrollbar, Goldens) {
  for (const bool dark : {false, true}) {
    for (const bool hovered : {false, true}) {
      SCOPED_TRACE(std::string(dark ? "dark" : "light") + (hovered ? " hovered" : " at rest"));
      const ThemeData theme = testTheme(1, dark);
      const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(theme.colorScheme().resolve(c)); };
      engine::ScrollController wide;
      engine::ScrollController thin;
      engine::WidgetTester t({320, 200});
      const auto list = [&](engine::ScrollController& controller, CoreScrollbarVisibility visibility) {
        return engine::SizedBox(
            {.width = 150,
             .height = 180,
             .child = engine::ColoredBox(
                 {.color = color(theme.colorScheme().surfaceContainerHigh()),
                  .child = Scrollbar(
                      {.visibility = visibility,
                       .controller = &controller,
                       .child = engine::ListView(
                           {.controller = &controller,
                            .itemExtent = 30,
                            .itemCount = 30,
                            .itemBuilder = [&](engine::BuildContext&, int i) {
                              return engine::Padding(
                                  {.padding = engine::EdgeInsets::fromLTRB(8, 4, 16, 4),
                                   .child = engine::ColoredBox(
                                       {.color = color(i % 2 ? theme.colorScheme().surfaceContainerHighest()
                                                             : theme.colorScheme().surfaceContainerLow())})});
                            }})})})});
      };
      t.pumpWidget(Theme(
          {.data = theme,
           .child = engine::ColoredBox(
               {.color = color(theme.colorScheme().surface()),
                .child = engine::Center({.child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                                               .children = {list(wide, CoreScrollbarVisibility::always),
                                                                            engine::SizedBox({.width = 10}),
                                                                            list(thin, CoreScrollbarVisibility::thin)}})})})}));
      wide.jumpTo(240);
      thin.jumpTo(480);
      t.pump();
      if (hovered) {
        // Over the wide list's thumb; the thin list's thumb still shows from its scroll.
        t.hover({5 + 150 - 5, 10 + 60});
      }
      t.pumpAndSettle();
      // The thin bar fades out once scrolling stops; a small scroll shows it again.
      thin.jumpTo(480.5);
      t.pump();
      t.pump(300ms);
      const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/scrollbar_" +
                                          (hovered ? "hovered_" : "rest_") + (dark ? "dark" : "light") + ".png");
      EXPECT_TRUE(result.matches) << result.message;
    }
  }
}

}  // namespace scrollbar_test
}  // namespace tarvik::kit
