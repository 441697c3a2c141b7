#include "app/design/components/util/animated_value_builder.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <vector>

namespace tarvik::kit::animated_value_builder_test {

using namespace std::chrono_literals;
using engine::BuildContext;
using engine::WidgetRef;

/// Records what an `AnimatedValueBuilder` showed and reached.
template <class T>
struct Recorder {
  std::vector<T> shown;
  std::vector<T> ended;
  /// How many values had been shown when each `onEnd` came.
  std::vector<std::size_t> shownAtEnd;

  WidgetRef widget(T value, std::optional<T> initialValue = std::nullopt, platform::Duration duration = 150ms,
                   bool disableAnimations = false) {
    return engine::MediaQuery(
        {.data = {.size = {100, 100}, .disableAnimations = disableAnimations},
         .child = AnimatedValueBuilder<T>({.value = value,
                                           .initialValue = initialValue,
                                           .duration = duration,
                                           .builder = [this](BuildContext&, const T& v, const WidgetRef&) -> WidgetRef {
                                             shown.push_back(v);
                                             return engine::SizedBox::shrink();
                                           },
                                           .onEnd =
                                               [this](const T& v) {
                                                 ended.push_back(v);
                                                 shownAtEnd.push_back(shown.size());
                                               }})});
  }
};

TEST(AnimatedValueBuilder, WithoutInitialValueShowsTheValueAndNeverEnds) {
  engine::ReducedMotion::Scope desktop(false);
  engine::WidgetTester t({100, 100});
  Recorder<double> r;
  t.pumpWidget(r.widget(0.5));
  EXPECT_EQ(t.pumpAndSettle(), 0);
  EXPECT_EQ(r.shown, std::vector<double>{0.5});
  EXPECT_TRUE(r.ended.empty());
}

TEST(AnimatedValueBuilder, AnimatesFromTheInitialValueAndEndsOnceAfterTheCompletingFrame) {
  engine::ReducedMotion::Scope desktop(false);
  engine::WidgetTester t({100, 100});
  Recorder<double> r;
  t.pumpWidget(r.widget(1.0, 0.0));
  t.pumpAndSettle();
  ASSERT_GE(r.shown.size(), 5u);
  EXPECT_EQ(r.shown.front(), 0.0);
  EXPECT_EQ(r.shown.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(r.shown.begin(), r.shown.end()));
  EXPECT_EQ(r.ended, std::vector<double>{1.0});
  EXPECT_EQ(r.shownAtEnd, std::vector<std::size_t>{r.shown.size()}) << "onEnd comes after the frame that showed 1.0";
}

TEST(AnimatedValueBuilder, ANewValueMidRunContinuesFromTheValueShown) {
  engine::ReducedMotion::Scope desktop(false);
  engine::WidgetTester t({100, 100});
  Recorder<double> r;
  t.pumpWidget(r.widget(0.0));
  t.pumpWidget(r.widget(100.0, std::nullopt, 100ms));
  t.pump(50ms);
  EXPECT_DOUBLE_EQ(r.shown.back(), 50.0);
  t.pumpWidget(r.widget(0.0, std::nullopt, 100ms));
  EXPECT_DOUBLE_EQ(r.shown.back(), 50.0) << "no jump back to the old start";
  t.pump(25ms);
  EXPECT_DOUBLE_EQ(r.shown.back(), 37.5);
  t.pumpAndSettle();
  EXPECT_EQ(r.ended, std::vector<double>{0.0}) << "the interrupted run never reports its end";
}

TEST(AnimatedValueBuilder, UnderReducedMotionEveryChangeJumpsAndStillEnds) {
  engine::ReducedMotion::Scope desktop(false);
  engine::WidgetTester t({100, 100});
  Recorder<double> r;
  t.pumpWidget(r.widget(1.0, 0.0, 150ms, true));
  EXPECT_EQ(r.shown, std::vector<double>{1.0});
  EXPECT_EQ(r.ended, std::vector<double>{1.0});
  t.pumpWidget(r.widget(2.0, 0.0, 150ms, true));
  EXPECT_EQ(r.shown.back(), 2.0);
  EXPECT_EQ(t.pumpAndSettle(), 0);
  EXPECT_EQ(r.ended, (std::vector<double>{1.0, 2.0}));

  // A long animation keeps its length under reduced motion.
  t.pumpWidget(r.widget(3.0, 0.0, 600ms, true));
  t.pump(300ms);
  EXPECT_GT(r.shown.back(), 2.0);
  EXPECT_LT(r.shown.back(), 3.0);
}

TEST(AnimatedValueBuilder, IntegersPassOnlyThroughWholeSteps) {
  engine::ReducedMotion::Scope desktop(false);
  engine::WidgetTester t({100, 100});
  Recorder<int> r;
  t.pumpWidget(r.widget(3, 0));
  t.pumpAndSettle();
  EXPECT_EQ(std::set<int>(r.shown.begin(), r.shown.end()), (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(r.ended, std::vector<int>{3});
}

struct Token {
  int id = 0;
  bool operator==(const Token&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Token& token) { return out << "Token(" << token.id << ")"; }

TEST(AnimatedValueBuilder, TypesWithoutArithmeticNeedALerp) {
  try {
    AnimatedValueBuilder<Token>::defaultLerp(Token{1}, Token{2}, 0.5);
    FAIL() << "expected an error";
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Could not lerp Token(1) and Token(2). You must provide a custom lerp function.");
  }
  EXPECT_EQ(AnimatedValueBuilder<engine::Offset>::defaultLerp({0, 10}, {10, 20}, 0.5), (engine::Offset{5, 15}));
}

}  // namespace tarvik::kit::animated_value_builder_test
