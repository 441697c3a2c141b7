#include "app/design/components/components/infra/popup.hpp"

#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::popup_test {

using namespace std::chrono_literals;
using engine::WidgetRef;

const CoreSurfaceToken kGlass{.type = SurfaceType::glass, .opacity = {0.72, 0.6}, .blurRadius = 24, .saturation = 1.4};
const CoreSurfaceToken kSolid{.type = SurfaceType::flat};

ThemeData theme(std::optional<CoreSurfaceToken> functional, double scaling = 1) {
  return ThemeData::fromCore(CoreThemePresets::light())
      .copyWith({.scaling = scaling, .functionalSurface = std::optional<std::optional<CoreSurfaceToken>>(functional)});
}

WidgetRef themed(const ThemeData& data, WidgetRef child) {
  return Theme({.data = data,
                .child = engine::Directionality(
                    {.textDirection = engine::TextDirection::ltr,
                     .child = engine::Align({.alignment = {-1, -1}, .child = std::move(child)})})});
}

ResolvedPopup resolveIn(const ThemeData& data, std::optional<CorePopupStyle> style = std::nullopt) {
  engine::WidgetTester t({400, 300});
  std::optional<ResolvedPopup> out;
  t.pumpWidget(themed(data, engine::Builder({.builder = [&](engine::BuildContext& c) -> WidgetRef {
                        out = resolvePopup(c, style);
                        return engine::SizedBox({});
                      }})));
  return *out;
}

TEST(ResolvePopup, GlassAndSolidTokensAndAnInvisibleFill) {
  const ResolvedPopup glass = resolveIn(theme(kGlass));
  EXPECT_TRUE(glass.isGlass);
  EXPECT_EQ(glass.blur, 24);
  EXPECT_EQ(glass.saturation, 1.4);
  EXPECT_EQ(glass.color.alpha(), std::lround(255 * 0.72)) << "the token's light opacity scales the fill";

  const ResolvedPopup solid = resolveIn(theme(kSolid));
  EXPECT_FALSE(solid.isGlass);
  EXPECT_EQ(solid.blur, std::nullopt);
  EXPECT_EQ(solid.color.alpha(), 255);
  ASSERT_EQ(solid.shadows.size(), 1u);

  const ResolvedPopup clear = resolveIn(theme(kGlass), CorePopupStyle{.backgroundColor = CoreColor(0x00FFFFFFu)});
  EXPECT_TRUE(clear.isGlass);
  EXPECT_EQ(clear.blur, std::nullopt);
  EXPECT_EQ(clear.saturation, std::nullopt);
  EXPECT_EQ(clear.sheen, std::nullopt);
  EXPECT_EQ(clear.refraction, std::nullopt);
}

TEST(ResolvePopup, ScalingWidthsBordersAndDurations) {
  engine::ReducedMotion::Scope motion(false);
  const ResolvedPopup plain = resolveIn(theme(std::nullopt));
  EXPECT_EQ(plain.padding, engine::EdgeInsets::all(16));
  EXPECT_EQ(plain.minWidth, 128);
  EXPECT_EQ(plain.borderWidth, 1);
  EXPECT_EQ(plain.showDuration, platform::Duration(150ms));
  EXPECT_EQ(plain.dismissDuration, platform::Duration(100ms));

  const ResolvedPopup scaled = resolveIn(theme(std::nullopt, 1.25), CorePopupStyle{.maxWidth = 200});
  EXPECT_EQ(scaled.padding, engine::EdgeInsets::all(20));
  EXPECT_EQ(scaled.minWidth, 160);
  EXPECT_EQ(scaled.maxWidth, 250);
  EXPECT_EQ(scaled.borderRadius, engine::BorderRadius::circular(12)) << "the popup's radius is not scaled";

  const ThemeData base = theme(std::nullopt);
  EXPECT_EQ(resolveIn(base, CorePopupStyle{.borderWidth = 0}).borderWidth, 0);
  EXPECT_EQ(resolveIn(base, CorePopupStyle{.borderWidth = 0.5}).borderWidth, base.geometry().hairline);

  engine::ReducedMotion::Scope reduced(true);
  const ResolvedPopup still = resolveIn(base);
  EXPECT_EQ(still.showDuration, platform::Duration::zero());
  EXPECT_EQ(still.dismissDuration, platform::Duration::zero());
}

TEST(Popup, GlassCastsItsShadowOutsideWhileSolidDecorationCarriesIt) {
  for (const auto& token : {kGlass, kSolid}) {
    engine::WidgetTester t({400, 300});
    t.pumpWidget(themed(theme(token), Popup({.children = {engine::SizedBox({.width = 40, .height = 20})}})));
    const bool isGlass = token.type == SurfaceType::glass;
    EXPECT_EQ(t.exists(engine::find::byType<InjectedCast>()), isGlass);
    EXPECT_EQ(t.exists(engine::find::byType<SurfaceBlur>()), isGlass);
    bool decorationShadows = false;
    for (auto* e : t.findAll(engine::find::byType<engine::DecoratedBox>())) {
      if (!static_cast<const engine::DecoratedBox&>(e->widget()).props.decoration.boxShadow.empty()) decorationShadows = true;
    }
    EXPECT_EQ(decorationShadows, !isGlass);
  }
}

TEST(Popup, IsAsWideAsItsWidestChildWithinItsBounds) {
  struct Case {
    double child;
    std::optional<double> maxWidth;
    double scaling;
    double want;
  };
  for (const auto& c : {Case{40, std::nullopt, 1, 128}, Case{40, std::nullopt, 1.25, 160}, Case{300, std::nullopt, 1, 300 + 2 * 16},
                        Case{300, 200.0, 1, 200}}) {
    engine::WidgetTester t({600, 300});
    t.pumpWidget(themed(theme(std::nullopt, c.scaling),
                        Popup({.children = {engine::SizedBox({.width = c.child, .height = 20})},
                               .style = CorePopupStyle{.maxWidth = c.maxWidth}})));
    EXPECT_EQ(t.getSize(engine::find::byType<Popup>()).width, c.want) << c.child;
  }
}

TEST(Popup, ScrollsOnlyVerticallyUnderATrueScrollScope) {
  const auto popup = [](CoreAxis axis) {
    return Popup({.children = {engine::SizedBox({.width = 40, .height = 20})}, .direction = axis});
  };
  struct Case {
    std::optional<bool> scope;
    CoreAxis axis;
    bool scrolls;
  };
  for (const auto& c : {Case{std::nullopt, CoreAxis::vertical, false}, Case{false, CoreAxis::vertical, false},
                        Case{true, CoreAxis::vertical, true}, Case{true, CoreAxis::horizontal, false}}) {
    engine::WidgetTester t({400, 300});
    WidgetRef body = popup(c.axis);
    if (c.scope) body = PopupScrollScope({.scrollable = *c.scope, .child = body});
    t.pumpWidget(themed(theme(std::nullopt), body));
    EXPECT_EQ(t.exists(engine::find::byType<engine::SingleChildScrollView>()), c.scrolls);
  }
}

}  // namespace tarvik::kit::popup_test
