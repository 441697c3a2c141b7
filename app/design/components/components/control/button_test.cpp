#include "app/design/components/components/control/button.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/data_scope.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace tarvik::kit {
namespace button_test {

using namespace std::chrono_literals;
using engine::Color;
using V = CoreButtonVariant;
using Z = CoreComponentSize;
using W = WidgetState;

ThemeData lightTheme() { return ThemeData::fromCore(CoreThemePresets::light()); }

Color tokenColor(const ThemeData& theme, CoreColorToken token, double opacity = 1) {
  return CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(token, opacity)));
}

struct Resolve {
  std::optional<CoreButtonStyle> style{};
  CoreButtonShape shape = CoreButtonShape::rectangle;
  Z size = Z::md;
  V variant = V::primary;
  std::optional<ThemeData> theme{};
  bool reducedMotion = false;
};

ResolvedButton resolve(const Resolve& r) {
  engine::WidgetTester t;
  std::optional<ResolvedButton> out;
  t.pumpWidget(engine::MediaQuery(
      {.data = {.disableAnimations = r.reducedMotion},
       .child = Theme({.data = r.theme.value_or(lightTheme()),
                       .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                         out = resolveButton(context, r.style, r.shape, r.size, r.variant);
                         return engine::SizedBox({});
                       }})})}));
  return *out;
}

TEST(ResolveButton, SizeRowsGiveHeightRadiusPaddingGapAndIcons) {
  struct Row {
    Z size;
    double height, radius, h, v, gap, sideIcon, iconOnly;
  };
  const ThemeData theme = lightTheme();
  for (const Row& row : std::vector<Row>{{Z::xs, 24, 6, 8, 2, 4, 12, 14},
                                         {Z::md, 40, 10, 16, 8, 6, 16, 18},
                                         {Z::xl2, 64, 16, 28, 14, 8, 24, 28}}) {
    SCOPED_TRACE(static_cast<int>(row.size));
    const ResolvedButton b = resolve({.size = row.size});
    EXPECT_EQ(b.height, row.height);
    EXPECT_EQ(b.borderRadius, engine::BorderRadius::circular(row.radius));
    EXPECT_EQ(b.padding, engine::EdgeInsets::symmetric(row.h, row.v));
    EXPECT_EQ(b.gap.gap, row.gap);
    EXPECT_FALSE(b.minWidth);
    EXPECT_EQ(b.iconTheme({}).size, row.sideIcon);
    EXPECT_EQ(b.trailingIconTheme({}).size, row.sideIcon);
    EXPECT_EQ(resolve({.shape = CoreButtonShape::square, .size = row.size}).iconTheme({}).size, row.iconOnly);
  }
  // lg, xl and xl2 share the "label-xl2" role.
  const double xl2Label = *theme.typography().labelXl2.fontSize;
  EXPECT_EQ(resolve({.size = Z::xl2}).textStyle({}).fontSize, xl2Label);
  EXPECT_EQ(resolve({.size = Z::lg}).textStyle({}).fontSize, xl2Label);
}

TEST(ResolveButton, CircleIsFullyRoundedWithoutPaddingAndAsWideAsHigh) {
  const ResolvedButton b = resolve({.shape = CoreButtonShape::circle, .size = Z::xl2});
  EXPECT_EQ(b.borderRadius, engine::BorderRadius::circular(9999));
  EXPECT_EQ(b.dashRadius, engine::BorderRadius::circular(16)) << "the dashed outline keeps the size's radius";
  EXPECT_EQ(b.padding, engine::EdgeInsets{});
  EXPECT_EQ(b.minWidth, 64);
  EXPECT_EQ(b.iconTheme({}).size, 28);
  EXPECT_EQ(b.focusOutline.borderRadius, CoreBorderRadius::circular(9999));
}

TEST(ResolveButton, ScalingMultipliesGeometryButNotACircleOrWidth) {
  const ThemeData theme = lightTheme().copyWith({.scaling = 1.25});
  const ResolvedButton b = resolve({.style = CoreButtonStyle{.width = 100}, .size = Z::md, .theme = theme});
  EXPECT_EQ(b.height, 50);
  EXPECT_EQ(b.borderRadius, engine::BorderRadius::circular(12.5));
  EXPECT_EQ(b.padding, engine::EdgeInsets::symmetric(20, 10));
  EXPECT_EQ(b.width, 100);
  EXPECT_EQ(resolve({.shape = CoreButtonShape::circle, .theme = theme}).borderRadius,
            engine::BorderRadius::circular(9999));
}

