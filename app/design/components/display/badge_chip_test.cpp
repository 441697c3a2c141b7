#include "app/design/components/display/badge.hpp"
#include "app/design/components/display/chip.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/touch_target.hpp"
#include "app/design/components/display/display_test_support.hpp"
#include "app/design/components/layout/gap.hpp"

#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tarvik::kit {
namespace badge_chip_test {

using namespace display_test;
using engine::Color;
using T = CoreColorToken;

ResolvedBadge badge(CoreBadgeForm form, CoreBadgeTone tone = CoreBadgeTone::neutral,
                    std::optional<CoreBadgeStyle> style = std::nullopt, const ThemeData& theme = lightTheme()) {
  return resolveIn<ResolvedBadge>(theme, [&](engine::BuildContext& c) {
    return resolveBadge(c, style, form, CoreComponentSize::md, tone);
  });
}

/// `top` at opacity `a` over an opaque `bottom`, channel by channel.
Color over(Color top, Color bottom, double a) {
  const auto ch = [a](int t, int b) { return static_cast<int>(std::lround(t * a + b * (1 - a))); };
  return Color::fromARGB(255, ch(top.red(), bottom.red()), ch(top.green(), bottom.green()), ch(top.blue(), bottom.blue()));
}

TEST(Badge, FormsSizeTheBody) {
  engine::WidgetTester t;
  const auto sizeOf = [&](Badge::Props p) {
    t.pumpWidget(themed(Badge(std::move(p))));
    return t.getSize(engine::find::byType<Badge>());
  };
  const engine::Size seven = sizeOf({.form = CoreBadgeForm::count, .label = engine::Text("7")});
  EXPECT_GE(seven.width, 24);
  EXPECT_EQ(seven.height, 24) << "a single digit is at least a circle";
  EXPECT_GT(sizeOf({.form = CoreBadgeForm::count, .label = engine::Text("128")}).width, seven.width);
  // Measured without layout too, as a lazy list asks.
  auto& body = dynamic_cast<engine::RenderBox&>(t.renderObject(engine::find::byType<Badge>()));
  EXPECT_EQ(body.getDryLayout(engine::BoxConstraints{0, 300, 0, 300}), body.size());
  EXPECT_EQ(body.getMaxIntrinsicWidth(engine::kInfinity), body.size().width);

  const engine::Size dot = sizeOf({.form = CoreBadgeForm::dot,
                                   .label = engine::Text("ignored"),
                                   .icon = engine::SizedBox({.width = 30, .height = 30}),
                                   .showDot = true});
  EXPECT_EQ(dot, engine::Size(8, 8));
  EXPECT_FALSE(t.exists(engine::find::text("ignored")));

  const ThemeData scaled = lightTheme().copyWith({.scaling = 1.5});
  t.pumpWidget(themed(Badge({.form = CoreBadgeForm::dot}), scaled));
  EXPECT_EQ(t.getSize(engine::find::byType<Badge>()), engine::Size(12, 12));

  const ResolvedBadge count = badge(CoreBadgeForm::count);
  EXPECT_EQ(count.borderRadius, engine::BorderRadius::circular(9999) * 1.0) << "fully rounded";
  const ResolvedBadge label = badge(CoreBadgeForm::label, CoreBadgeTone::primary);
  EXPECT_EQ(label.leadingDotSize, 6);
  EXPECT_EQ(label.dotColor, tokenColor(lightTheme(), T::onPrimaryContainer)) << "the dot takes the foreground";
  EXPECT_EQ(label.padding, engine::EdgeInsets::symmetric(8, 0));
  EXPECT_EQ(badge(CoreBadgeForm::dot).padding, engine::EdgeInsets{});
}

TEST(ResolveBadge, HoverAndPressWashTheFillWithTheContentColour) {
  const ThemeData theme = lightTheme();
  const Color fill = tokenColor(theme, T::surfaceContainerHigh);
  const Color content = tokenColor(theme, T::onSurfaceVariant);
  const ResolvedBadge neutral = badge(CoreBadgeForm::label);
  EXPECT_EQ(neutral.background, fill);
  EXPECT_EQ(neutral.hoverBackground, over(content, fill, 0.08));
  EXPECT_EQ(neutral.pressedBackground, over(content, fill, 0.16));

  // Over a clear fill the wash alone shows: alpha 0.08 × 255 and 0.16 × 255.
  const ResolvedBadge clear = badge(CoreBadgeForm::label, CoreBadgeTone::neutral,
                                    CoreBadgeStyle{.backgroundColor = CoreColor(std::uint32_t{0})});
  EXPECT_EQ(clear.hoverBackground, content.withAlpha(20));
  EXPECT_EQ(clear.pressedBackground, content.withAlpha(41));

  const ResolvedBadge dot = badge(CoreBadgeForm::dot, CoreBadgeTone::success);
  EXPECT_EQ(dot.background, tokenColor(theme, T::success));
  EXPECT_EQ(dot.hoverBackground, dot.background) << "a dot has no content to wash with";
  EXPECT_EQ(dot.pressedBackground, dot.background);
}

TEST(ResolveBadge, BorderWidthFollowsTheStrokeRuleAndMaterialNeedsAFill) {
  CoreSurfaceGeometryConstraint geometry;
  geometry.hairline = 0.75;
  const ThemeData theme = lightTheme().copyWith({.geometry = geometry});
  const auto border = [&](double w) {
    return badge(CoreBadgeForm::label, CoreBadgeTone::neutral,
                 CoreBadgeStyle{.borderColor = CoreColor(T::outline), .borderWidth = w}, theme);
  };
  EXPECT_EQ(border(0.5).borderWidth, 0.75);
  EXPECT_EQ(border(0).borderWidth, 0);
  EXPECT_TRUE(border(0).borderColor);
  EXPECT_FALSE(badge(CoreBadgeForm::label).borderColor) << "no border unless a style sets its colour";

  const ThemeData glass =
      lightTheme().copyWith({.surfaceOpacity = std::optional<double>(0.5), .surfaceBlur = std::optional<double>(12)});
  const ResolvedBadge filled = badge(CoreBadgeForm::label, CoreBadgeTone::neutral, std::nullopt, glass);
  EXPECT_EQ(filled.materialBlur, 12);
  EXPECT_EQ(filled.background, tokenColor(glass, T::surfaceContainerHigh).withOpacity(0.5));
  const ResolvedBadge clear = badge(CoreBadgeForm::label, CoreBadgeTone::neutral,
                                    CoreBadgeStyle{.backgroundColor = CoreColor(std::uint32_t{0})}, glass);
  EXPECT_FALSE(clear.materialBlur) << "a transparent badge takes no material";
}

TEST(Badge, OnlyAPressableBadgeIsInteractive) {
  engine::WidgetTester t;
  t.pumpWidget(themed(Badge({.label = engine::Text("Draft")})));
  EXPECT_FALSE(t.exists(engine::find::byType<Clickable>()));
  EXPECT_FALSE(t.exists(engine::find::byType<TouchTarget>()));

  int presses = 0;
  t.pumpWidget(themed(engine::Padding(
      {.padding = engine::EdgeInsets::all(20),
       .child = Badge({.size = CoreComponentSize::xs, .label = engine::Text("Draft"), .onPressed = [&] { ++presses; }})})));
  // An 18-high badge is hit 3 above its top edge, inside the 24-square target.
  const engine::Rect box = t.getRect(engine::find::byType<Badge>());
  EXPECT_EQ(box.height(), 18);
  t.tapAt({box.center().dx, box.top - 2});
  t.pumpAndSettle();
  EXPECT_EQ(presses, 1);
}

// --- chips ---

ResolvedChip chip(bool enabled, bool selected, CoreChipVariant variant, CoreChipColor color = CoreChipColor::primary,
                  CoreChipEmphasis emphasis = CoreChipEmphasis::low, std::optional<CoreChipStyle> style = std::nullopt,
                  const ThemeData& theme = lightTheme()) {
  return resolveIn<ResolvedChip>(theme, [&](engine::BuildContext& c) {
    return resolveChip(c, color, style, emphasis, enabled, selected, CoreChipShape::rounded, CoreChipSize::md, variant);
  });
}

TEST(ResolveChip, ColoursFollowStateVariantAndEmphasis) {
  using V = CoreChipVariant;
  using E = CoreChipEmphasis;
  const CoreColor clear{std::uint32_t{0}};
  struct Case {
    const char* name;
    bool enabled, selected;
    V variant;
    E emphasis;
    std::optional<CoreChipStyle> style;
    CoreColor fill, border;
    T content;
  };
  const std::vector<Case> cases{
      {"outlined at rest", true, false, V::outlined, E::low, {}, clear, CoreColor(T::outlineVariant), T::onSurfaceVariant},
      {"outlined, high emphasis", true, false, V::outlined, E::high, {}, clear, CoreColor(T::outlineVariant), T::onSurface},
      {"filled at rest", true, false, V::filled, E::low, {}, CoreColor(T::surfaceContainerHigh),
       CoreColor(T::surfaceContainerHigh), T::onSurfaceVariant},
      {"filled with its own resting colour", true, false, V::filled, E::low,
       CoreChipStyle{.restingColor = CoreColor(T::tertiary)}, CoreColor(T::tertiary), CoreColor(T::tertiary),
       T::onSurfaceVariant},
      {"selected, high emphasis", true, true, V::outlined, E::high, {}, CoreColor(T::primary), CoreColor(T::primary),
       T::onPrimary},
      {"selected, low emphasis", true, true, V::outlined, E::low, {}, CoreColor(T::primaryContainer),
       CoreColor(T::primaryContainer), T::onPrimaryContainer},
      {"disabled", false, false, V::filled, E::low, {}, CoreColor(T::surface), CoreColor(T::disabledOutline),
       T::disabledContent},
      {"disabled and selected", false, true, V::outlined, E::high, {}, CoreColor(T::disabledContainer), clear,
       T::disabledContent},
  };
  const ThemeData theme = lightTheme();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResolvedChip r = chip(c.enabled, c.selected, c.variant, CoreChipColor::primary, c.emphasis, c.style);
    EXPECT_EQ(r.restStyle.backgroundColor, c.fill);
    EXPECT_EQ(r.restStyle.borderColor, c.border);
    EXPECT_EQ(r.labelTextStyle.color, tokenColor(theme, c.content));
    EXPECT_EQ(r.clickableStyle.disabledOpacity, 1.0) << "a disabled chip keeps full opacity";
  }
}

