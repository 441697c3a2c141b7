#include "app/design/components/display/loading.hpp"

#include "app/design/components/display/display_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace loading_test {

using namespace display_test;
using namespace std::chrono_literals;

std::optional<std::string> announced(engine::WidgetTester& t) {
  for (const auto& node : semanticsNodes(t)) {
    if (node.properties.value) return node.properties.value;
  }
  return std::nullopt;
}

double fillWidth(engine::WidgetTester& t) { return t.getSize(engine::find::byType<engine::FractionallySizedBox>()).width; }

TEST(Progress, FillsAndAnnouncesTheClampedFraction) {
  struct Case {
    const char* name;
    double value, min, max;
    double fill;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases{
      {"rounds to whole percent", 0.426, 0, 1, 85.2, "43%"},
      {"above max fills the bar", 1.5, 0, 1, 200, "100%"},
      {"negative shows nothing", -0.2, 0, 1, 0, "0%"},
      {"another range", 0.5, 0, 2, 50, "25%"},
      {"max equal to min", 5, 5, 5, 0, "0%"},
      {"max equal to min, value above", 7, 5, 5, 0, "0%"},
      {"not a number", nan, 0, 1, 0, "0%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t;
    t.pumpWidget(themed(engine::SizedBox(
        {.width = 200, .child = Progress({.value = c.value, .min = c.min, .max = c.max, .disableAnimations = true})})));
    EXPECT_NEAR(fillWidth(t), c.fill, 1e-9);
    EXPECT_EQ(announced(t), c.text);
  }
}

TEST(Progress, IndeterminateBarAnnouncesLoadingAndSweeps) {
  engine::WidgetTester t;
  t.pumpWidget(themed(engine::SizedBox({.width = 200, .child = Progress({})})));
  EXPECT_EQ(announced(t), "Loading");
  EXPECT_FALSE(t.exists(engine::find::byType<engine::FractionallySizedBox>()));
  EXPECT_EQ(t.getSize(engine::find::byType<Progress>()), engine::Size(200, 6)) << "size sm is 6 high";
  t.pump(500ms);
  t.pump(500ms);
  EXPECT_TRUE(t.binding().scheduler().hasScheduledFrame()) << "the sweep keeps running";
}

TEST(Progress, ValueChangesAnimateUnlessTurnedOff) {
  for (const bool off : {false, true}) {
    SCOPED_TRACE(off ? "disabled" : "animated");
    engine::WidgetTester t;
    const auto bar = [&](double v) {
      return themed(engine::SizedBox({.width = 200, .child = Progress({.value = v, .disableAnimations = off})}));
    };
    t.pumpWidget(bar(0.2));
    t.pumpWidget(bar(0.8));
    t.pump(150ms);
    if (off) {
      EXPECT_EQ(fillWidth(t), 160);
    } else {
      EXPECT_GT(fillWidth(t), 40);
      EXPECT_LT(fillWidth(t), 160);
    }
    t.pumpAndSettle();
    EXPECT_EQ(fillWidth(t), 160);
  }
}

TEST(ResolveLoading, LooksFromSizeAndTone) {
  const auto resolve = [](CoreLoadingVariant variant, std::optional<CoreLoadingStyle> style = std::nullopt,
                          CoreLoadingTone tone = CoreLoadingTone::primary) {
    return resolveIn<ResolvedLoading>(
        lightTheme(), [&](engine::BuildContext& c) { return resolveLoading(c, style, variant, tone); });
  };
  const ThemeData theme = lightTheme();
  const ResolvedLoading spinner = resolve(CoreLoadingVariant::spinner);
  EXPECT_EQ(spinner.size, 16);
  EXPECT_EQ(spinner.strokeWidth, 2);
  EXPECT_EQ(spinner.color, tokenColor(theme, CoreColorToken::primary));
  EXPECT_EQ(spinner.trackColor, tokenColor(theme, CoreColorToken::surfaceContainerHigh));
  EXPECT_EQ(spinner.period, platform::Duration(1000ms));

  const ResolvedLoading dots = resolve(CoreLoadingVariant::dots);
  EXPECT_EQ(dots.dotSize, 4);
  EXPECT_EQ(dots.dotGap, 2);
  const ResolvedLoading big = resolve(CoreLoadingVariant::dots, CoreLoadingStyle{.size = 24});
  EXPECT_EQ(big.dotSize, 6);
  EXPECT_EQ(big.dotGap, 3);

  const ResolvedLoading bar = resolve(CoreLoadingVariant::bar);
  EXPECT_EQ(bar.barWidth, 32);
  EXPECT_EQ(bar.barHeight, 2);
  EXPECT_NEAR(bar.barWidth * bar.barSegmentFraction, 11.2, 1e-9);
  EXPECT_EQ(bar.period, platform::Duration(1500ms));

  const ResolvedLoading inverse = resolve(CoreLoadingVariant::spinner, std::nullopt, CoreLoadingTone::inverse);
  EXPECT_EQ(inverse.trackColor, tokenColor(theme, CoreColorToken::onPrimary).withOpacity(0.25));
}

TEST(ResolveLoading, ReducedMotionStopsProgressAnimationsButNotTheLooks) {
  const ResolvedLoading look = resolveIn<ResolvedLoading>(
      lightTheme(),
      [](engine::BuildContext& c) {
        return resolveLoading(c, std::nullopt, CoreLoadingVariant::pulse, CoreLoadingTone::primary);
      },
      true);
  EXPECT_EQ(look.period, platform::Duration(1000ms));
  const ResolvedProgress progress = resolveIn<ResolvedProgress>(
      lightTheme(),
      [](engine::BuildContext& c) {
        return resolveProgress(c, std::nullopt, CoreProgressSize::sm, CoreProgressTone::primary);
      },
      true);
  EXPECT_EQ(progress.valueDuration, platform::Duration::zero());
  EXPECT_EQ(progress.indeterminatePeriod, platform::Duration(1500ms));
}

TEST(Loading, IsALiveRegionInAFixedBox) {
  struct Case {
    CoreLoadingVariant variant;
    engine::Size size;
  };
  for (const Case& c : {Case{CoreLoadingVariant::spinner, {16, 16}}, Case{CoreLoadingVariant::dots, {16, 16}},
                        Case{CoreLoadingVariant::bar, {32, 2}}, Case{CoreLoadingVariant::pulse, {16, 16}}}) {
    SCOPED_TRACE(static_cast<int>(c.variant));
    engine::WidgetTester t;
    t.pumpWidget(themed(Loading({.variant = c.variant})));
    EXPECT_EQ(t.getSize(engine::find::byType<Loading>()), c.size);
    const auto nodes = semanticsNodes(t);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(nodes[0].properties.liveRegion);
    EXPECT_EQ(nodes[0].properties.label, "Loading");
    t.pump(250ms);
    EXPECT_TRUE(t.binding().scheduler().hasScheduledFrame());
    t.pumpWidget(themed(engine::SizedBox({})));
  }
}

}  // namespace loading_test
}  // namespace tarvik::kit
