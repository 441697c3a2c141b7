#include "engine/scheduler/scheduler.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvik::engine {
namespace {

using namespace std::chrono_literals;

TEST(Scheduler, RunsTheStepsOfAFrameInOrderAndOnlyWhenAsked) {
  WidgetTester t({100, 100});
  Scheduler& s = t.host().scheduler();
  std::vector<std::string> steps;
  t.pumpWidget(Builder({.builder = [&](BuildContext&) -> WidgetRef {
    steps.push_back("build");
    return SizedBox({});
  }}));
  steps.clear();
  auto persistent = s.addPersistentFrameCallback([&](platform::TimePoint) { steps.push_back("persistent"); });
  EXPECT_FALSE(t.host().frameRequested());
  s.addPostFrameCallback([&] { steps.push_back("post"); });
  EXPECT_FALSE(t.host().frameRequested()) << "a post-frame callback alone asks for no frame";
  s.scheduleFrameCallback([&](platform::TimePoint) {
    steps.push_back("transient");
    t.element(find::byType<Builder>()).markNeedsBuild();
  });
  EXPECT_TRUE(t.host().frameRequested());
  t.pump(16ms);
  EXPECT_EQ(steps, (std::vector<std::string>{"transient", "build", "persistent", "post"}));
  // The build asked for by the transient callback was served by the same frame.
  EXPECT_FALSE(t.host().frameRequested());
  EXPECT_EQ(s.phase(), SchedulerPhase::idle);

  persistent.cancel();
  const int id = s.scheduleFrameCallback([&](platform::TimePoint) { steps.push_back("cancelled"); });
  s.cancelFrameCallbackWithId(id);
  steps.clear();
  t.pump(16ms);
  EXPECT_TRUE(steps.empty());
}

TEST(Scheduler, ATickerDestroyedByAnotherCallbackOfTheSameFrameIsNotCalled) {
  WidgetTester t({100, 100});
  Scheduler& s = t.host().scheduler();
  int ticks = 0;
  auto victim = std::make_unique<Ticker>(s, [&](platform::Duration) { ++ticks; });
  Ticker owner(s, [&](platform::Duration) { victim.reset(); });
  owner.start();
  victim->start();
  t.pump(16ms);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(victim, nullptr);
}

TEST(Scheduler, TickerReportsElapsedFakeTimeAndGoesQuietWhenStopped) {
  WidgetTester t({100, 100});
  Scheduler& s = t.host().scheduler();
  std::vector<platform::Duration> ticks;
  Ticker ticker(s, [&](platform::Duration elapsed) {
    ticks.push_back(elapsed);
  });
  ticker.start();
  EXPECT_THROW(ticker.start(), platform::StateError);
  t.pump(10ms);
  t.pump(16ms);
  t.pump(16ms);
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_EQ(ticks[0], 0ms);
  EXPECT_EQ(ticks[1], 16ms);
  EXPECT_EQ(ticks[2], 32ms);
  ticker.stop();
  t.pump(16ms);
  EXPECT_EQ(ticks.size(), 3u);
  EXPECT_FALSE(t.host().frameRequested()) << "a stopped ticker asks for no more frames";
  EXPECT_EQ(s.transientCallbackCount(), 0u);
}

class TickingState;
class Ticking final : public StatefulWidget {
 public:
  explicit Ticking(int* ticks) : ticks(ticks) {}
  std::unique_ptr<StateBase> createState() const override;
  int* ticks;
};
class TickingState final : public State<Ticking> {
 public:
  void initState() override {
    ticker_ = provider_.createTicker([this](platform::Duration) { ++*widget().ticks; });
    ticker_->start();
  }
  void dispose() override { ticker_.reset(); }
  WidgetRef build(BuildContext&) override { return SizedBox({}); }
  Ticker& ticker() { return *ticker_; }

 private:
  StateTickerProvider provider_{*this};
  std::unique_ptr<Ticker> ticker_;
};
std::unique_ptr<StateBase> Ticking::createState() const { return std::make_unique<TickingState>(); }

TEST(Scheduler, TickerModeMutesTickersBelowIt) {
  WidgetTester t({100, 100});
  int ticks = 0;
  auto tree = [&](bool outer, bool inner) {
    return TickerMode({.enabled = outer, .child = TickerMode({.enabled = inner, .child = Ticking(&ticks)})});
  };
  // The widget is built when it is shown; its first tick comes with the frame after.
  t.pumpWidget(tree(true, true));
  EXPECT_EQ(ticks, 1);
  t.pump(16ms);
  t.pump(16ms);
  EXPECT_EQ(ticks, 3);
  t.pumpWidget(tree(false, true));
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(t.state<TickingState>(find::byType<Ticking>()).ticker().muted());
  t.pump(16ms);
  EXPECT_FALSE(t.host().frameRequested()) << "a muted ticker asks for no frames";
  EXPECT_EQ(ticks, 3);
  t.pumpWidget(tree(true, true));
  t.pump(16ms);
  EXPECT_EQ(ticks, 5);
  // Disposing the state with its ticker leaves nothing scheduled.
  t.pumpWidget(SizedBox({}));
  t.pump(16ms);
  EXPECT_EQ(t.host().scheduler().transientCallbackCount(), 0u);
  EXPECT_FALSE(t.host().frameRequested());
}

}  // namespace
}  // namespace tarvik::engine