TEST(ResolveButton, GhostTintsOnHoverAndPressButNotOnFocus) {
  const ThemeData theme = lightTheme();
  const ResolvedButton b = resolve({.variant = V::ghost});
  const Color onSurface = tokenColor(theme, CoreColorToken::onSurface);
  const auto fill = [&](WidgetStateSet s) { return *b.decoration(s).color; };
  EXPECT_EQ(fill({W::hovered}), onSurface.withOpacity(0.03));
  EXPECT_EQ(fill({W::pressed}), onSurface.withOpacity(0.12));
  EXPECT_EQ(fill({W::hovered, W::pressed}), onSurface.withOpacity(0.12));
  EXPECT_EQ(fill({W::focused}), fill({})) << "ghost does not react to focus";
  EXPECT_EQ(fill({}).alpha(), 0);
  EXPECT_EQ(fill({}).withAlpha(255), tokenColor(theme, CoreColorToken::surfaceContainer).withAlpha(255))
      << "the clear fill keeps its hue";
}

TEST(ResolveButton, BorderTakesItsWidthFromTheVerticalPaddingNeverBelowZero) {
  struct Case {
    const char* name;
    std::optional<CoreButtonStyle> style;
    V variant;
    double top;
  };
  for (const Case& c : std::vector<Case>{
           {"outline's own border", {}, V::outline, 1},
           {"a style border of 3", CoreButtonStyle{.borderWidth = 3}, V::outline, 0},
           {"no border colour, nothing taken", CoreButtonStyle{.borderWidth = 1}, V::primary, 2},
           {"a style border colour", CoreButtonStyle{.borderColor = CoreColor(CoreColorToken::error), .borderWidth = 1},
            V::primary, 1},
       }) {
    SCOPED_TRACE(c.name);
    const ResolvedButton b = resolve({.style = c.style, .size = Z::xs, .variant = c.variant});
    EXPECT_EQ(b.padding.top, c.top);
    EXPECT_EQ(b.padding.bottom, c.top);
    EXPECT_EQ(b.padding.left, 8);
  }
}

TEST(ResolveButton, BorderWidthsSnapToTheGeometry) {
  CoreSurfaceGeometryConstraint geometry = CoreSurfaceGeometryConstraint{}.atDevicePixelRatio(1);
  const ThemeData lowDensity = lightTheme().copyWith({.geometry = geometry});
  geometry.minStrokeWidth = 2;
  const ThemeData thick = lightTheme().copyWith({.geometry = geometry});
  struct Case {
    double requested;
    ThemeData theme;
    double width;
  };
  for (const Case& c : std::vector<Case>{{0.5, lightTheme(), 0.5},
                                         {0.5, lowDensity, 1},
                                         {1.5, lowDensity, 1},
                                         {1.25, lowDensity, 1.25},
                                         {1, thick, 2},
                                         {0, thick, 0}}) {
    SCOPED_TRACE(c.requested);
    const ResolvedButton b = resolve({.style = CoreButtonStyle{.borderWidth = c.requested}, .variant = V::outline,
                                      .theme = c.theme});
    const auto& border = b.decoration({}).border;
    EXPECT_EQ(border ? border->top.width : 0.0, c.width);
  }
}

TEST(ResolveButton, MenuAndMenubarShowTheirSelectedLook) {
  const ThemeData theme = lightTheme();
  const ResolvedButton menu = resolve({.variant = V::menu});
  EXPECT_EQ(*menu.decoration({W::selected, W::hovered}).color, tokenColor(theme, CoreColorToken::primary));
  EXPECT_EQ(menu.textStyle({W::selected}).color, tokenColor(theme, CoreColorToken::onPrimary));
  EXPECT_EQ(menu.iconTheme({W::selected}).color, tokenColor(theme, CoreColorToken::onPrimary));
  EXPECT_EQ(*menu.decoration({W::focused}).color, tokenColor(theme, CoreColorToken::surfaceContainerHighest))
      << "menus fill on keyboard focus";

  const ResolvedButton bar = resolve({.variant = V::menubar});
  EXPECT_EQ(*bar.decoration({W::selected}).color, tokenColor(theme, CoreColorToken::surfaceContainerHigh));
  EXPECT_EQ(bar.textStyle({W::selected}).color, tokenColor(theme, CoreColorToken::onSurface));

  const ResolvedButton primary = resolve({.variant = V::primary});
  EXPECT_EQ(primary.decoration({W::selected}), primary.decoration({})) << "other variants ignore selection";
}

