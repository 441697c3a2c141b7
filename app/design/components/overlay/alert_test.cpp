#include "app/design/components/overlay/alert.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::alert_test {

using engine::WidgetRef;

WidgetRef themed(const ThemeData& theme, WidgetRef child) {
  return Theme({.data = theme,
                .child = engine::Directionality(
                    {.child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                             .child = engine::SizedBox({.width = 360, .child = std::move(child)})})})});
}

TEST(ResolveAlert, VariantColoursStyleOverridesAndTheGeometryBorder) {
  const ThemeData light = ThemeData::fromCore(CoreThemePresets::light());
  auto colour = [&](CoreColorToken token) {
    return CoreColorToToolkit::toValue(light.colorScheme().resolve(CoreColor(token)));
  };
  engine::WidgetTester t;
  std::vector<ResolvedAlert> out;
  const CoreAlertStyle ownTitle{.titleStyle = CoreTextStyle{.color = CoreColor(CoreColorToken::primary)}};
  t.pumpWidget(themed(light, engine::Builder({.builder = [&](engine::BuildContext& c) -> WidgetRef {
                        out = {resolveAlert(c, std::nullopt, CoreAlertVariant::neutral),
                               resolveAlert(c, std::nullopt, CoreAlertVariant::destructive),
                               resolveAlert(c, ownTitle, CoreAlertVariant::info)};
                        return engine::SizedBox::shrink();
                      }})));
  EXPECT_EQ(out[0].titleTextStyle.color, colour(CoreColorToken::onSurface));
  EXPECT_EQ(out[0].minHeight, 64);
  EXPECT_EQ(out[1].containerStyle.backgroundColor, CoreColor(CoreColorToken::errorContainer));
  EXPECT_EQ(out[1].iconColor, colour(CoreColorToken::onErrorContainer));
  EXPECT_EQ(out[1].titleTextStyle.color, colour(CoreColorToken::onErrorContainer));
  EXPECT_EQ(out[2].titleTextStyle.color, colour(CoreColorToken::primary)) << "the style's own title colour wins";
  EXPECT_EQ(out[0].containerStyle.borderWidth, 0);

  CoreSurfaceGeometryConstraint outlined = light.geometry();
  outlined.borderWidth = 2;
  t.pumpWidget(themed(light.copyWith({.geometry = outlined}), engine::Builder({.builder = [&](engine::BuildContext& c) -> WidgetRef {
                        out = {resolveAlert(c, std::nullopt, CoreAlertVariant::neutral)};
                        return engine::SizedBox::shrink();
                      }})));
  EXPECT_EQ(out[0].containerStyle.borderWidth, 2);
  EXPECT_EQ(out[0].containerStyle.borderColor, CoreColor(CoreColorToken::outline));
}

TEST(Alert, KeepsItsMinimumHeightWrapsLongTitlesAndSizesACustomIcon) {
  engine::WidgetTester t;
  const ThemeData light = ThemeData::fromCore(CoreThemePresets::light());
  t.pumpWidget(themed(light, Alert({.title = "Saved"})));
  EXPECT_EQ(t.getSize(engine::find::byType<Alert>()).height, 64);

  const std::string longTitle(40, 'w');
  t.pumpWidget(themed(light, Alert({.title = longTitle + " " + longTitle + " " + longTitle,
                                    .variant = CoreAlertVariant::warning,
                                    .icon = engine::SizedBox({.key = engine::ValueKey(std::string("own"))})})));
  EXPECT_GT(t.getSize(engine::find::byType<Alert>()).height, 64) << "the title wraps instead of being cut";
  const auto* iconTheme = t.element(engine::find::byKey(engine::ValueKey(std::string("own"))))
                              .getInheritedWidgetOfExactType<engine::IconTheme>();
  ASSERT_TRUE(iconTheme);
  EXPECT_EQ(iconTheme->props.data.size, 18);
}

}  // namespace tarvik::kit::alert_test
