#include "platform/async/task_set.hpp"

#include "platform/async/cancelled.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik::platform {
namespace {

using namespace std::chrono_literals;

class TaskSetTest : public ::testing::Test {
 protected:
  TaskSetTest() {
    previous_ = setLogSink([this](LogLevel, std::string_view logger, std::string_view message) {
      logged.push_back(std::string(logger) + ": " + std::string(message));
    });
  }
  ~TaskSetTest() override { setLogSink(previous_); }

  EventLoop loop;
  FakeClock clock{loop.context()};
  std::vector<std::string> logged;

 private:
  LogSink previous_;
};

TEST_F(TaskSetTest, CancelAllEndsWaitingTasksAndDrainWaitsForTheLast) {
  TaskSet tasks(loop.executor(), "test.tasks");
  std::vector<std::string> ended;
  auto sleeper = [](FakeClock& clock, std::vector<std::string>& ended, std::string name) -> awaitable<void> {
    try {
      co_await clock.sleepFor(1h);
      ended.push_back(name + " woke");
    } catch (...) {
      ended.push_back(name + " cancelled");
      throw;
    }
  };
  tasks.spawn(sleeper(clock, ended, "a"));
  tasks.spawn(sleeper(clock, ended, "b"));
  loop.poll();
  EXPECT_EQ(tasks.size(), 2u);

  bool drained = false;
  auto drain = [](TaskSet& tasks, bool& drained) -> awaitable<void> {
    co_await tasks.drain();
    drained = true;
  };
  loop.spawn(drain(tasks, drained));
  loop.poll();
  EXPECT_FALSE(drained);

  tasks.cancelAll();
  loop.run();
  EXPECT_TRUE(drained);
  EXPECT_EQ(tasks.size(), 0u);
  EXPECT_EQ(ended, (std::vector<std::string>{"a cancelled", "b cancelled"}));
  EXPECT_TRUE(logged.empty()) << "a cancellation is not a failure: " << logged.front();
}

TEST_F(TaskSetTest, DrainWaitsForTasksSpawnedWhileDraining) {
  TaskSet tasks(loop.executor(), "test.tasks");
  int finished = 0;
  auto step = [](FakeClock& clock, int& finished, Duration delay) -> awaitable<void> {
    co_await clock.sleepFor(delay);
    ++finished;
  };
  tasks.spawn(step(clock, finished, 1s));
  bool drained = false;
  loop.spawn([](TaskSet& tasks, bool& drained) -> awaitable<void> {
    co_await tasks.drain();
    drained = true;
  }(tasks, drained));
  loop.poll();
  tasks.spawn(step(clock, finished, 2s));

  clock.advance(1s);
  loop.poll();
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(drained);
  clock.advance(1s);
  loop.run();
  EXPECT_EQ(finished, 2);
  EXPECT_TRUE(drained);
}

TEST_F(TaskSetTest, FailuresAreLoggedUnderTheSetsLoggerAndDrainStillEnds) {
  TaskSet tasks(loop.executor(), "test.tasks");
  tasks.spawn([]() -> awaitable<void> {
    throw std::runtime_error("disk full");
    co_return;
  }());
  loop.runUntilComplete(tasks.drain());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("test.tasks: "), std::string::npos);
  EXPECT_NE(logged[0].find("disk full"), std::string::npos);
}

TEST_F(TaskSetTest, DestroyingTheSetCancelsWhatStillRuns) {
  bool cancelled = false;
  {
    TaskSet tasks(loop.executor(), "test.tasks");
    tasks.spawn([](FakeClock& clock, bool& cancelled) -> awaitable<void> {
      try {
        co_await clock.sleepFor(1h);
      } catch (...) {
        cancelled = true;
      }
    }(clock, cancelled));
    loop.poll();
  }
  loop.run();
  EXPECT_TRUE(cancelled);
}

// A state that holds its own set and is held by the set's tasks goes when the last of them
// ends, and its set then cancels that task on its way out.
TEST_F(TaskSetTest, ATaskWhoseEndEndsTheSetStillCompletes) {
  struct Holder {
    explicit Holder(const boost::asio::any_io_executor& executor) : tasks(executor, "test.tasks") {}
    TaskSet tasks;
  };
  int ended = 0;
  for (const bool fails : {false, true}) {
    auto holder = std::make_shared<Holder>(loop.executor());
    holder->tasks.spawn([](std::shared_ptr<Holder>, int& ended, bool fails) -> awaitable<void> {
      ++ended;
      if (fails) throw std::runtime_error("last step failed");
      co_return;
    }(holder, ended, fails));
    holder.reset();
    EXPECT_NO_THROW(loop.run());
    loop.context().restart();
  }
  EXPECT_EQ(ended, 2);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("last step failed"), std::string::npos);
}

// A start asked for outside the loop's handlers (a widget's dispose in a test's pump) waits
// for the loop; a handler queued before it may cancel or end the set first.
TEST_F(TaskSetTest, ATaskCancelledBeforeItBeginsBeginsAndEndsAtItsFirstWait) {
  for (const bool destroyed : {false, true}) {
    for (const bool shielded : {false, true}) {
      const std::string row = std::string(destroyed ? "destroyed" : "cancelled") + (shielded ? ", uncancellable" : "");
      std::vector<std::string> trace;
      auto tasks = std::make_unique<TaskSet>(loop.executor(), "test.tasks");
      boost::asio::post(loop.executor(), [&] { destroyed ? tasks.reset() : tasks->cancelAll(); });
      auto step = [](FakeClock& clock, std::vector<std::string>& trace) -> awaitable<void> {
        trace.push_back("began");
        co_await clock.sleepFor(1s);
        trace.push_back("slept");
      };
      auto task = [](awaitable<void> step, bool shielded, std::vector<std::string>& trace) -> awaitable<void> {
        try {
          co_await (shielded ? runUncancellable(std::move(step)) : std::move(step));
        } catch (...) {
          trace.push_back(isCancellation(std::current_exception()) ? "cancelled" : "failed");
        }
      };
      tasks->spawn(task(step(clock, trace), shielded, trace));
      EXPECT_NO_THROW(loop.poll()) << row;
      clock.advance(1s);
      EXPECT_NO_THROW(loop.run()) << row;
      loop.context().restart();
      const std::vector<std::string> want = shielded ? std::vector<std::string>{"began", "slept"}
                                                     : std::vector<std::string>{"began", "cancelled"};
      EXPECT_EQ(trace, want) << row;
      if (tasks) EXPECT_EQ(tasks->size(), 0u) << row;
    }
  }
  EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(TaskSetTest, OwnerlessSpawnLogsFailuresButNotCancellations) {
  spawn(loop.executor(), []() -> awaitable<void> {
    throw std::runtime_error("peer gone");
    co_return;
  }(), "test.spawn");
  spawn(loop.executor(), []() -> awaitable<void> {
    throw CancelledError();
    co_return;
  }(), "test.spawn");
  loop.run();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("test.spawn: "), std::string::npos);
  EXPECT_NE(logged[0].find("peer gone"), std::string::npos);
}

}  // namespace
}  // namespace tarvik::platform
