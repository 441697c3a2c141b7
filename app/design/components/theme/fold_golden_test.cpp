#include "app/design/components/theme/fold_segment.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit {
namespace {

using engine::WidgetRef;
using FoldSlot = const CoreColor& (ResolvedColorScheme::*)() const;

WidgetRef foldTile(FoldSlot slot, WidgetRef child = nullptr) {
  return engine::Builder({.builder = [=](engine::BuildContext& context) -> WidgetRef {
    return engine::DecoratedBox(
        {.decoration = {.color = CoreColorToToolkit::toValue((ThemeContext::colorScheme(context).*slot)()),
                        .borderRadius = engine::BorderRadius::circular(10)},
         .child = child});
  }});
}

// A 410 × 240 window folded at 200..210. Two full-window panels are each kept inside one
// segment: the left one by its alignment's left edge, the right one by its right edge;
// the band of the fold shows between them.
TEST(FoldGolden, SegmentsPadTheirChildrenAroundTheFold) {
  const engine::DisplayFeature band{.bounds = engine::Rect::fromLTRB(200, 0, 210, 240),
                                    .type = engine::DisplayFeature::Type::fold,
                                    .state = engine::DisplayFeature::State::postureHalfOpened};
  for (const auto& [name, core] :
       {std::pair<const char*, const CoreThemeData*>{"light", &CoreThemePresets::light()}, {"dark", &CoreThemePresets::dark()}}) {
    engine::WidgetTester t({410, 240});
    t.host().setMedia({.displayFeatures = {band}});
    const auto panel = [](FoldSlot fill, FoldSlot inner, engine::Alignment innerAt) {
      return engine::Padding({.padding = engine::EdgeInsets::all(12),
                              .child = foldTile(fill, engine::Padding({.padding = engine::EdgeInsets::all(16),
                                                                      .child = engine::Align({.alignment = innerAt,
                                                                                              .child = engine::SizedBox(
                                                                                                  {.width = 48,
                                                                                                   .height = 48,
                                                                                                   .child = foldTile(inner)})})}))});
    };
    t.pumpWidget(Theme(
        {.data = ThemeData::fromCore(*core),
         .child = engine::Stack({.fit = engine::StackFit::expand,
                                 .children = {
                                     foldTile(&ResolvedColorScheme::outlineVariant),
                                     engine::Positioned({.left = 0, .top = 0, .width = 200, .height = 240,
                                                         .child = foldTile(&ResolvedColorScheme::surface)}),
                                     engine::Positioned({.left = 210, .top = 0, .width = 200, .height = 240,
                                                         .child = foldTile(&ResolvedColorScheme::surface)}),
                                     FoldSegment({.alignment = {-1, 0},
                                                  .child = panel(&ResolvedColorScheme::categoryBlueContainer,
                                                                 &ResolvedColorScheme::categoryBlue,
                                                                 engine::Alignment::topRight())}),
                                     FoldSegment({.alignment = {1, 1},
                                                  .child = panel(&ResolvedColorScheme::categoryGreenContainer,
                                                                 &ResolvedColorScheme::categoryGreen,
                                                                 engine::Alignment::bottomLeft())}),
                                 }})}));
    t.pumpAndSettle();
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/fold_segment_" + name + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace
}  // namespace tarvik::kit
