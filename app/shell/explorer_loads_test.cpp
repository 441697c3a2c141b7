#include "app/shell/explorer_loads.hpp"

#include "platform/async/cancel_signal.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

class ExplorerLoadsTest : public ::testing::Test {
 protected:
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  ExplorerLoads loads{loop.executor(), clock};
};

TEST_F(ExplorerLoadsTest, TheWatchdogFailsASlowLoadAfter15Seconds) {
  platform::CancelSignal finish;
  bool finished = false;
  auto load = [&]() -> awaitable<void> {
    co_await loads.openWorkspaceTree([&](std::uint64_t) -> awaitable<void> { co_await finish.wait(); });
    finished = true;
  };
  loop.spawn(load());
  loop.poll();
  clock.advance(14999ms);
  loop.poll();
  EXPECT_EQ(loads.treeLoadError(), std::nullopt);
  clock.advance(1ms);
  loop.poll();
  EXPECT_EQ(loads.treeLoadError(), "15초 안에 읽기를 마치지 못했습니다");
  // The load itself goes on and ends normally.
  finish.cancel();
  loop.poll();
  EXPECT_TRUE(finished);
}

TEST_F(ExplorerLoadsTest, AStaleLoadChangesNothing) {
  platform::CancelSignal releaseFirst;
  std::vector<bool> currentAfterWait;
  loop.spawn(loads.openWorkspaceTree([&](std::uint64_t generation) -> awaitable<void> {
    co_await releaseFirst.wait();
    currentAfterWait.push_back(loads.isCurrentTreeLoad(generation));
    throw std::runtime_error("late failure of the old load");
  }));
  loop.poll();
  // A retry while the first is still reading.
  loop.runUntilComplete(loads.openWorkspaceTree([&](std::uint64_t generation) -> awaitable<void> {
    currentAfterWait.push_back(loads.isCurrentTreeLoad(generation));
    co_return;
  }));
  releaseFirst.cancel();
  loop.poll();
  EXPECT_EQ(currentAfterWait, (std::vector{true, false}));
  EXPECT_EQ(loads.treeLoadError(), std::nullopt);
  // The finished current load took its watchdog with it.
  clock.advance(20s);
  loop.poll();
  EXPECT_EQ(loads.treeLoadError(), std::nullopt);
}

TEST_F(ExplorerLoadsTest, OnlyTheNewestIndexBuildIsKept) {
  platform::CancelSignal releaseSlow;
  loads.ensureFileIndex([&]() -> awaitable<std::vector<std::string>> {
    co_await releaseSlow.wait();
    co_return std::vector<std::string>{"stale.txt"};
  });
  loop.poll();
  EXPECT_TRUE(loads.fileIndexLoading());
  const auto slowGeneration = loads.fileIndexGeneration();
  // The find text was cleared, then typed again.
  loads.invalidateFileIndex();
  loads.ensureFileIndex([]() -> awaitable<std::vector<std::string>> { co_return std::vector<std::string>{"a.txt"}; });
  loop.poll();
  EXPECT_GT(loads.fileIndexGeneration(), slowGeneration + 1);
  EXPECT_EQ(loads.fileIndex(), std::vector<std::string>{"a.txt"});
  // A second ensure while an index exists builds nothing.
  loads.ensureFileIndex([]() -> awaitable<std::vector<std::string>> { throw std::runtime_error("not called"); });
  releaseSlow.cancel();
  loop.poll();
  EXPECT_EQ(loads.fileIndex(), std::vector<std::string>{"a.txt"});
  EXPECT_FALSE(loads.fileIndexLoading());
}

TEST_F(ExplorerLoadsTest, AFailedIndexWalkLeavesAnEmptyIndexAndAnErrorNotice) {
  loads.ensureFileIndex([]() -> awaitable<std::vector<std::string>> { throw std::runtime_error("walk failed"); });
  loop.poll();
  EXPECT_EQ(loads.fileIndex(), std::vector<std::string>{});
  EXPECT_EQ(loads.notice(), "파일 목록을 읽지 못했습니다");
  EXPECT_TRUE(loads.noticeIsError());
}

TEST(ExplorerSelection, FollowsAMovedFolderOnlyAtWholeSegments) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
      {"src/a/b.txt", "lib/a/b.txt"}, {"src", "lib"}, {"srcx/a", "srcx/a"}, {"other", "other"}, {std::nullopt, std::nullopt},
  };
  for (const auto& [selected, want] : cases) EXPECT_EQ(selectionAfterMove(selected, "src", "lib"), want);
}

}  // namespace
}  // namespace tarvik