TEST(ResolveButton, StyleColoursOverrideTheVariantByState) {
  const ThemeData theme = lightTheme();
  const Color error = tokenColor(theme, CoreColorToken::error);
  const Color tertiary = tokenColor(theme, CoreColorToken::tertiary);
  {
    const ResolvedButton b = resolve({.style = CoreButtonStyle{.foregroundColor = CoreColor(CoreColorToken::error)}});
    EXPECT_EQ(b.textStyle({W::disabled}).color, error);
    EXPECT_EQ(b.iconTheme({W::disabled}).color, tokenColor(theme, CoreColorToken::disabledContent))
        << "icons take the disabled colour whatever the style says";
  }
  {
    const ResolvedButton b = resolve({.style = CoreButtonStyle{.backgroundColor = CoreColor(CoreColorToken::tertiary)}});
    for (const WidgetStateSet& s : std::vector<WidgetStateSet>{{}, {W::hovered}, {W::pressed}, {W::disabled}}) {
      EXPECT_EQ(*b.decoration(s).color, tertiary);
    }
  }
  {
    const ResolvedButton b = resolve(
        {.style = CoreButtonStyle{.hoverBackgroundColor = CoreColor(CoreColorToken::tertiary)}, .variant = V::menu});
    EXPECT_EQ(*b.decoration({W::hovered}).color, tertiary);
    EXPECT_EQ(*b.decoration({W::pressed}).color, tertiary);
    EXPECT_EQ(*b.decoration({W::focused}).color, tertiary);
    EXPECT_EQ(b.decoration({}).color->alpha(), 0);
  }
}

TEST(ResolveButton, CastOffsetSinksThePressAndDropsTheShrink) {
  CoreSurfaceGeometryConstraint geometry;
  geometry.cast = {CoreShadowLayer{.blurRadius = 0, .offsetY = 4, .opacity = 1}};
  geometry.castOffset = CoreOffset{2, 3};
  const ThemeData theme = lightTheme().copyWith({.geometry = geometry});
  const ResolvedButton b = resolve({.theme = theme});
  ASSERT_TRUE(b.castShadows);
  EXPECT_EQ(b.shadowOffset, engine::Offset(2, 3));
  EXPECT_EQ(b.pressedScale, 1.0);

  const ResolvedButton ghost = resolve({.variant = V::ghost, .theme = theme});
  EXPECT_FALSE(ghost.castShadows) << "a clear button casts nothing";
  EXPECT_EQ(ghost.shadowOffset, engine::Offset());
  EXPECT_EQ(ghost.pressedScale, 0.95);
}

TEST(ResolveButton, FilledButtonsTakeTheSurfaceMaterial) {
  const ThemeData glass =
      lightTheme().copyWith({.surfaceOpacity = std::optional<double>(0.5), .surfaceBlur = std::optional<double>(12)});
  const ResolvedButton primary = resolve({.theme = glass});
  EXPECT_EQ(primary.blur, 12);
  EXPECT_EQ(primary.saturation, 1);
  EXPECT_EQ(*primary.decoration({}).color, tokenColor(glass, CoreColorToken::primary).withOpacity(0.5));

  const ResolvedButton ghost = resolve({.variant = V::ghost, .theme = glass});
  EXPECT_FALSE(ghost.blur) << "a clear body has no material";
  EXPECT_FALSE(ghost.saturation);
  EXPECT_EQ(*ghost.decoration({W::pressed}).color, tokenColor(glass, CoreColorToken::onSurface).withOpacity(0.12));
}

TEST(ResolveButton, ReducedMotionShortensStateAndPressTransitions) {
  const ResolvedButton normal = resolve({});
  EXPECT_EQ(normal.duration, platform::Duration(150ms));
  EXPECT_EQ(normal.pressDuration, platform::Duration(50ms));
  const ResolvedButton reduced = resolve({.reducedMotion = true});
  EXPECT_EQ(reduced.duration, platform::Duration::zero());
  EXPECT_EQ(reduced.pressDuration, platform::Duration::zero());
}

// --- the view ---

const engine::Key kButton = engine::ValueKey("button");

struct Harness {
  engine::WidgetTester t{{320, 200}};
  int presses = 0;