TEST(ResolveChip, StatesWashAClearFillWithTheContentColour) {
  const ResolvedChip r = chip(true, false, CoreChipVariant::outlined);
  const Color content = tokenColor(lightTheme(), T::onSurfaceVariant);
  const std::vector<std::pair<const CoreOutlinedContainerStyle*, int>> cases{
      {&r.hoverStyle, 8}, {&r.focusStyle, 20}, {&r.pressedStyle, 31}};
  for (const auto& [style, alpha] : cases) {
    const CoreColor fill = *style->backgroundColor;
    EXPECT_EQ(fill.alpha(), alpha);
    EXPECT_EQ(Color(fill.value()).withAlpha(255), content.withAlpha(255));
  }
}

TEST(ResolveChip, CastMotionMovesThePressAndHidesOrShowsTheShadow) {
  CoreSurfaceGeometryConstraint geometry;
  geometry.cast = {CoreShadowLayer{.blurRadius = 0, .offsetY = 4, .opacity = 1}};
  geometry.castOffset = CoreOffset{2, 3};
  const ThemeData cast = lightTheme().copyWith({.geometry = geometry});
  const auto withMotion = [&](std::optional<CoreCastMotion> motion, const ThemeData& theme) {
    return chip(true, false, CoreChipVariant::outlined, CoreChipColor::neutral, CoreChipEmphasis::low,
                CoreChipStyle{.castMotion = motion}, theme);
  };

  const ResolvedChip normal = withMotion(std::nullopt, cast);
  EXPECT_FALSE(normal.shadows.empty());
  EXPECT_EQ(normal.clickableStyle.pressedOffset, (CoreOffset{2, 3}));
  EXPECT_EQ(normal.clickableStyle.pressedScale, 1.0);
  EXPECT_FALSE(normal.reverseCast);

  const ResolvedChip reverse = withMotion(CoreCastMotion::reverse, cast);
  EXPECT_EQ(reverse.clickableStyle.pressedOffset, (CoreOffset{-2, -3}));
  EXPECT_TRUE(reverse.reverseCast);

  const ResolvedChip none = withMotion(CoreCastMotion::noShadow, cast);
  EXPECT_TRUE(none.shadows.empty());
  EXPECT_EQ(none.clickableStyle.pressedOffset, (CoreOffset{0, 0}));
  EXPECT_FALSE(none.clickableStyle.pressedScale) << "the clickable's own press scale applies";

  const ResolvedChip flat = withMotion(std::nullopt, lightTheme());
  EXPECT_EQ(flat.clickableStyle.pressedOffset, (CoreOffset{0, 0})) << "a geometry without a cast offset";
}

