#include "app/design/components/components/infra/focus_outline.hpp"
#include "app/design/components/components/infra/inset_shadow.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::kit::surface_golden_test {

using Style = CoreOutlinedContainerStyle;
using Border = CoreOutlinedContainerBorderStyle;
using Elevation = CoreOutlinedContainerElevation;

engine::WidgetRef cell(Style style) {
  return engine::Padding({.padding = engine::EdgeInsets::all(12),
                          .child = OutlinedContainer({.style = style.merge(Style{.width = 96, .height = 56})})});
}

engine::WidgetRef row(engine::WidgetList cells) {
  return engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(cells)});
}

/// Diagonal stripes behind the translucent cells, so that the fill shows what lies behind.
engine::WidgetRef stripes(const ThemeData& theme) {
  const engine::Color a = CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(CoreColorToken::primary)));
  return engine::DecoratedBox(
      {.decoration = engine::BoxDecoration{.gradient = engine::LinearGradient{
                                               .begin = engine::Alignment{-1, -1},
                                               .end = engine::Alignment{-0.8, -0.6},
                                               .colors = {a, a, a.withAlpha(0), a.withAlpha(0)},
                                               .stops = {0, 0.5, 0.5, 1},
                                               .tileMode = engine::TileMode::repeated}}});
}

engine::WidgetRef outlinedSheet(const ThemeData&) {
  const CoreColor primary(CoreColorToken::primary);
  const CoreGradient gradient{.colors = {CoreColor(0xFF6366F1), CoreColor(0xFFEC4899)},
                              .begin = {-1, -1},
                              .end = {1, 1}};
  const auto r = [](double v) { return CoreBorderRadius::circular(v); };
  return engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .children = {
           row({cell({}), cell({.borderStyle = Border::dashed}), cell({.borderWidth = 2, .borderStyle = Border::dotted}),
                cell({.borderStyle = Border::none}), cell({.borderWidth = 0.5}),
                cell({.borderColor = primary, .borderWidth = 1.5})}),
           row({cell({.elevation = Elevation::none}), cell({.elevation = Elevation::soft}),
                cell({.elevation = Elevation::medium}), cell({.elevation = Elevation::strong}),
                cell({.gradient = gradient, .borderStyle = Border::none, .elevation = Elevation::medium}),
                cell({.backgroundColor = CoreColor(CoreColorToken::surface, 0.6), .elevation = Elevation::strong})}),
           row({cell({.borderRadius = r(24), .borderWidth = 2, .borderStyle = Border::dashed}),
                cell({.borderRadius = r(24), .borderWidth = 3, .borderStyle = Border::dotted}),
                cell({.borderRadius = r(0), .borderStyle = Border::dashed, .dashLength = 8, .dashGap = 4}),
                cell({.borderColor = primary, .borderRadius = r(4), .borderWidth = 1.5, .borderStyle = Border::dotted}),
                cell({.borderRadius = CoreBorderRadius{20, 4, 4, 20}, .borderWidth = 2, .borderStyle = Border::dashed}),
                cell({.backgroundColor = CoreColor(CoreColorToken::primary, 0.35), .borderStyle = Border::dashed,
                      .elevation = Elevation::medium})}),
       }});
}

engine::WidgetRef outlineSheet(const ThemeData& theme) {
  const auto control = [&](double radius) {
    return engine::Container(
        {.width = 72,
         .height = 40,
         .decoration = engine::BoxDecoration{
             .color = CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(CoreColorToken::surfaceContainerHigh))),
             .borderRadius = engine::BorderRadius::circular(radius)}});
  };
  const auto pad = [](engine::WidgetRef w) { return engine::Padding({.padding = engine::EdgeInsets::all(16), .child = w}); };
  const engine::Color shadow = CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(CoreColorToken::shadow)));
  const auto inset = [&](std::vector<engine::BoxShadow> shadows) {
    return pad(InsetShadow({.shadows = std::move(shadows),
                            .borderRadius = engine::BorderRadius::circular(10),
                            .child = control(10)}));
  };
  return engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .children = {
           row({pad(FocusOutline({.visible = true, .child = control(0)})),
                pad(FocusOutline({.visible = true, .style = CoreFocusOutlineStyle{.borderRadius = CoreBorderRadius::circular(8)},
                                  .child = control(8)})),
                pad(FocusOutline({.visible = true, .shape = CoreFocusOutlineShape::circle, .child = control(20)})),
                pad(FocusOutline({.visible = true,
                                  .style = CoreFocusOutlineStyle{.offset = 6,
                                                                 .borderRadius = CoreBorderRadius::circular(8),
                                                                 .gapColor = CoreColor(CoreColorToken::primary, 0.3)},
                                  .child = control(8)}))}),
           row({inset({{.color = shadow.withAlpha(140), .offset = {0, 2}, .blurRadius = 4}}),
                inset({{.color = shadow.withAlpha(140), .offset = {0, 2}, .blurRadius = 4, .spreadRadius = 3}}),
                inset({{.color = shadow.withAlpha(120), .blurRadius = 12},
                       {.color = engine::Color(0x66FFFFFF), .offset = {0, -1}, .blurRadius = 1}}),
                inset({})}),
       }});
}

void expectGolden(const std::string& name, engine::Size size,
                  const std::function<engine::WidgetRef(const ThemeData&)>& sheet, bool striped) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const ThemeData theme = ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light());
    engine::WidgetTester t(size);
    t.pumpWidget(Theme(
        {.data = theme,
         .child = engine::ColoredBox(
             {.color = CoreColorToToolkit::toValue(theme.colorScheme().surface()),
              .child = engine::Stack(
                  {.children = {engine::Positioned({.left = 480, .top = 120, .width = 260, .height = 120,
                                                    .child = striped ? stripes(theme) : engine::WidgetRef()}),
                                engine::Center({.child = sheet(theme)})}})})}));
    t.pumpAndSettle();
    const auto result =
        t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_" + (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

TEST(SurfaceGoldens, OutlinedContainerSheet) { expectGolden("outlined_container", {760, 260}, outlinedSheet, true); }

TEST(SurfaceGoldens, FocusOutlineAndInsetShadows) {
  expectGolden("focus_outline_inset_shadow", {760, 260}, outlineSheet, false);
}

}  // namespace tarvik::kit::surface_golden_test