  void show(Button::Props props, const ThemeData& theme = lightTheme(),
            std::optional<WidgetStatesData> states = std::nullopt) {
    props.key = kButton;
    if (!props.child) props.child = engine::Text("Label");
    engine::WidgetRef button = Button(std::move(props));
    if (states) button = DataScope<WidgetStatesData>({.value = *states, .child = button});
    t.pumpWidget(Theme({.data = theme, .child = engine::Center({.child = button})}));
  }
  std::function<void()> counter() {
    return [this] { ++presses; };
  }
  const engine::BoxDecoration& decoration() {
    return *t.widget<engine::AnimatedContainer>(engine::find::byType<engine::AnimatedContainer>()).props.decoration;
  }
  engine::TextStyle textStyle() {
    // The innermost default style is the button's own.
    const auto all = t.findAll(engine::find::byType<engine::DefaultTextStyle>());
    return dynamic_cast<const engine::DefaultTextStyle&>(all.back()->widget()).props.style;
  }
};

TEST(Button, WithoutHandlerOrFlagItIsDisabledAndIgnoresThePointer) {
  const ThemeData theme = lightTheme();
  Harness h;
  h.show({.variant = V::primary});
  const auto rest = h.decoration();
  EXPECT_EQ(*rest.color, tokenColor(theme, CoreColorToken::disabledContainer));
  EXPECT_EQ(h.textStyle().color, tokenColor(theme, CoreColorToken::disabledContent));
  h.t.hover(h.t.getCenter(engine::find::byKey(kButton)));
  h.t.pumpAndSettle();
  EXPECT_EQ(h.decoration(), rest);

  h.show({.onPressed = h.counter(), .enabled = false});
  h.t.tap(engine::find::byKey(kButton));
  h.t.pumpAndSettle();
  EXPECT_EQ(h.presses, 0);
  h.show({.onPressed = h.counter()});
  h.t.tap(engine::find::byKey(kButton));
  h.t.pumpAndSettle();
  EXPECT_EQ(h.presses, 1);
}

TEST(Button, HoverAndPressChangeTheFillAndTellTheOwner) {
  const ThemeData theme = lightTheme();
  Harness h;
  std::vector<bool> hovers;
  h.show({.onPressed = h.counter(), .variant = V::ghost, .onHover = [&](bool v) { hovers.push_back(v); }});
  const Color onSurface = tokenColor(theme, CoreColorToken::onSurface);
  h.t.hover(h.t.getCenter(engine::find::byKey(kButton)));
  h.t.pumpAndSettle();
  EXPECT_EQ(*h.decoration().color, onSurface.withOpacity(0.03));
  EXPECT_EQ(hovers, (std::vector<bool>{true}));
  auto gesture = h.t.startGesture(h.t.getCenter(engine::find::byKey(kButton)));
  h.t.pump();
  EXPECT_EQ(*h.decoration().color, onSurface.withOpacity(0.12));
  gesture.up();
  h.t.pumpAndSettle();
  EXPECT_EQ(*h.decoration().color, onSurface.withOpacity(0.03));
  EXPECT_EQ(h.presses, 1);
}

TEST(Button, SelectedScopeSelectsMenus) {
  const ThemeData theme = lightTheme();
  Harness h;
  h.show({.onPressed = h.counter(), .variant = V::menu}, theme, WidgetStatesData{{W::selected}});
  EXPECT_EQ(*h.decoration().color, tokenColor(theme, CoreColorToken::primary));
  EXPECT_EQ(h.textStyle().color, tokenColor(theme, CoreColorToken::onPrimary));
}

TEST(Button, CastOffsetHidesTheCastWhileHovered) {
  CoreSurfaceGeometryConstraint geometry;
  geometry.cast = {CoreShadowLayer{.blurRadius = 0, .offsetY = 4, .opacity = 1}};
  geometry.castOffset = CoreOffset{0, 4};
  const ThemeData theme = lightTheme().copyWith({.geometry = geometry});
  Harness h;
  h.show({.onPressed = h.counter()}, theme);
  const auto cast = [&] { return h.t.widget<InjectedCast>(engine::find::byType<InjectedCast>()).props.visible; };
  EXPECT_TRUE(cast());
  h.t.hover(h.t.getCenter(engine::find::byKey(kButton)));
  h.t.pumpAndSettle();
  EXPECT_FALSE(cast());
}

}  // namespace button_test
}  // namespace tarvik::kit
