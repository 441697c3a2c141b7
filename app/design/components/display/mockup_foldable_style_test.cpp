#include "app/design/components/display/mockup_foldable_style.hpp"

#include "app/design/components/display/resolved_mockup_device.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/core/component/contracts/mockup/mockup_profiles.hpp"
#include "app/design/core/motion/core_cubic_bezier.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

namespace tarvik::kit {
namespace mockup_foldable_style_test {

using namespace std::chrono_literals;

ThemeData theme(double scaling = 1) {
  return ThemeData::fromCore(CoreThemePresets::light()).copyWith({.scaling = scaling});
}

/// Runs `fn` inside a themed build.
void inContext(const std::function<void(engine::BuildContext&)>& fn, double scaling = 1, bool reduced = false) {
  engine::WidgetTester t;
  t.pumpWidget(engine::MediaQuery({.data = {.disableAnimations = reduced},
                                   .child = Theme({.data = theme(scaling),
                                                   .child = engine::Builder({.builder = [&](engine::BuildContext& c) {
                                                     fn(c);
                                                     return engine::SizedBox({});
                                                   }})})}));
}

MockupProfileSelection selection(const MockupProfileRef& profile) { return {profile, profile->defaultCondition}; }

TEST(ResolveMockupFoldable, UnmeasuredFoldableIsATabletBodyWithAHalfWidePhoneCover) {
  for (const double s : {1.0, 1.25}) {
    SCOPED_TRACE(s);
    inContext(
        [&](engine::BuildContext& c) {
          const auto f = resolveMockupFoldable(c, 480);
          const auto layout = CoreMockupFoldableLayout::compute(480);
          const auto tablet = resolveMockupDevice(c, CoreMockupDevice::tablet, CoreMockupOrientation::landscape, 480,
                                                  {.mockupDeviceStyle = layout.innerStyle});
          EXPECT_DOUBLE_EQ(f.innerWidth, 480 * s);
          EXPECT_DOUBLE_EQ(f.innerHeight, tablet.bodyHeight);
          EXPECT_NEAR(f.innerHeight, (layout.innerScreen.height + 2 * layout.innerScreen.top) * s, 1e-9);
          EXPECT_NEAR(f.innerScreenRect.left, layout.innerScreen.left * s, 1e-9);
          EXPECT_NEAR(f.innerScreenRect.width(), layout.innerScreen.width * s, 1e-9);
          EXPECT_DOUBLE_EQ(f.coverWidth, 240 * s);
          EXPECT_DOUBLE_EQ(f.coverDesignWidth, 240);
          EXPECT_DOUBLE_EQ(f.hingeOffset, 240 * s);
          EXPECT_DOUBLE_EQ(f.slabThickness, 12 * s);
          EXPECT_EQ(f.quarterTurns, 0);
          EXPECT_FALSE(f.profileCoverRect);
          // The drop shadows fall downwards and the side buttons stick out of the body.
          EXPECT_GT(f.stageInsets.bottom, f.stageInsets.top);
          EXPECT_GT(f.stageInsets.top, 0);
          EXPECT_EQ(f.stageInsets.left, std::ceil(f.stageInsets.left));
          EXPECT_EQ(f.foldDuration, platform::Duration(500ms));
          EXPECT_NEAR(f.foldCurve->transform(0.5), 0.5, 1e-9);
          EXPECT_NEAR(f.foldCurve->transform(0.25), (CoreCubicBezier{0.42, 0, 0.58, 1}.transform(0.25)), 1e-3);
        },
        s);
  }
}

TEST(ResolveMockupFoldable, StageInsetsCoverTheBodyShadows) {
  inContext([](engine::BuildContext& c) {
    // The wider body shadow falls 14 px down: the margin below is 28 px deeper than the
    // one above, the sides are even, and the 1.5 px side buttons stay inside it.
    const engine::EdgeInsets insets = resolveMockupFoldable(c, 480).stageInsets;
    EXPECT_GT(insets.top, 1.5);
    EXPECT_EQ(insets.left, insets.right);
    EXPECT_EQ(insets.bottom - insets.top, 28);
    EXPECT_EQ(insets.top, std::ceil(insets.top));
  });
}

TEST(ResolveMockupFoldable, DurationFollowsStyleProfileAndReducedMotion) {
  struct Case {
    const char* name;
    std::optional<MockupProfileSelection> profile;
    double travel;
    std::optional<CoreMockupFoldableStyle> style;
    bool reduced;
    platform::Duration want;
  };
  const auto camera = selection(MockupProfiles::iphoneDuo());
  const auto book = selection(MockupProfiles::galaxyZFold7());
  for (const Case& c : std::vector<Case>{
           {"camera, no travel", camera, 0, {}, false, 260ms},
           {"camera, full travel", camera, 180, {}, false, 980ms},
           {"camera, negative travel", camera, -180, {}, false, 980ms},
           {"book profile ignores travel", book, 10, {}, false, 500ms},
           {"no profile", std::nullopt, 90, {}, false, 500ms},
           {"style zero wins", camera, 180, CoreMockupFoldableStyle{.foldDuration = 0ms}, false, 0ms},
           {"reduced motion cuts 500 ms", std::nullopt, 180, {}, true, 0ms},
           {"reduced motion keeps 980 ms", camera, 180, {}, true, 980ms},
       }) {
    SCOPED_TRACE(c.name);
    inContext(
        [&](engine::BuildContext& ctx) {
          const auto f = resolveMockupFoldable(
              ctx, 480, {.angleTravel = c.travel, .mockupFoldableStyle = c.style, .profile = c.profile});
          EXPECT_EQ(f.foldDuration, c.want);
        },
        1, c.reduced);
  }
}

TEST(ResolveMockupFoldable, DisplayCameraProfileUsesItsOwnCurve) {
  inContext([](engine::BuildContext& c) {
    const auto f = resolveMockupFoldable(c, 480, {.profile = selection(MockupProfiles::iphoneDuo())});
    EXPECT_NEAR(f.foldCurve->transform(0.3), (CoreCubicBezier{0.32, 0, 0.28, 1}.transform(0.3)), 1e-3);
  });
}

TEST(ResolveMockupFoldable, HorizontalHingeHalvesTheCover) {
  inContext([](engine::BuildContext& c) {
    const auto profile = selection(MockupProfiles::galaxyZFlip7());
    const auto f = resolveMockupFoldable(c, 400, {.profile = profile});
    ASSERT_EQ(f.quarterTurns % 2, 1);
    EXPECT_DOUBLE_EQ(f.coverHeight(), f.innerHeight / 2);
    EXPECT_DOUBLE_EQ(f.poseCoverWidth(), f.coverHeight());
    EXPECT_DOUBLE_EQ(f.coverWidth, f.innerWidth);
    EXPECT_DOUBLE_EQ(f.hingeOffset, f.innerHeight / 2);
    EXPECT_EQ(f.stageInsets, engine::EdgeInsets{});
    ASSERT_TRUE(f.profileCoverRect);
    EXPECT_EQ(f.poseCoverBody().width, f.profileCoverRect->width());
    // The body of a measured device grows past the display's corners by its bezel.
    const auto open = profile.resolve(180.0);
    EXPECT_GT(f.innerRadius.topLeft.x, f.innerScreenRadius.topLeft.x);
    EXPECT_NEAR(f.innerHeight, open.bodyHeight() * f.innerWidth / open.bodyWidth(), 1e-9);
  });
}

TEST(ResolveMockupFoldableIsland, InnerHasNoCameraAndItsClockSitsThirtyUnitsDown) {
  for (const double s : {1.0, 2.0}) {
    SCOPED_TRACE(s);
    inContext(
        [&](engine::BuildContext& c) {
          const double k = CoreMockupFoldableLayout::kIslandScale;
          const auto inner = resolveMockupFoldableIsland(c, std::nullopt, CoreMockupFoldScreen::inner, 480);
          ASSERT_TRUE(inner);
          EXPECT_FALSE(inner->cameraRect);
          EXPECT_NEAR(inner->clockRect.top, 30 * k * s, 1e-9);
          EXPECT_NEAR(inner->insets.right, 96 * k * s, 1e-9);
          EXPECT_EQ(inner->clockText, "9:41");
          EXPECT_FALSE(inner->indicatorPath.getBounds().isEmpty());

          const auto cover = resolveMockupFoldableIsland(c, std::nullopt, CoreMockupFoldScreen::cover, 480);
          ASSERT_TRUE(cover && cover->cameraRect);
          EXPECT_NEAR(cover->cameraRect->top, 30 * k * s, 1e-9);
          EXPECT_NEAR(cover->clockRect.top, (30 + 36 + 16) * k * s, 1e-9);
          EXPECT_NEAR(cover->indicatorRect.top, cover->clockRect.bottom + 6 * k * s, 1e-9);
        },
        s);
  }
}

TEST(ResolveMockupFoldableIsland, NoIslandWithoutAScreen) {
  inContext([](engine::BuildContext& c) {
    EXPECT_FALSE(resolveMockupFoldableIsland(c, std::nullopt, CoreMockupFoldScreen::inner, 0));
  });
}

}  // namespace mockup_foldable_style_test
}  // namespace tarvik::kit
