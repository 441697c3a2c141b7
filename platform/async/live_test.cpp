#include "platform/async/live.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarvik::platform {
namespace {

using namespace std::chrono_literals;

// An owner as the program writes one: its own set, and the weak factory last.
struct Loader {
  Loader(const boost::asio::any_io_executor& executor, FakeClock& clock)
      : clock(clock), tasks(executor, "test.loader") {}

  // Two steps a second apart; each names what it saw of the owner.
  void start(std::string name) {
    tasks.spawnFor(weak.weak(), [name = std::move(name)](Live<Loader> self) -> awaitable<void> {
      self->trace.push_back(name + " began");
      co_await self->clock.sleepFor(1s);
      self->trace.push_back(name + " slept");
      co_await self->clock.sleepFor(1s);
      self->trace.push_back(name + " done");
    });
  }

  FakeClock& clock;
  std::vector<std::string> trace;
  TaskSet tasks;
  WeakPtrFactory<Loader> weak{this};
};

class LiveTest : public ::testing::Test {
 protected:
  LiveTest() {
    previous_ = setLogSink([this](LogLevel, std::string_view logger, std::string_view message) {
      logged.push_back(std::string(logger) + ": " + std::string(message));
    });
  }
  ~LiveTest() override { setLogSink(previous_); }

  EventLoop loop;
  FakeClock clock{loop.context()};
  std::vector<std::string> logged;

 private:
  LogSink previous_;
};

TEST_F(LiveTest, BodyRunsToItsEndWhileTheOwnerLivesAndKeepsItsCaptures) {
  Loader loader(loop.executor(), clock);
  loader.start(std::string(64, 'a'));  // a capture too long for the small-string buffer
  loop.poll();
  clock.advance(1s);
  loop.poll();
  clock.advance(1s);
  loop.run();
  const std::string a(64, 'a');
  EXPECT_EQ(loader.trace, (std::vector<std::string>{a + " began", a + " slept", a + " done"}));
  EXPECT_EQ(loader.tasks.size(), 0u);
}

// The owner dies with its set, which cancels the task; a task that goes on past the
// cancellation (an uncancellable wait) ends at its next reach for the owner.
TEST_F(LiveTest, OwnerGoneEndsTheTaskAtItsNextReachWithoutALogLine) {
  for (const bool shielded : {false, true}) {
    std::vector<std::string> trace;
    auto loader = std::make_unique<Loader>(loop.executor(), clock);
    loader->tasks.spawnFor(loader->weak.weak(), [&trace, shielded](Live<Loader> self) -> awaitable<void> {
      trace.push_back("began");
      auto& clock = self->clock;
      auto sleep = clock.sleepFor(1s);
      co_await (shielded ? runUncancellable(std::move(sleep)) : std::move(sleep));
      trace.push_back(self.alive() ? "owner alive" : "owner gone");
      self->trace.push_back("reached a dead owner");
      trace.push_back("went on");
    });
    loop.poll();
    loader.reset();
    clock.advance(1s);
    EXPECT_NO_THROW(loop.run());
    loop.context().restart();
    const auto want = shielded ? std::vector<std::string>{"began", "owner gone"} : std::vector<std::string>{"began"};
    EXPECT_EQ(trace, want) << (shielded ? "uncancellable" : "cancellable");
  }
  EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(LiveTest, BodyDoesNotRunForAnOwnerGoneBeforeItsStart) {
  bool ran = false;
  TaskSet tasks(loop.executor(), "test.tasks");
  {
    Loader loader(loop.executor(), clock);
    // Asked for outside the loop's handlers, so it begins on the loop's next turn.
    tasks.spawnFor(loader.weak.weak(), [&ran](Live<Loader>) -> awaitable<void> {
      ran = true;
      co_return;
    });
  }
  loop.run();
  EXPECT_FALSE(ran);
  EXPECT_EQ(tasks.size(), 0u);
}

TEST(OwnerGone, IsACancellation) {
  EXPECT_TRUE(isCancellation(std::make_exception_ptr(OwnerGone())));
}

#if !defined(NDEBUG) && GTEST_HAS_DEATH_TEST

// A task kept in a set that outlives its owner, which nothing cancelled when the owner went.
TEST_F(LiveTest, DebugBuildStopsWhenAnOwnerDiesUnderItsUncancelledTask) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto ownerDiesUnderItsTask = [this] {
    setLogSink({});
    TaskSet longLived(loop.executor(), "test.service");
    auto loader = std::make_unique<Loader>(loop.executor(), clock);
    longLived.spawnFor(loader->weak.weak(), [](Live<Loader> self) -> awaitable<void> {
      auto& clock = self->clock;
      co_await clock.sleepFor(1s);
      self->trace.push_back("too late");
    });
    loop.poll();
    loader.reset();
    clock.advance(1s);
    loop.run();
  };
  EXPECT_DEATH(ownerDiesUnderItsTask(), "owner was destroyed while the task ran on uncancelled");
}

TEST(LoopThreadChecker, DebugBuildStopsOnUseFromAnotherThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EventLoop loop;
  struct Owner {
    WeakPtrFactory<Owner> weak{this};
  } owner;
  TaskSet tasks(loop.executor(), "test.tasks");
  const auto pointer = owner.weak.weak();
  EXPECT_EQ(tasks.size(), 0u);
  auto fromAnotherThread = [](auto use) {
    setLogSink({});
    std::thread([&] { use(); }).join();
  };
  EXPECT_DEATH(fromAnotherThread([&] { tasks.cancelAll(); }), "TaskSet::cancelAll used off the loop thread");
  EXPECT_DEATH(fromAnotherThread([&] { (void)pointer.get(); }), "WeakPtr used off the loop thread");
  EXPECT_DEATH(fromAnotherThread([&] { owner.weak.invalidate(); }), "WeakPtrFactory::invalidate used off the loop");
}

#endif

// An object built on one thread and first used on another belongs to the second; a detached
// checker moves on once more.
TEST(LoopThreadChecker, BindsAtTheFirstUse) {
  LoopThreadChecker checker;
  std::thread([&] { checker.check("test"); }).join();
  checker.detach();
  checker.check("test");
  checker.check("test");

  struct Owner {
    WeakPtrFactory<Owner> weak{this};
  };
  auto owner = std::make_unique<Owner>();
  std::thread([&] { EXPECT_EQ(owner->weak.weak().get(), owner.get()); }).join();
}

}  // namespace
}  // namespace tarvik::platform
