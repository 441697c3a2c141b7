#include "app/design/components/components/control/toggle_group.hpp"
#include "app/design/components/components/control/filter.hpp"

#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace toggle_group_test {

using engine::Color;
using Item = ToggleGroup<std::string>::Item;

ThemeData lightTheme() { return ThemeData::fromCore(CoreThemePresets::light()); }

Color token(CoreColorToken t) { return CoreColorToToolkit::toValue(lightTheme().colorScheme().resolve(CoreColor(t))); }

ResolvedToggleGroup resolve(bool enabled, CoreComponentSize size, std::optional<CoreToggleGroupStyle> style = {}) {
  engine::WidgetTester t;
  std::optional<ResolvedToggleGroup> out;
  t.pumpWidget(Theme({.data = lightTheme(), .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                                                    out = resolveToggleGroup(context, enabled, size, style);
                                                    return engine::SizedBox({});
                                                  }})}));
  return *out;
}

TEST(ResolveToggleGroup, EnabledAndDisabledColours) {
  const ResolvedToggleGroup on = resolve(true, CoreComponentSize::md);
  EXPECT_EQ(on.containerStyle.backgroundColor, CoreColor(CoreColorToken::surfaceContainer));
  EXPECT_EQ(on.thumbColor, token(CoreColorToken::surfaceRaised));
  EXPECT_EQ(on.thumbColorClear, on.thumbColor.withAlpha(0));
  EXPECT_EQ(on.thumbShadows.size(), 2u);
  EXPECT_EQ(on.hoverWash, token(CoreColorToken::onSurface).scaleAlpha(0.03));
  EXPECT_EQ(on.labelStyle.color, token(CoreColorToken::onSurfaceVariant));
  EXPECT_EQ(on.selectedLabelStyle.color, token(CoreColorToken::onSurface));
  EXPECT_EQ(on.selectedLabelStyle.fontWeight, engine::FontWeight::w600);

  const ResolvedToggleGroup off = resolve(false, CoreComponentSize::md);
  EXPECT_EQ(off.containerStyle.backgroundColor, CoreColor(CoreColorToken::disabledContainer));
  EXPECT_EQ(off.thumbColor, token(CoreColorToken::surfaceContainerHigh));
  EXPECT_TRUE(off.thumbShadows.empty());
  EXPECT_EQ(off.hoverWash.alpha(), 0);
  for (const auto& style : {off.labelStyle, off.selectedLabelStyle}) {
    EXPECT_EQ(style.color, token(CoreColorToken::disabledContent));
  }
  EXPECT_EQ(off.iconTheme.color, token(CoreColorToken::disabledContent));
  EXPECT_EQ(off.selectedIconTheme.color, token(CoreColorToken::disabledContent));
}

TEST(ResolveToggleGroup, SizeRowsAndTheStyleFillTheGeometry) {
  struct Case {
    const char* name;
    CoreComponentSize size;
    std::optional<CoreToggleGroupStyle> style;
    double height, trackRadius, trackPadding, segmentPadding, labelSize;
  };
  const double labelLarge = *lightTheme().typography().labelLarge.fontSize;
  const double labelMedium = *lightTheme().typography().labelMedium.fontSize;
  for (const Case& c : std::vector<Case>{
           {"md", CoreComponentSize::md, {}, 32, 10, 4, 2, labelLarge},
           {"sm", CoreComponentSize::sm, {}, 26, 8, 3, 0, labelMedium},
           {"lg takes the md row", CoreComponentSize::lg, {}, 32, 10, 4, 2, labelLarge},
           {"the style wins", CoreComponentSize::sm, CoreToggleGroupStyle{.itemHeight = 40.0}, 40, 8, 3, 0, labelMedium},
       }) {
    SCOPED_TRACE(c.name);
    const ResolvedToggleGroup r = resolve(true, c.size, c.style);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.minWidth, c.height);
    EXPECT_EQ(r.containerStyle.borderRadius, CoreBorderRadius::circular(c.trackRadius));
    EXPECT_EQ(r.containerStyle.padding, CoreEdgeInsets::all(c.trackPadding));
    EXPECT_EQ(r.segmentPadding.left, c.segmentPadding);
    EXPECT_EQ(r.thumbRadius, engine::BorderRadius::circular(6));
    EXPECT_EQ(r.spacing, 2);
    EXPECT_EQ(r.labelStyle.fontSize, c.labelSize);
    EXPECT_EQ(r.selectedLabelStyle.fontSize, c.labelSize);
  }
}

struct Harness {
  engine::WidgetTester t{{480, 200}};
  std::vector<std::string> changes;

  void showGroup(std::vector<Item> items, std::string value, bool enabled = true) {
    t.pumpWidget(Theme({.data = lightTheme(),
                        .child = engine::Center({.child = ToggleGroup<std::string>(
                                                     {.items = std::move(items),
                                                      .value = std::move(value),
                                                      .onChanged = [this](const std::string& v) { changes.push_back(v); },
                                                      .enabled = enabled})})}));
  }
  void showFilter(std::vector<Filter<std::string>::Item> items, std::optional<bool> enabled) {
    t.pumpWidget(Theme({.data = lightTheme(),
                        .child = engine::Center({.child = Filter<std::string>(
                                                     {.value = "a",
                                                      .items = std::move(items),
                                                      .onChanged = [this](const std::string& v) { changes.push_back(v); },
                                                      .enabled = enabled})})}));
  }
  /// The thumb fills of the segments, in order.
  std::vector<Color> thumbs() {
    std::vector<Color> out;
    for (engine::Element* e : t.findAll(engine::find::byType<engine::AnimatedContainer>())) {
      const auto& box = dynamic_cast<const engine::AnimatedContainer&>(e->widget());
      if (box.props.height) out.push_back(*box.props.decoration->color);
    }
    return out;
  }
  engine::Finder segment(const std::string& label) {
    return engine::find::byPredicate([label](const engine::Widget& w) {
      const auto* s = dynamic_cast<const engine::Semantics*>(&w);
      return s && s->props.properties.label == label;
    });
  }
};

