#include "app/design/components/theme/theme.hpp"
#include "app/design/components/theme/animated_theme.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/overlays/inherited_theme.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace tarvik::kit {
namespace theme_test {

using namespace std::chrono_literals;
using engine::BuildContext;
using engine::WidgetRef;
using engine::WidgetTester;

ThemeData light() { return ThemeData::fromCore(CoreThemePresets::light()); }
ThemeData dark() { return ThemeData::fromCore(CoreThemePresets::dark()); }

std::uint32_t surfaceOf(const ThemeData& t) { return t.colorScheme().resolve(t.colorScheme().surface()).value(); }

/// Records the theme a subtree sees on each build.
struct Seen {
  std::vector<ThemeData> themes;
  WidgetRef probe() {
    return engine::Builder({.builder = [this](BuildContext& context) -> WidgetRef {
      themes.push_back(Theme::of(context));
      return engine::SizedBox({});
    }});
  }
};

TEST(Theme, OfFindsTheNearestScopeAndFailsWithoutOne) {
  WidgetTester tester;
  std::optional<bool> maybeFound;
  bool ofFailed = false;
  tester.pumpWidget(engine::Builder({.builder = [&](BuildContext& context) -> WidgetRef {
    maybeFound = Theme::maybeOf(context) != nullptr;
    try {
      Theme::of(context);
    } catch (const platform::StateError&) {
      ofFailed = true;
    }
    return engine::SizedBox({});
  }}));
  EXPECT_EQ(maybeFound, false);
  EXPECT_TRUE(ofFailed);

  Seen seen;
  tester.pumpWidget(Theme({.data = light(), .child = Theme({.data = dark(), .child = seen.probe()})}));
  ASSERT_FALSE(seen.themes.empty());
  EXPECT_EQ(seen.themes.back(), dark());
}

TEST(Theme, DependantsRebuildOnlyWhenTheDataChanges) {
  WidgetTester tester;
  Seen seen;
  const WidgetRef probe = seen.probe();
  tester.pumpWidget(Theme({.data = light(), .child = probe}));
  tester.pumpWidget(Theme({.data = light(), .child = probe}));
  EXPECT_EQ(seen.themes.size(), 1u);
  tester.pumpWidget(Theme({.data = light().copyWith({.scaling = 2.0}), .child = probe}));
  ASSERT_EQ(seen.themes.size(), 2u);
  EXPECT_EQ(seen.themes.back().scaling(), 2.0);
}

TEST(Theme, CaptureReprovidesTheSameDataElsewhereAndNothingWhereItIsAlreadySeen) {
  WidgetTester tester;
  BuildContext* inside = nullptr;
  BuildContext* outside = nullptr;
  const ThemeData data = dark();
  tester.pumpWidget(engine::Column({.children = {
                                        Theme({.data = data, .child = engine::Builder({.builder = [&](BuildContext& c) {
                                                                         inside = &c;
                                                                         return WidgetRef(engine::SizedBox({}));
                                                                       }})}),
                                        engine::Builder({.builder = [&](BuildContext& c) {
                                          outside = &c;
                                          return WidgetRef(engine::SizedBox({}));
                                        }}),
                                    }}));
  ASSERT_TRUE(inside && outside);
  const auto& theme = tester.widget<Theme>(engine::find::byType<Theme>());
  const WidgetRef child = engine::SizedBox({});
  EXPECT_EQ(theme.wrap(*inside, child), child);
  const WidgetRef moved = theme.wrap(*outside, child);
  ASSERT_NE(moved.as<Theme>(), nullptr);
  EXPECT_EQ(moved.as<Theme>()->props.data, data);
  EXPECT_EQ(moved.as<Theme>()->props.child, child);
  EXPECT_EQ(engine::CapturedThemes::capture(*inside).size(), 1u);
}

TEST(AnimatedTheme, BlendsColoursOverItsDurationAndSwitchesTheRestHalfWay) {
  WidgetTester tester;
  Seen seen;
  const WidgetRef probe = seen.probe();
  const ThemeData from = light();
  const ThemeData to = dark().copyWith({.typography = from.typography().scale(1.5)});
  auto pump = [&](const ThemeData& data) {
    tester.pumpWidget(KuvoAnimatedTheme({.child = probe, .data = data, .duration = 150ms}));
  };
  pump(from);
  EXPECT_EQ(seen.themes.back(), from);

  pump(to);
  tester.pump(60ms);  // t = 0.4
  const ThemeData early = seen.themes.back();
  EXPECT_NE(surfaceOf(early), surfaceOf(from));
  EXPECT_NE(surfaceOf(early), surfaceOf(to));
  EXPECT_EQ(early.typography(), from.typography());

  tester.pump(30ms);  // t = 0.6
  EXPECT_EQ(seen.themes.back().typography(), to.typography());

  tester.pump(60ms);
  EXPECT_EQ(seen.themes.back(), to);
  tester.pumpAndSettle();

  // A change in the middle of a run starts from the theme shown at that moment.
  pump(from);
  tester.pump(75ms);
  const std::uint32_t middle = surfaceOf(seen.themes.back());
  pump(to);
  tester.pump(0ms);
  EXPECT_EQ(surfaceOf(seen.themes.back()), middle);
  tester.pumpAndSettle();
  EXPECT_EQ(seen.themes.back(), to);
}

TEST(AnimatedTheme, ReducedMotionSwitchesAtOnce) {
  engine::ReducedMotion::Scope reduced(true);
  WidgetTester tester;
  Seen seen;
  const WidgetRef probe = seen.probe();
  tester.pumpWidget(AnimatedTheme({.data = light(), .duration = 150ms, .child = probe}));
  tester.pumpWidget(AnimatedTheme({.data = dark(), .duration = 150ms, .child = probe}));
  tester.pump(0ms);
  EXPECT_EQ(seen.themes.back(), dark());
}

TEST(ThemeDataTween, WithoutAnEndStaysAtItsBegin) {
  EXPECT_EQ(ThemeDataTween(light()).transform(0.7), light());
  EXPECT_EQ(ThemeDataTween(light(), dark()).transform(1.0), dark());
}

}  // namespace theme_test
}  // namespace tarvik::kit
