#include "app/design/components/util/motion.hpp"
#include "app/design/components/util/data_scope.hpp"
#include "app/design/components/util/quality.hpp"
#include "app/design/components/util/widget_states_data.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tarvik::kit::motion_test {

using namespace std::chrono_literals;
using engine::BuildContext;
using engine::WidgetRef;

/// A leaf that calls `probe` with its context on every build.
WidgetRef probe(std::function<void(BuildContext&)> probe) {
  return engine::Builder({.builder = [probe](BuildContext& context) -> WidgetRef {
    probe(context);
    return engine::SizedBox::shrink();
  }});
}

WidgetRef withMedia(bool disableAnimations, WidgetRef child) {
  return engine::MediaQuery({.data = {.size = {100, 100}, .disableAnimations = disableAnimations}, .child = child});
}

TEST(ResolveMotionDuration, CutsShortAnimationsOnlyUnderReducedMotion) {
  engine::ReducedMotion::Scope desktop(false);
  struct Case {
    bool disableAnimations;
    platform::Duration in;
    platform::Duration want;
  };
  for (const Case& c : {Case{false, 150ms, 150ms}, Case{true, 150ms, 0ms}, Case{true, 500ms, 0ms},
                        Case{true, 1ms, 1ms * 0}, Case{true, 501ms, 501ms}, Case{true, 600ms, 600ms},
                        Case{true, 0ms, 0ms}}) {
    engine::WidgetTester t({100, 100});
    platform::Duration got{};
    t.pumpWidget(withMedia(c.disableAnimations, probe([&](BuildContext& context) {
                             got = resolveMotionDuration(context, c.in);
                           })));
    EXPECT_EQ(got, c.want) << "disable=" << c.disableAnimations << " in=" << c.in.count();
  }
}

TEST(ReducedMotionScope, RebuildsDependantsWhenTheDesktopSettingChanges) {
  engine::ReducedMotion::Scope desktop(false);
  engine::WidgetTester t({100, 100});
  std::vector<bool> seen;
  t.pumpWidget(withMedia(false, ReducedMotionScope({.child = probe([&](BuildContext& context) {
                                                      seen.push_back(resolveReducedMotion(context));
                                                    })})));
  engine::ReducedMotion::setEnabled(true);
  t.pump();
  engine::ReducedMotion::setEnabled(true);  // no change, no rebuild
  t.pump();
  engine::ReducedMotion::setEnabled(false);
  t.pump();
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

TEST(ReducedMotionScope, ContextsOutsideAnyScopeFollowTheDesktopSetting) {
  engine::ReducedMotion::Scope desktop(true);
  engine::WidgetTester t({100, 100});
  platform::Duration got{};
  t.pumpWidget(probe([&](BuildContext& context) { got = resolveMotionDuration(context, 150ms); }));
  EXPECT_EQ(got, 0ms);
}

TEST(AdaptiveQuality, HostPublishesFullAndAContextWithoutScopeGetsFull) {
  engine::WidgetTester t({100, 100});
  std::optional<CoreQualityTier> inside, outside;
  t.pumpWidget(engine::Column({.children = {
                                   AdaptiveQualityHost({.adaptation = true, .child = probe([&](BuildContext& c) {
                                                          inside = AdaptiveQualityScope::of(c);
                                                        })}),
                                   probe([&](BuildContext& c) { outside = AdaptiveQualityScope::of(c); }),
                               }}));
  EXPECT_EQ(inside, CoreQualityTier::full);
  EXPECT_EQ(outside, CoreQualityTier::full);
}

TEST(WidgetStatesData, EqualityIgnoresOrderAndTextFormListsTheStates) {
  const WidgetStatesData a{{WidgetState::hovered, WidgetState::focused}};
  const WidgetStatesData b{{WidgetState::focused, WidgetState::hovered}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<WidgetStatesData>{}(a), std::hash<WidgetStatesData>{}(b));
  EXPECT_NE(a, WidgetStatesData{{WidgetState::selected}});
  EXPECT_EQ(a.toString(), "WidgetStatesData(states: {WidgetState.hovered, WidgetState.focused})");
  EXPECT_EQ(WidgetStatesData{}.toString(), "WidgetStatesData(states: {})");
}

}  // namespace tarvik::kit::motion_test
