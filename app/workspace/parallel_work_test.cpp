#include "app/workspace/parallel_work.hpp"

#include "platform/async/event_loop.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace tarvik {
namespace {

awaitable<void> slowSteps(int& done) {
  for (int i = 0; i < 3; ++i) {
    co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
    ++done;
  }
}

awaitable<void> diskFull() {
  throw std::filesystem::filesystem_error("write failed", std::error_code(ENOSPC, std::system_category()));
  co_return;
}

awaitable<void> nothing() { co_return; }

TEST(AllOrFirstCause, AFailureIsReportedAsItselfWhereverItStandsAndStopsTheOthers) {
  // The stopped task ends with "operation canceled" too; that must not hide the cause,
  // whichever place the failing task has.
  for (int place = 0; place < 3; ++place) {
    SCOPED_TRACE(place);
    platform::EventLoop loop;
    int done = 0;
    auto at = [&](int i) { return i == place ? diskFull() : slowSteps(done); };
    try {
      loop.runUntilComplete(allOrFirstCause(at(0), at(1), at(2)));
      ADD_FAILURE() << "no failure";
    } catch (const std::filesystem::filesystem_error& error) {
      EXPECT_EQ(error.code().value(), ENOSPC);
    }
    EXPECT_LT(done, 6);
  }
  platform::EventLoop loop;
  int done = 0;
  loop.runUntilComplete(allOrFirstCause(slowSteps(done), nothing(), slowSteps(done)));
  EXPECT_EQ(done, 6);
}

}  // namespace
}  // namespace tarvik