TEST(ToggleGroup, RaisesEverySegmentWhoseValueMatches) {
  const Color raised = token(CoreColorToken::surfaceRaised);
  const Color clear = raised.withAlpha(0);
  struct Case {
    const char* name;
    std::vector<Item> items;
    std::vector<Color> thumbs;
  };
  for (const Case& c : std::vector<Case>{
           {"one match", {{.value = "a", .label = "A"}, {.value = "b", .label = "B"}}, {raised, clear}},
           {"no match", {{.value = "x", .label = "X"}, {.value = "b", .label = "B"}}, {clear, clear}},
           {"equal values", {{.value = "a", .label = "A1"}, {.value = "a", .label = "A2"}}, {raised, raised}},
       }) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.showGroup(c.items, "a");
    EXPECT_EQ(h.thumbs(), c.thumbs);
  }
}

TEST(ToggleGroup, TapsReportTheValueOnlyWhenEnabled) {
  Harness h;
  const std::vector<Item> items{{.value = "a", .label = "A"}, {.value = "b", .label = "B"}};
  h.showGroup(items, "a");
  h.t.tap(h.segment("B"));
  h.t.pumpAndSettle();
  EXPECT_EQ(h.changes, (std::vector<std::string>{"b"}));

  h.showGroup(items, "a", false);
  h.t.tap(h.segment("B"));
  h.t.hover(h.t.getCenter(h.segment("B")));
  h.t.pumpAndSettle();
  EXPECT_EQ(h.changes.size(), 1u);
  EXPECT_EQ(h.thumbs(), (std::vector<Color>{token(CoreColorToken::surfaceContainerHigh),
                                            token(CoreColorToken::surfaceContainerHigh).withAlpha(0)}));
}

TEST(ToggleGroup, SegmentWidthsHoldWhenTheSelectionMoves) {
  Harness h;
  const std::vector<Item> items{{.value = "a", .label = "Short"}, {.value = "b", .label = "A much longer label"},
                                {.value = "c", .label = "", .showLabel = false}};
  h.showGroup(items, "a");
  const double longWidth = h.t.getSize(h.segment("A much longer label")).width;
  const engine::Size empty = h.t.getSize(h.segment(""));
  EXPECT_EQ(empty, engine::Size(32, 32)) << "no label and no icon: a square of the height";
  h.showGroup(items, "b");
  h.t.pumpAndSettle();
  EXPECT_EQ(h.t.getSize(h.segment("A much longer label")).width, longWidth);
}

TEST(ToggleGroup, TrackPaddingIsScaledOnce) {
  // The track container scales its own padding; a scaled padding handed to it would be
  // scaled twice.
  engine::WidgetTester t({480, 200});
  t.pumpWidget(Theme({.data = lightTheme().copyWith({.scaling = 2}),
                      .child = engine::Center({.child = ToggleGroup<std::string>(
                                                   {.items = {{.value = "a", .label = "A"}}, .value = "a"})})}));
  const engine::Rect track = t.getRect(engine::find::byType<OutlinedContainer>());
  const engine::Rect segment = t.getRect(engine::find::byPredicate([](const engine::Widget& w) {
    const auto* s = dynamic_cast<const engine::Semantics*>(&w);
    return s && s->props.properties.label == "A";
  }));
  EXPECT_EQ(segment.left - track.left, 8);
  EXPECT_EQ(segment.top - track.top, 8);
  EXPECT_EQ(segment.height(), 64);
}

TEST(Filter, FollowsItsEnabledFlag) {
  const std::vector<Filter<std::string>::Item> items{{.value = "a", .label = "A"}, {.value = "b", .label = "B"}};
  {
    Harness h;
    h.showFilter(items, std::nullopt);
    h.t.tap(h.segment("B"));
    h.t.pumpAndSettle();
    EXPECT_EQ(h.changes, (std::vector<std::string>{"b"})) << "unset counts as enabled";
  }
  {
    Harness h;
    h.showFilter(items, false);
    h.t.tap(h.segment("B"));
    h.t.pumpAndSettle();
    EXPECT_TRUE(h.changes.empty());
    EXPECT_EQ(h.thumbs().front(), token(CoreColorToken::surfaceContainerHigh));
  }
}

TEST(Filter, IconOnlyItemIsASquareSegment) {
  const engine::Key icon = engine::ValueKey("icon");
  Harness h;
  h.showFilter({{.value = "a", .label = "Grid", .child = engine::SizedBox({.key = icon, .width = 16, .height = 16}),
                 .showLabel = false}},
               true);
  EXPECT_EQ(h.t.getSize(h.segment("Grid")), engine::Size(32, 32));
  EXPECT_TRUE(h.t.exists(engine::find::byKey(icon)));
  EXPECT_FALSE(h.t.exists(engine::find::text("Grid")));
}

}  // namespace toggle_group_test
}  // namespace tarvik::kit
