#include "platform/async/broadcast.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/stream.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvik::platform {
namespace {

using namespace std::chrono_literals;
using boost::asio::experimental::awaitable_operators::operator||;

class AsyncTest : public ::testing::Test {
 protected:
  void spawn(awaitable<void> task) {
    boost::asio::co_spawn(loop.context(), std::move(task), [this](std::exception_ptr e) {
      if (e) escaped.push_back(errorText(e));
    });
  }
  EventLoop loop;
  FakeClock clock{loop.context()};
  std::vector<std::string> escaped;
};

TEST_F(AsyncTest, SharedResultValueReachesEveryAwaiter) {
  SharedResult<int> result;
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    spawn([](SharedResult<int> r, std::vector<int>& out) -> awaitable<void> {
      out.push_back(co_await r.get());
    }(result, seen));
  }
  loop.poll();
  EXPECT_TRUE(seen.empty());
  result.set(42);
  loop.poll();
  EXPECT_EQ(seen, (std::vector<int>{42, 42, 42}));
  // A late awaiter gets the kept value at once.
  EXPECT_EQ(loop.runUntilComplete(result.get()), 42);
  EXPECT_THROW(result.set(1), StateError);
}

TEST_F(AsyncTest, SharedResultExceptionReachesEveryAwaiter) {
  int starts = 0;
  auto work = [](int& starts) -> awaitable<std::string> {
    ++starts;
    throw std::runtime_error("boom");
    co_return "";
  };
  auto result = SharedResult<std::string>::start(loop.executor(), work(starts));
  std::vector<std::string> errors;
  for (int i = 0; i < 2; ++i) {
    spawn([](SharedResult<std::string> r, std::vector<std::string>& out) -> awaitable<void> {
      try {
        co_await r.get();
      } catch (const std::runtime_error& e) {
        out.push_back(e.what());
      }
    }(result, errors));
  }
  loop.run();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(errors, (std::vector<std::string>{"boom", "boom"}));
  EXPECT_TRUE(result.hasError());
}

TEST_F(AsyncTest, StreamDeliversDataErrorAndDoneInOrder) {
  Stream<int> stream;
  stream.add(1);
  stream.addError(std::make_exception_ptr(std::runtime_error("bad")));
  stream.add(2);
  stream.close();
  stream.add(3);  // after done: dropped
  std::vector<std::string> events;
  loop.runUntilComplete([](Stream<int> s, std::vector<std::string>& out) -> awaitable<void> {
    for (;;) {
      try {
        auto v = co_await s.next();
        if (!v) {
          out.push_back("done");
          co_return;
        }
        out.push_back(std::to_string(*v));
      } catch (const std::runtime_error& e) {
        out.push_back(std::string("error:") + e.what());
      }
    }
  }(stream, events));
  EXPECT_EQ(events, (std::vector<std::string>{"1", "error:bad", "2", "done"}));
}

TEST_F(AsyncTest, StreamEventArrivingAsTheOtherSideOfARaceWinsIsKept) {
  Stream<int> stream;
  CancelSignal stop;
  std::optional<std::optional<int>> raced;
  spawn([](Stream<int> s, CancelSignal c, std::optional<std::optional<int>>& out) -> awaitable<void> {
    auto result = co_await (s.next() || c.wait());
    if (result.index() == 0) out = std::get<0>(result);
  }(stream, stop, raced));
  loop.poll();
  // Both sides are woken in one turn of the loop; the stop is seen first.
  stop.cancel();
  stream.add(7);
  loop.poll();
  EXPECT_FALSE(raced);
  ASSERT_EQ(stream.pending(), 1u);
  EXPECT_EQ(loop.runUntilComplete(stream.next()), 7);
}

TEST_F(AsyncTest, StreamRefusesASecondListener) {
  Stream<int> stream;
  spawn([](Stream<int> s) -> awaitable<void> { co_await s.next(); }(stream));
  loop.poll();
  EXPECT_THROW(loop.runUntilComplete(stream.next()), StateError);
  stream.close();
  loop.poll();
}

TEST_F(AsyncTest, BroadcastLateListenerMissesEarlierEvents) {
  Broadcast<int> events;
  std::vector<int> early, late;
  auto a = events.listen([&](int v) { early.push_back(v); });
  events.emit(1);
  auto b = events.listen([&](int v) { late.push_back(v); });
  auto queue = events.subscribe();
  events.emit(2);
  a.cancel();
  events.emit(3);
  events.close();
  EXPECT_EQ(early, (std::vector<int>{1, 2}));
  EXPECT_EQ(late, (std::vector<int>{2, 3}));
  std::vector<int> queued;
  loop.runUntilComplete([](Stream<int> s, std::vector<int>& out) -> awaitable<void> {
    while (auto v = co_await s.next()) out.push_back(*v);
  }(queue, queued));
  EXPECT_EQ(queued, (std::vector<int>{2, 3}));
}

TEST_F(AsyncTest, BroadcastListenerRemovedDuringEmitIsNotCalled) {
  Broadcast<int> events;
  int secondCalls = 0;
  Subscription second;
  auto first = events.listen([&](int) { second.cancel(); });
  second = events.listen([&](int) { ++secondCalls; });
  events.emit(1);
  EXPECT_EQ(secondCalls, 0);
}

