#include "app/design/components/util/skeleton_config_layer.hpp"

#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/data_scope.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::skeleton_config_layer_test {

TEST(KuvoSkeletonConfigLayer, PulsesBetweenTheThemesOwnPrimaryAtFiveAndTenPercent) {
  for (const CoreThemeData* core : {&CoreThemePresets::light(), &CoreThemePresets::dark()}) {
    const ThemeData theme = ThemeData::fromCore(*core);
    const engine::Color primary = CoreColorToToolkit::toValue(theme.colorScheme().primary());
    const SkeletonConfig config = KuvoSkeletonConfigLayer::configFor(theme);
    EXPECT_EQ(config.pulse.from, primary.scaleAlpha(0.05));
    EXPECT_EQ(config.pulse.to, primary.scaleAlpha(0.1));
    EXPECT_EQ(config.pulse.duration, std::chrono::seconds(1));
    EXPECT_EQ(config.switchAnimation.duration, std::chrono::milliseconds(300));

    engine::WidgetTester t({50, 50});
    std::optional<SkeletonConfig> published;
    t.pumpWidget(KuvoSkeletonConfigLayer({.theme = theme, .child = engine::Builder({.builder = [&](engine::BuildContext& c) -> engine::WidgetRef {
                                                                     published = DataScope<SkeletonConfig>::of(c);
                                                                     return engine::SizedBox::shrink();
                                                                   }})}));
    EXPECT_EQ(published, config);
  }
}

}  // namespace tarvik::kit::skeleton_config_layer_test