TEST(Chip, HoverMovesTheChipByTheCastAndHidesItsShadow) {
  CoreSurfaceGeometryConstraint geometry;
  geometry.cast = {CoreShadowLayer{.blurRadius = 0, .offsetY = 4, .opacity = 1}};
  geometry.castOffset = CoreOffset{2, 3};
  const ThemeData cast = lightTheme().copyWith({.geometry = geometry});
  engine::WidgetTester t;
  t.pumpWidget(themed(engine::Padding({.padding = engine::EdgeInsets::all(20),
                                       .child = Chip({.label = "Filter", .onPressed = [] {}})}),
                      cast));
  const engine::Rect rest = t.getRect(engine::find::text("Filter"));
  t.hover(t.getCenter(engine::find::text("Filter")));
  t.pumpAndSettle();
  const engine::Rect hovered = t.getRect(engine::find::text("Filter"));
  EXPECT_NEAR(hovered.left - rest.left, 2, 0.01);
  EXPECT_NEAR(hovered.top - rest.top, 3, 0.01);
}

TEST(Chip, LabelLinesAndCaptionGaps) {
  engine::WidgetTester t({200, 200});
  const std::string longText = "a long label that cannot fit one line of this chip";
  t.pumpWidget(themed(engine::SizedBox({.width = 120, .child = Chip({.label = longText})})));
  const double oneLine = t.getSize(engine::find::text(longText)).height;
  t.pumpWidget(themed(engine::SizedBox({.width = 120, .child = Chip({.label = longText, .labelMaxLines = 2})})));
  EXPECT_NEAR(t.getSize(engine::find::text(longText)).height, 2 * oneLine, 1);

  t.pumpWidget(themed(Chip({.caption = "Level"})));
  EXPECT_FALSE(t.exists(engine::find::byType<Gap>())) << "no gap after a caption without a label";
  t.pumpWidget(themed(Chip({.label = "Info", .caption = "Level"})));
  EXPECT_EQ(t.findAll(engine::find::byType<Gap>()).size(), 1u);
}

}  // namespace badge_chip_test
}  // namespace tarvik::kit
