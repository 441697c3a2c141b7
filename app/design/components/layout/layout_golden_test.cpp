#include "app/design/components/layout/gap.hpp"
#include "app/design/components/layout/header_wrap_layout.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/theme/wrapped_text.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit {
namespace {

using engine::WidgetRef;
using SchemeSlot = const CoreColor& (ResolvedColorScheme::*)() const;

const std::string kGoldens = TARVIK_TEST_DATA_DIR;

struct GoldenTheme {
  const char* name;
  const CoreThemeData& core;
};
const GoldenTheme kLayoutThemes[] = {{"light", CoreThemePresets::light()}, {"dark", CoreThemePresets::dark()}};

/// A box filled with a colour of the theme's scheme, with corners of `radius`.
WidgetRef schemeBox(SchemeSlot slot, std::optional<double> width, std::optional<double> height, double radius = 6,
                    WidgetRef child = nullptr) {
  return engine::Builder({.builder = [=](engine::BuildContext& context) -> WidgetRef {
    const engine::Color color = CoreColorToToolkit::toValue((ThemeContext::colorScheme(context).*slot)());
    return engine::SizedBox(
        {.width = width,
         .height = height,
         .child = engine::DecoratedBox(
             {.decoration = {.color = color, .borderRadius = engine::BorderRadius::circular(radius)}, .child = child})});
  }});
}

/// The scene on the theme's surface colour.
WidgetRef onSchemeSurface(const CoreThemeData& core, engine::TextDirection direction, WidgetRef child) {
  return Theme({.data = ThemeData::fromCore(core),
                .child = engine::Directionality(
                    {.textDirection = direction,
                     .child = schemeBox(&ResolvedColorScheme::surface, engine::kInfinity, engine::kInfinity, 0,
                                        std::move(child))})});
}

// A panel sizes the stack; a start-aligned tag follows the reading direction, a row of
// tiles spaced by gaps follows it too, and a box pinned by `left` stays on the left.
WidgetRef stacksScene(CoreTextDirection direction) {
  return engine::Padding(
      {.padding = engine::EdgeInsets::all(20),
       .child = Stacks({.textDirection = direction,
                        .children = {
                            schemeBox(&ResolvedColorScheme::surfaceContainerHigh, 280, 160, 12),
                            schemeBox(&ResolvedColorScheme::primary, 64, 24, 12),
                            Position({.top = 40,
                                      .right = 16,
                                      .left = 16,
                                      .child = engine::Row({.children = {
                                                                schemeBox(&ResolvedColorScheme::categoryRed, 40, 40),
                                                                Gap::of(12),
                                                                schemeBox(&ResolvedColorScheme::categoryGreen, 40, 40),
                                                                Gap::of(12),
                                                                schemeBox(&ResolvedColorScheme::categoryBlue, 40, 40),
                                                            }})}),
                            Position({.bottom = 12,
                                      .left = 12,
                                      .child = schemeBox(&ResolvedColorScheme::categoryYellowContainer, 96, 32)}),
                        }})});
}

TEST(LayoutGolden, StacksInBothReadingDirections) {
  for (const auto& theme : kLayoutThemes) {
    for (const auto& [direction, name] : {std::pair{CoreTextDirection::ltr, "ltr"}, {CoreTextDirection::rtl, "rtl"}}) {
      engine::WidgetTester t({320, 200});
      const auto textDirection = direction == CoreTextDirection::rtl ? engine::TextDirection::rtl : engine::TextDirection::ltr;
      t.pumpWidget(onSchemeSurface(theme.core, textDirection, stacksScene(direction)));
      const auto result = t.matchesGolden(kGoldens + "/stacks_" + name + "_" + theme.name + ".png");
      EXPECT_TRUE(result.matches) << result.message;
    }
  }
}

WidgetRef headerAction(const char* label, bool primary) {
  const TextExtension text(engine::Text({.text = label}));
  WidgetRef styled = primary ? WidgetRef(text.labelLarge().onPrimary()) : WidgetRef(text.labelLarge().onSurface());
  return schemeBox(primary ? &ResolvedColorScheme::primary : &ResolvedColorScheme::surfaceContainerHighest,
                   std::nullopt, 32, 8,
                   engine::Padding({.padding = engine::EdgeInsets::symmetric(14, 0),
                                    .child = engine::Center({.widthFactor = 1, .child = std::move(styled)})}));
}

WidgetRef headerScene() {
  return engine::Padding(
      {.padding = engine::EdgeInsets::all(16),
       .child = engine::Align(
           {.alignment = engine::Alignment::topLeft(),
            .child = HeaderWrapLayout(
                {.minLeadingWidth = 160,
                 .gap = 16,
                 .leading = TextExtension(engine::Text({.text = "프로젝트 설정 Settings"})).headlineSmall().onSurface(),
                 .trailing = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                          .children = {headerAction("공유", false), Gap::of(8),
                                                       headerAction("취소", false), Gap::of(8),
                                                       headerAction("저장 Save", true)}})})})});
}

TEST(LayoutGolden, HeaderOnOneRowAndWrapped) {
  ensureKitFontsRegistered();
  for (const auto& theme : kLayoutThemes) {
    // The header itself is 600 and 370 wide inside the 16 of padding on each side.
    for (const auto& [width, name] : {std::pair{632.0, "row"}, {402.0, "wrapped"}}) {
      engine::WidgetTester t({width, 120});
      t.pumpWidget(onSchemeSurface(theme.core, engine::TextDirection::ltr, headerScene()));
      const auto result = t.matchesGolden(kGoldens + "/header_" + name + "_" + theme.name + ".png");
      EXPECT_TRUE(result.matches) << result.message;
    }
  }
}

}  // namespace
}  // namespace tarvik::kit
