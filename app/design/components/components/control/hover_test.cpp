#include "app/design/components/components/control/hover.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace tarvik::kit {
namespace hover_test {

using namespace std::chrono_literals;
using engine::Offset;

const engine::Key kContent = engine::ValueKey("content");

/// A 100 × 40 hover target in the middle of the window; `reports` collects the intent.
struct Harness {
  engine::WidgetTester t;
  std::vector<bool> reports;

  void show(Hover::Props props) {
    props.onHoverChange = [this](bool v) { reports.push_back(v); };
    props.child = engine::SizedBox({.key = kContent, .width = 100, .height = 40});
    t.pumpWidget(Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                        .child = engine::Center({.child = Hover(std::move(props))})}));
  }
  void enter() {
    t.hover(t.getCenter(engine::find::byKey(kContent)));
    t.pump();
  }
  void leave() {
    t.hover({5, 5});
    t.pump();
  }
};

TEST(Hover, IntentFollowsTheDelaysAndPassesOverShortVisits) {
  Harness h;
  h.show({.showDelay = 150ms, .hideDelay = 150ms});
  h.enter();
  h.t.pump(100ms);
  h.leave();
  h.t.pump(1000ms);
  EXPECT_TRUE(h.reports.empty()) << "left after 100 ms of a 150 ms delay";

  h.enter();
  h.t.pump(149ms);
  EXPECT_TRUE(h.reports.empty());
  h.t.pump(1ms);
  EXPECT_EQ(h.reports, (std::vector<bool>{true}));

  h.leave();
  h.t.pump(100ms);
  h.enter();  // back before the hide delay: no false in between (the true may repeat)
  h.t.pump(1000ms);
  EXPECT_EQ(std::count(h.reports.begin(), h.reports.end(), false), 0);

  h.leave();
  h.t.pump(150ms);
  EXPECT_EQ(h.reports.back(), false);
  EXPECT_EQ(std::count(h.reports.begin(), h.reports.end(), false), 1);
}

TEST(Hover, DelaysComeFromTheKitTheViewAndTheStyle) {
  struct Case {
    const char* name;
    std::optional<CoreHoverStyle> style;
    CoreHoverStyle viewDelays;
    bool reduced;
    std::chrono::milliseconds show;
    std::chrono::milliseconds hide;
  };
  for (const Case& c : std::vector<Case>{
           {"kit values", {}, {}, false, 500ms, 200ms},
           {"the style wins over the view", CoreHoverStyle{.showDelay = 300ms}, {.showDelay = 150ms}, false, 300ms, 200ms},
           {"reduced motion drops delays up to 500 ms", {}, {.hideDelay = 600ms}, true, 0ms, 600ms},
       }) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t;
    std::optional<ResolvedHover> resolved;
    t.pumpWidget(engine::MediaQuery(
        {.data = {.disableAnimations = c.reduced},
         .child = Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                         .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                           resolved = resolveHover(context, c.style, c.viewDelays);
                           return engine::SizedBox({});
                         }})})}));
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->showDelay, platform::Duration(c.show));
    EXPECT_EQ(resolved->hideDelay, platform::Duration(c.hide));
    EXPECT_EQ(resolved->duration, c.reduced ? platform::Duration::zero() : platform::Duration(200ms));
  }
}

TEST(Hover, EffectFollowsThePointerAtOnce) {
  {
    Harness h;
    h.show({.effect = CoreHoverEffect::scaleUp, .showDelay = 2000ms});
    h.enter();
    h.t.pumpAndSettle();
    EXPECT_NEAR(h.t.getSize(engine::find::byKey(kContent)).width, 105, 1e-6);
    EXPECT_TRUE(h.reports.empty()) << "the effect does not wait for the intent";
    h.leave();
    h.t.pumpAndSettle();
    EXPECT_NEAR(h.t.getSize(engine::find::byKey(kContent)).width, 100, 1e-6);
  }
  {
    Harness h;
    h.show({.effect = CoreHoverEffect::dim});
    h.enter();
    h.t.pumpAndSettle();
    EXPECT_NEAR(h.t.renderObjectAs<engine::RenderOpacity>(engine::find::byType<engine::Opacity>()).opacity(), 0.8, 1e-9);
  }
  {
    Harness h;
    h.show({.effect = CoreHoverEffect::brighten});
    h.enter();
    const auto& filter = h.t.widget<engine::ColorFiltered>(engine::find::byType<engine::ColorFiltered>());
    EXPECT_DOUBLE_EQ(filter.props.colorFilter.matrix[0], 1.1) << "no animation: the matrix switches at once";
    EXPECT_DOUBLE_EQ(filter.props.colorFilter.matrix[18], 1);
  }
}

TEST(Hover, TimersThatFireAfterTheViewIsGoneDoNothing) {
  Harness h;
  h.show({.showDelay = 150ms, .hideDelay = 150ms});
  h.enter();
  h.t.pumpWidget(engine::SizedBox({}));
  h.t.pump(1000ms);
  EXPECT_TRUE(h.reports.empty());
}

TEST(Hover, DropShadowGoldens) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const ThemeData theme = ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light());
    const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(theme.colorScheme().resolve(c)); };
    engine::WidgetTester t({320, 240});
    t.pumpWidget(Theme(
        {.data = theme,
         .child = engine::ColoredBox(
             {.color = color(theme.colorScheme().surface()),
              .child = engine::Center({.child = Hover({.effect = CoreHoverEffect::dropShadow,
                                                       .showDelay = 1000ms,
                                                       .child = engine::Container(
                                                           {.width = 120,
                                                            .height = 64,
                                                            .decoration = engine::BoxDecoration{
                                                                .color = color(theme.colorScheme().surfaceContainerHigh()),
                                                                .borderRadius = engine::BorderRadius::circular(12)}})})})})}));
    t.hover({160, 120});
    t.pumpAndSettle();
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/hover_drop_shadow_" +
                                        (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace hover_test
}  // namespace tarvik::kit