TEST_F(AsyncTest, BroadcastClosedOrDestroyedDuringEmitCallsNoMoreListeners) {
  int laterCalls = 0;
  {
    Broadcast<int> events;
    auto first = events.listen([&](int) { events.close(); });
    auto second = events.listen([&](int) { ++laterCalls; });
    events.emit(1);
  }
  {
    auto events = std::make_unique<Broadcast<int>>();
    auto stream = events->subscribe();
    auto first = events->listen([&](int) { events.reset(); });  // the owner goes away
    auto second = events->listen([&](int) { ++laterCalls; });
    events->emit(1);
    EXPECT_EQ(events, nullptr);
    EXPECT_TRUE(stream.isClosed());
  }
  EXPECT_EQ(laterCalls, 0);
}

TEST_F(AsyncTest, CancelCallbackEndedByAnEarlierCallbackIsNotCalled) {
  CancelSignal signal;
  int laterCalls = 0;
  Subscription later;
  auto first = signal.onCancel([&] { later.cancel(); });
  later = signal.onCancel([&] { ++laterCalls; });
  signal.cancel();
  EXPECT_EQ(laterCalls, 0);
  EXPECT_TRUE(signal.isCancelled());
}

TEST_F(AsyncTest, RealTimerCancelledAfterFallingDueIsNotCalled) {
  SystemClock real(loop.context());
  int laterCalls = 0;
  Subscription later;
  // Both fall due in one pass of the loop; the first ends the second before it runs.
  auto first = real.callAfter(-1ms, [&] { later.cancel(); });
  later = real.callAfter(-1ms, [&] { ++laterCalls; });
  loop.run();
  EXPECT_EQ(laterCalls, 0);
}

TEST_F(AsyncTest, LaneRunsOneKeyInOrderAndContinuesAfterFailure) {
  SerialLane lane;
  std::vector<std::string> log;
  auto task = [&](std::string key, std::string name, Duration d, bool fail) -> awaitable<void> {
    try {
      auto work = [&, name, d, fail]() -> awaitable<void> {
        log.push_back(name + ":start");
        co_await clock.sleepFor(d);
        log.push_back(name + ":end");
        if (fail) throw std::runtime_error(name);
      };
      co_await lane.run(key, std::move(work));
    } catch (const std::runtime_error& e) {
      log.push_back(std::string(e.what()) + ":failed");
    }
  };
  spawn(task("a", "a1", 30ms, true));
  spawn(task("a", "a2", 10ms, false));
  spawn(task("b", "b1", 5ms, false));
  clock.advance(100ms);
  EXPECT_EQ(log, (std::vector<std::string>{"a1:start", "b1:start", "b1:end", "a1:end", "a1:failed", "a2:start",
                                           "a2:end"}));
  EXPECT_FALSE(lane.isBusy("a"));
  EXPECT_TRUE(escaped.empty());
}

TEST_F(AsyncTest, LaneWaiterCancelledBeforeItsTurnLeavesTheQueue) {
  SerialLane lane;
  CancelSignal never;
  std::vector<std::string> log;
  auto first = [&]() -> awaitable<void> {
    co_await clock.sleepFor(10ms);
    log.push_back("first");
  };
  auto second = [&]() -> awaitable<void> {
    log.push_back("second");
    co_return;
  };
  auto third = [&]() -> awaitable<void> {
    log.push_back("third");
    co_return;
  };
  // The second waits for its turn, but a 1 ms deadline wins the race.
  auto racer = [&]() -> awaitable<void> {
    auto outcome = co_await (lane.run("k", second) || clock.sleepFor(1ms));
    log.push_back(outcome.index() == 1 ? "second:timed-out" : "second:ran");
  };
  spawn(lane.run("k", first));
  spawn(racer());
  spawn(lane.run("k", third));
  clock.advance(50ms);
  EXPECT_EQ(log, (std::vector<std::string>{"second:timed-out", "first", "third"}));
}

TEST_F(AsyncTest, LaneDestroyedWithACallerWaitingAbortsItAndFreesTheQueue) {
  auto lane = std::make_unique<SerialLane>();
  std::vector<std::string> log;
  auto holder = [&]() -> awaitable<void> {
    co_await clock.sleepFor(10ms);
    log.push_back("holder");
  };
  auto waiter = [&]() -> awaitable<void> {
    log.push_back("waiter ran");
    co_return;
  };
  auto waiting = [&, &lane = *lane]() -> awaitable<void> {
    try {
      co_await lane.run("k", waiter);
    } catch (const boost::system::system_error& error) {
      log.push_back(error.code() == boost::asio::error::operation_aborted ? "waiter aborted" : "other error");
    }
  };
  spawn(lane->run("k", holder));
  spawn(waiting());
  clock.advance(1ms);
  lane.reset();
  clock.advance(50ms);
  // The caller that held the lane finishes; the waiter never runs. The leak checker sees
  // the rest: the waiter's frame and the lane's queue are freed.
  EXPECT_EQ(log, (std::vector<std::string>{"waiter aborted", "holder"}));
  EXPECT_TRUE(escaped.empty());
}

