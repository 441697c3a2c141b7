#include "app/design/components/display/mockup_foldable.hpp"

#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/component/contracts/mockup/mockup_profiles.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tarvik::kit {
namespace mockup_foldable_golden_test {

using namespace std::chrono_literals;
using engine::WidgetRef;

ThemeData themeFor(bool dark) { return ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light()); }

std::string goldenPath(const std::string& name, bool dark) {
  return std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark ? "_dark" : "_light") + ".png";
}

void expectGolden(engine::WidgetTester& t, const std::string& name, bool dark) {
  const auto result = t.matchesGolden(goldenPath(name, dark));
  EXPECT_TRUE(result.matches) << result.message;
}

/// The small fixed page every frame shows: a coloured header, two lines of text and a
/// row of tiles, so that the halves, the crease and the blur are easy to see.
WidgetRef testPage() {
  return engine::Builder({.builder = [](engine::BuildContext& context) {
    const auto& scheme = Theme::of(context).colorScheme();
    auto tile = [](engine::Color c) {
      return engine::Expanded({.child = engine::Padding(
                                   {.padding = engine::EdgeInsets::all(4),
                                    .child = engine::SizedBox({.height = 28, .child = engine::ColoredBox({.color = c})})})});
    };
    return engine::ColoredBox(
        {.color = CoreColorToToolkit::toValue(scheme.surface()),
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .children = {engine::SizedBox({.height = 36,
                                             .child = engine::ColoredBox(
                                                 {.color = CoreColorToToolkit::toValue(scheme.primary())})}),
                           engine::Padding({.padding = engine::EdgeInsets::all(8),
                                            .child = engine::Text("안녕하세요 Foldable")}),
                           engine::Row({.children = {tile(engine::Color(0xFFE0523A)), tile(engine::Color(0xFF3A8EE0)),
                                                     tile(engine::Color(0xFF3AE07A)), tile(engine::Color(0xFFE0C23A))}}),
                           engine::Padding({.padding = engine::EdgeInsets::all(8),
                                            .child = engine::Text("9 · 41 · 30 · 180")})}})});
  }});
}

WidgetRef page(bool dark, WidgetRef child) {
  const ThemeData theme = themeFor(dark);
  return Theme({.data = theme,
                .child = engine::ColoredBox({.color = CoreColorToToolkit::toValue(theme.colorScheme().surfaceContainer()),
                                             .child = engine::Padding({.padding = engine::EdgeInsets::all(40),
                                                                       .child = std::move(child)})})});
}

WidgetRef foldable(double angle, std::optional<MockupProfileSelection> profile = std::nullopt,
                   std::optional<CoreMockupFoldableStyle> style = CoreMockupFoldableStyle{.foldDuration = 0ms}) {
  return MockupFoldable({.child = testPage(), .foldAngle = angle, .width = 300, .profile = profile,
                         .mockupFoldableStyle = style});
}

// Open, half open, at the cover threshold and closed, each at rest (the blur of the jump
// has faded).
TEST(MockupFoldableGoldens, AtRestAtFourAngles) {
  ensureKitFontsRegistered();
  for (const int angle : {180, 90, 30, 0}) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::to_string(angle) + (dark ? " dark" : " light"));
      engine::WidgetTester t({440, 320});
      t.pumpWidget(page(dark, foldable(angle)));
      for (int i = 0; i < 25; ++i) t.pump(16ms);
      expectGolden(t, "foldable_" + std::to_string(angle), dark);
    }
  }
}

TEST(MockupFoldableGoldens, QuarterTurnAtNinetyDegrees) {
  ensureKitFontsRegistered();
  const auto& fold = MockupProfiles::galaxyZFold7();
  MockupCondition condition = fold->defaultCondition;
  condition.rotation = MockupRotation::landscapeLeft;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({420, 460});
    t.pumpWidget(page(dark, foldable(90, MockupProfileSelection{fold, condition})));
    for (int i = 0; i < 25; ++i) t.pump(16ms);
    expectGolden(t, "foldable_quarter_turn", dark);
  }
}

TEST(MockupFoldableGoldens, MidMovementWithBlur) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({420, 300});
    t.pumpWidget(page(dark, foldable(180, std::nullopt, std::nullopt)));
    t.pumpWidget(page(dark, foldable(40, std::nullopt, std::nullopt)));
    for (int i = 0; i < 12; ++i) t.pump(16ms);
    expectGolden(t, "foldable_moving", dark);
  }
}

}  // namespace mockup_foldable_golden_test
}  // namespace tarvik::kit
