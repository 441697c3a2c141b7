#include "platform/async/uncancellable.hpp"

#include "platform/async/cancelled.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/async/task_set.hpp"

#include <boost/asio/cancellation_signal.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik::platform {
namespace {

using namespace std::chrono_literals;

awaitable<int> stepThatSleeps(FakeClock& clock, std::vector<std::string>& trace) {
  co_await clock.sleepFor(10s);
  trace.push_back("step done");
  co_return 7;
}

TEST(RunUncancellable, TheStepRunsToItsEndThoughItsCallerIsCancelled) {
  // Table: awaited plainly, the caller's cancellation cuts the step short; through
  // `runUncancellable` the step ends and the caller resumes with its result.
  for (const bool shielded : {false, true}) {
    EventLoop loop;
    FakeClock clock{loop.context()};
    std::vector<std::string> trace;
    TaskSet tasks(loop.executor(), "test.uncancellable");
    auto caller = [](FakeClock& clock, std::vector<std::string>& trace, bool shielded) -> awaitable<void> {
      try {
        auto step = stepThatSleeps(clock, trace);
        int value = 0;
        if (shielded) {
          value = co_await runUncancellable(std::move(step));
        } else {
          value = co_await std::move(step);
        }
        trace.push_back("caller got " + std::to_string(value));
      } catch (...) {
        trace.push_back(isCancellation(std::current_exception()) ? "caller cancelled" : "caller failed");
      }
    };
    tasks.spawn(caller(clock, trace, shielded));
    clock.flush();
    tasks.cancelAll();
    clock.advance(10s);
    loop.runUntilComplete(tasks.drain());
    const std::vector<std::string> want =
        shielded ? std::vector<std::string>{"step done", "caller got 7"} : std::vector<std::string>{"caller cancelled"};
    EXPECT_EQ(trace, want) << "shielded " << shielded;
  }
}

TEST(RunUncancellable, ItsFailureReachesTheCaller) {
  EventLoop loop;
  auto failing = []() -> awaitable<void> {
    throw std::runtime_error("disk full");
    co_return;
  };
  EXPECT_THROW(loop.runUntilComplete(runUncancellable(failing())), std::runtime_error);
}

TEST(SpawnWithCompletion, HandsTheFailureToItsHandlerAndItsSlotCancels) {
  EventLoop loop;
  FakeClock clock{loop.context()};
  std::vector<std::string> ended;
  auto failing = []() -> awaitable<void> {
    throw std::runtime_error("accept failed");
    co_return;
  };
  spawnWithCompletion(loop.executor(), failing(), [&](std::exception_ptr error) {
    try {
      if (error) std::rethrow_exception(error);
      ended.push_back("finished");
    } catch (const std::exception& e) {
      ended.push_back(e.what());
    }
  });
  boost::asio::cancellation_signal signal;
  spawnWithCompletion(loop.executor(), clock.sleepFor(1h), signal.slot(), [&](std::exception_ptr error) {
    ended.push_back(isCancellation(error) ? "cancelled" : "not cancelled");
  });
  clock.flush();
  signal.emit(boost::asio::cancellation_type::terminal);
  clock.flush();
  EXPECT_EQ(ended, (std::vector<std::string>{"accept failed", "cancelled"}));
}

}  // namespace
}  // namespace tarvik::platform