TEST_F(AsyncTest, CancellationWakesAWaitingTimer) {
  CancelSignal signal;
  std::string outcome;
  auto sleeper = [&]() -> awaitable<void> {
    auto r = co_await (clock.sleepFor(1h) || signal.wait());
    outcome = r.index() == 0 ? "slept" : "cancelled";
  };
  spawn(sleeper());
  clock.advance(1s);
  EXPECT_EQ(outcome, "");
  signal.cancel();
  clock.flush();
  EXPECT_EQ(outcome, "cancelled");
  EXPECT_EQ(clock.pendingTimers(), 0u);  // the abandoned sleep left nothing behind
}

TEST_F(AsyncTest, RealTimerWakesOnCancellation) {
  SystemClock real(loop.context());
  CancelSignal signal;
  const auto started = std::chrono::steady_clock::now();
  std::string outcome;
  auto sleeper = [&]() -> awaitable<void> {
    auto r = co_await (real.sleepFor(1h) || signal.wait());
    outcome = r.index() == 0 ? "slept" : "cancelled";
  };
  spawn(sleeper());
  loop.post([&] { signal.cancel(); });
  loop.run();
  EXPECT_EQ(outcome, "cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST_F(AsyncTest, FakeClockFiresTimersInDeadlineOrderWithoutSleeping) {
  std::vector<std::string> fired;
  auto t1 = clock.callAfter(30ms, [&] { fired.push_back("30"); });
  auto t2 = clock.callAfter(10ms, [&] { fired.push_back("10"); });
  auto t3 = clock.callAfter(20ms, [&] { fired.push_back("20"); });
  t3.cancel();
  auto sleeper = [&]() -> awaitable<void> {
    co_await clock.sleepFor(15ms);
    fired.push_back("sleep15");
    co_await clock.sleepFor(10ms);  // lands at 25 ms, before the 30 ms timer
    fired.push_back("sleep25");
  };
  spawn(sleeper());
  const auto wall = clock.wallNow();
  clock.advance(29ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"10", "sleep15", "sleep25"}));
  clock.advance(1ms);
  EXPECT_EQ(fired.back(), "30");
  EXPECT_EQ(clock.wallNow() - wall, 30ms);
}

TEST_F(AsyncTest, RunOffLoopResumesOnTheLoopWithValueOrException) {
  const auto loopThread = std::this_thread::get_id();
  auto hop = [&]() -> awaitable<std::pair<bool, bool>> {
    const auto worker = co_await runOffLoop([] { return std::this_thread::get_id(); });
    const bool resumedOnLoop = std::this_thread::get_id() == loopThread;
    co_return std::pair{worker != loopThread, resumedOnLoop};
  };
  auto result = loop.runUntilComplete(hop());
  EXPECT_TRUE(result.first);
  EXPECT_TRUE(result.second);
  EXPECT_THROW(loop.runUntilComplete(runOffLoop([]() -> int { throw std::runtime_error("off"); })),
               std::runtime_error);
}

// A loop that goes away while a call runs on the pool (a window or a test closing during
// a file read) waits for the call to hand its completion over, rather than the pool
// thread posting into a context that no longer exists.
TEST(OffLoop, ALoopDestroyedWhileACallRunsWaitsForItsHandOver) {
  std::atomic<bool> finished = false;
  bool resumed = false;
  {
    EventLoop loop;
    loop.spawn([](std::atomic<bool>& finished, bool& resumed) -> awaitable<void> {
      co_await runOffLoop([&finished] {
        std::this_thread::sleep_for(100ms);
        finished = true;
      });
      resumed = true;
    }(finished, resumed));
    loop.poll();
  }
  EXPECT_TRUE(finished);
  EXPECT_FALSE(resumed);
}

// A loop that goes away while the work of a shared result still runs destroys that work;
// whoever waited on the result must go with it rather than stay parked, holding what it
// holds, for ever (the leak checker sees the parked frame).
TEST(SharedResultStart, WorkDestroyedWithItsLoopReleasesItsAwaiters) {
  auto held = std::make_shared<int>(0);
  {
    EventLoop loop;
    SystemClock clock(loop.context());
    auto result = SharedResult<int>::start(loop.executor(), [](Clock& c) -> awaitable<int> {
      co_await c.sleepFor(1h);
      co_return 1;
    }(clock));
    loop.spawn([](SharedResult<int> r, std::shared_ptr<int>) -> awaitable<void> {
      co_await r.get();
    }(result, held));
    loop.poll();
    EXPECT_EQ(held.use_count(), 2);
  }
  EXPECT_EQ(held.use_count(), 1);
}

TEST(Generation, OnlyTheNewestTicketIsCurrent) {
  Generation generation;
  const auto first = generation.next();
  const auto second = generation.next();
  EXPECT_FALSE(generation.isCurrent(first));
  EXPECT_TRUE(generation.isCurrent(second));
}

}  // namespace
}  // namespace tarvik::platform
