#include "platform/process/process_exit.hpp"

#include "platform/async/event_loop.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace tarvik::platform {
namespace {

using namespace std::chrono_literals;

// A child blocked reading a pipe that only the loop closes: a watch that waited for it
// on the loop thread would never let the loop close the pipe.
TEST(ProcessExit, AnEarlyWakeNeverBlocksTheLoopAndTheChildIsReaped) {
  EventLoop loop;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[1]);
    char byte;
    const auto n = ::read(fds[0], &byte, 1);
    ::_exit(n == 0 ? 7 : 1);
  }
  ::close(fds[0]);

  int wakes = 0;
  auto early = [&]() -> awaitable<void> {
    ++wakes;
    const auto executor = co_await boost::asio::this_coro::executor;
    co_await boost::asio::post(executor, boost::asio::use_awaitable);
  };
  const auto exit = ProcessExit::watch(loop.executor(), pid, early);

  auto closeLater = [&]() -> awaitable<int> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 50ms);
    co_await timer.async_wait(boost::asio::use_awaitable);
    EXPECT_FALSE(exit->code());
    ::close(fds[1]);
    co_return co_await exit->wait();
  };
  EXPECT_EQ(loop.runUntilComplete(closeLater()), 7);
  EXPECT_GT(wakes, 1);
  siginfo_t info{};
  EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(ProcessExit, ThePidfdWatchReapsAChildThatExitsLater) {
  EventLoop loop;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::usleep(30'000);
    ::_exit(3);
  }
  const auto exit = ProcessExit::watch(loop.executor(), pid);
  EXPECT_EQ(loop.runUntilComplete(exit->wait()), 3);
  EXPECT_EQ(exit->code(), 3);
}

}  // namespace
}  // namespace tarvik::platform
