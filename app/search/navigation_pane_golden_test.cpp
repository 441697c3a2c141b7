#include "app/search/navigation_pane.hpp"

#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik {
namespace navigation_pane_golden_test {

/// The tab row with the change badge at no changes, at the last count shown in full and at
/// the first one shortened, in both themes.
TEST(TarvikNavigationPaneGolden, ChangeBadgeAt0And99And100) {
  engine::ReducedMotion::Scope motion(true);
  views::registerTarvikIcons();
  for (const bool dark : {false, true}) {
    const kit::ThemeData theme = dark ? views::TarvikTheme::dark() : kit::ThemeData::fromCore(CoreThemePresets::light());
    const auto surface = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface());
    for (const int count : {0, 99, 100}) {
      const std::string name = std::to_string(count) + (dark ? "_dark" : "_light");
      SCOPED_TRACE(name);
      engine::WidgetTester t({220, 120});
      t.pumpWidget(kit::KuvoApp(
          {.home = engine::ColoredBox(
               {.color = surface,
                .child = TarvikNavigationPane({.selected = NavigationTab::explore,
                                               .onSelect = [](NavigationTab) {},
                                               .explorer = engine::Center({.child = engine::Text("탐색기")}),
                                               .changeCount = count,
                                               .tasks = engine::Center({.child = engine::Text("작업")})})}),
           .theme = theme,
           .darkTheme = theme,
           .themeMode = dark ? CoreThemeMode::dark : CoreThemeMode::light}));
      t.pumpAndSettle();
      const auto result =
          t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/navigation_pane_badge_" + name + ".png");
      EXPECT_TRUE(result.matches) << result.message;
    }
  }
}

}  // namespace navigation_pane_golden_test
}  // namespace tarvik
