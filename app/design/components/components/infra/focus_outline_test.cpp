#include "app/design/components/components/infra/focus_outline.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::focus_outline_test {

using namespace std::chrono_literals;

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kRed = 0xFFFF0000;

/// A 40 × 40 control at (40, 40) on white with a black ring.
engine::WidgetRef scene(FocusOutline::Props outline, CoreFocusOutlineStyle style = {}) {
  style = CoreFocusOutlineStyle{.borderColor = CoreColor(kBlack)}.merge(style);
  outline.style = style;
  outline.child = engine::SizedBox({.width = 40, .height = 40});
  return Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                .child = engine::ColoredBox(
                    {.color = engine::Color(kWhite), .child = engine::Center({.child = FocusOutline(std::move(outline))})})});
}

/// The colours along the row through the control's middle, from x = 30 to 39.
std::vector<std::uint32_t> leftSide(engine::WidgetTester& t) {
  const engine::Image frame = t.capture();
  std::vector<std::uint32_t> out;
  for (int x = 30; x < 40; ++x) out.push_back(frame.pixel(x, 60));
  return out;
}

TEST(FocusOutline, RingAndInnerBandCoverTheirBands) {
  const auto W = kWhite, B = kBlack, R = kRed;
  struct Case {
    const char* name;
    CoreFocusOutlineStyle style;
    std::vector<std::uint32_t> row;  // x = 30 … 39
  };
  const Case cases[] = {
      {"default: ring 2 to 4 outside", {}, {W, W, W, W, W, W, B, B, W, W}},
      {"inner colour fills 0 to offset − width", {.offset = 6, .gapColor = CoreColor(kRed)}, {W, W, W, W, B, B, R, R, R, R}},
      {"inner colour with offset = width draws no band", {.offset = 2, .gapColor = CoreColor(kRed)},
       {W, W, W, W, W, W, W, W, B, B}},
      {"width 0 draws no ring", {.width = 0}, {W, W, W, W, W, W, W, W, W, W}},
  };
  for (const auto& c : cases) {
    engine::WidgetTester t({120, 120});
    t.pumpWidget(scene({.visible = true}, c.style));
    EXPECT_EQ(leftSide(t), c.row) << c.name;
  }
}

TEST(FocusOutline, CornersFollowTheStyleRadiusOrThePillForCircles) {
  engine::WidgetTester t({120, 120});
  t.pumpWidget(scene({.visible = true}));
  EXPECT_LT(t.capture().pixel(36, 36) & 0xff, 16u) << "no radius: a sharp corner, even for a rounded child";
  t.pumpWidget(scene({.visible = true, .shape = CoreFocusOutlineShape::circle}));
  EXPECT_EQ(t.capture().pixel(36, 36), kWhite) << "a circle's ring is a pill";
  EXPECT_LT(t.capture().pixel(36, 60) & 0xff, 16u);
  t.pumpWidget(scene({.visible = true}, {.borderRadius = CoreBorderRadius::circular(8)}));
  EXPECT_EQ(t.capture().pixel(36, 36), kWhite) << "a style radius rounds the ring";
}

TEST(FocusOutline, FadesWithVisibleAndStaysOutOfHitTesting) {
  engine::ReducedMotion::Scope desktop(false);
  engine::WidgetTester t({120, 120});
  t.pumpWidget(scene({.visible = false}));
  EXPECT_EQ(t.capture().pixel(37, 60), kWhite);
  EXPECT_EQ(t.getSize(engine::find::byType<FocusOutline>()), (engine::Size{40, 40})) << "rings never size the stack";
  t.pumpWidget(scene({.visible = true}));
  t.pump(75ms);
  const std::uint32_t half = t.capture().pixel(37, 60);
  EXPECT_NE(half, kWhite);
  EXPECT_NE(half, kBlack);
  t.pump(75ms);
  EXPECT_EQ(t.capture().pixel(37, 60), kBlack);
  for (auto* hit : t.hitTest({37, 60})) {
    const auto* box = dynamic_cast<engine::RenderDecoratedBox*>(hit);
    EXPECT_FALSE(box && box->decoration().border) << "the ring takes no pointer";
  }

  engine::ReducedMotion::Scope reduced(true);
  t.pumpWidget(scene({.visible = false}));
  t.pump();
  EXPECT_EQ(t.capture().pixel(37, 60), kWhite) << "under reduced motion the ring goes at once";
}

TEST(FocusOutline, ResolutionScalesAndRaisesStrokes) {
  CoreSurfaceGeometryConstraint g = CoreSurfaceGeometryConstraint{}.atDevicePixelRatio(1);
  g.maxRadius = 12;
  g.minStrokeWidth = 3;
  const ThemeData theme = ThemeData::fromCore(CoreThemePresets::light()).copyWith({.geometry = g, .scaling = 2});
  engine::WidgetTester t({100, 100});
  std::optional<ResolvedFocusOutline> r, hairline;
  t.pumpWidget(Theme({.data = theme, .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                                                                 r = resolveFocusOutline(context, std::nullopt);
                                                                 hairline = resolveFocusOutline(
                                                                     context, CoreFocusOutlineStyle{.width = 0.5, .opacity = 0.5});
                                                                 return engine::WidgetRef(engine::SizedBox({}));
                                                               }})}));
  EXPECT_EQ(r->offset, 8);
  EXPECT_EQ(r->width, 4);
  EXPECT_EQ(r->pillRadius, engine::BorderRadius::circular(24)) << "the pill is limited to the geometry's radius";
  EXPECT_EQ(r->borderRadius, std::nullopt);
  EXPECT_EQ(r->duration, platform::Duration(150ms));
  EXPECT_EQ(hairline->width, 3) << "hairline 1 at this ratio, times 2, raised to the minimum 3";
  EXPECT_NEAR(hairline->color.alpha(), r->color.alpha() / 2.0, 1);
}

TEST(FocusOutline, AClickableRingsOnlyWhileKeyboardFocusedAndEnabled) {
  engine::ReducedMotion::Scope reduced(true);
  engine::FocusNode node{"clickable"};
  engine::WidgetTester t({120, 120});
  const auto show = [&](bool enabled, bool outline = true) {
    t.pumpWidget(Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                        .child = engine::ColoredBox(
                            {.color = engine::Color(kWhite),
                             .child = engine::Center({.child = Clickable({.child = engine::SizedBox({.width = 40, .height = 40}),
                                                                          .onPressed = [] {},
                                                                          .enabled = enabled,
                                                                          .focusOutline = outline,
                                                                          .focusNode = &node})})})}));
    t.pump();
  };
  const auto ringShown = [&] { return t.capture().pixel(37, 60) != kWhite; };
  show(true);
  node.requestFocus();
  t.sendKeyEvent(engine::LogicalKeyboardKey::shiftLeft);  // the keyboard is in use
  t.pump();
  EXPECT_TRUE(ringShown());
  show(true, false);
  EXPECT_FALSE(ringShown()) << "a clickable that draws its own outline gets none";
  show(false);
  EXPECT_FALSE(ringShown());
}

}  // namespace tarvik::kit::focus_outline_test
