#include "app/design/components/components/infra/inset_shadow.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::inset_shadow_test {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

engine::WidgetRef scene(std::vector<engine::BoxShadow> shadows) {
  return engine::ColoredBox(
      {.color = engine::Color(kWhite),
       .child = engine::Center({.child = InsetShadow({.shadows = std::move(shadows),
                                                      .borderRadius = engine::BorderRadius::circular(6),
                                                      .child = engine::SizedBox({.width = 60, .height = 60})})})});
}

int darkness(std::uint32_t argb) { return 255 - int(argb & 0xff); }

TEST(InsetShadow, WithoutShadowsItAddsNoPainter) {
  engine::WidgetTester t({120, 120});
  t.pumpWidget(scene({}));
  EXPECT_FALSE(t.exists(engine::find::byType<engine::CustomPaint>()));
}

TEST(InsetShadow, AnOffsetShadowShowsAlongTheTopInsideAndSpreadWidensIt) {
  engine::WidgetTester t({120, 120});
  const engine::BoxShadow top{.color = engine::Color(0xFF000000), .offset = {0, 2}, .blurRadius = 4};
  t.pumpWidget(scene({top}));
  engine::Image frame = t.capture();
  // The body spans 30 … 90.
  EXPECT_GT(darkness(frame.pixel(60, 30)), darkness(frame.pixel(60, 34)));
  EXPECT_GT(darkness(frame.pixel(60, 31)), 100);
  EXPECT_EQ(frame.pixel(60, 60), kWhite);
  EXPECT_LT(darkness(frame.pixel(60, 89)), darkness(frame.pixel(60, 31))) << "the bottom edge is lit";
  EXPECT_EQ(frame.pixel(60, 29), kWhite) << "nothing outside the box";

  engine::BoxShadow spread = top;
  spread.spreadRadius = 3;
  t.pumpWidget(scene({spread}));
  frame = t.capture();
  EXPECT_GT(darkness(frame.pixel(60, 34)), 100) << "a spread of 3 widens the band by 3";
  EXPECT_GT(darkness(frame.pixel(32, 60)), 100) << "on every side";
  EXPECT_EQ(frame.pixel(60, 60), kWhite);
}

}  // namespace tarvik::kit::inset_shadow_test
