#include "app/main_window/task_file_marks.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/log.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using Candidates = std::vector<TaskFileCandidate>;
using views::TarvikTaskFileMark;

/// A task source whose every call waits until the test releases it, then answers what the
/// test put in its slot (or throws when the slot says so).
struct GatedSource {
  struct Call {
    platform::WaitList gate;
    bool released = false;
    Candidates answer;
    bool fail = false;
  };
  std::deque<std::shared_ptr<Call>> calls;

  static awaitable<Candidates> run(std::shared_ptr<Call> call) {
    while (!call->released) co_await call->gate.wait();
    if (call->fail) throw std::runtime_error("no tasks file");
    co_return call->answer;
  }
  TaskFileWatch::TaskSource source() {
    return [this]() {
      auto call = std::make_shared<Call>();
      calls.push_back(call);
      return run(call);
    };
  }
  void release(std::size_t index, Candidates answer, bool fail = false) {
    auto& call = *calls.at(index);
    call.answer = std::move(answer);
    call.fail = fail;
    call.released = true;
    call.gate.notifyAll();
  }
};

std::string lowerKey(std::string_view path) {
  std::string key(path);
  if (key.starts_with("./")) key.erase(0, 2);
  return key;
}

struct TaskFileWatchTest : ::testing::Test {
  platform::EventLoop loop;
  GatedSource tasks;
  std::unique_ptr<TaskFileWatch> watch = std::make_unique<TaskFileWatch>(tasks.source(), lowerKey);
  int notified = 0;
  platform::Subscription listening = watch->addListener([this] { ++notified; });

  void startRefresh() {
    loop.spawn(watch->refresh(), "test");
    loop.poll();
  }
};

TEST_F(TaskFileWatchTest, OnlyTheNewestRefreshPublishes) {
  startRefresh();
  startRefresh();
  ASSERT_EQ(tasks.calls.size(), 2u);
  EXPECT_EQ(watch->generation(), 2u);

  tasks.release(1, {{"t2", {"lib/b.dart"}}});
  loop.poll();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(watch->markedPaths(), (std::set<std::string>{"lib/b.dart"}));

  // The older refresh answers last and is dropped.
  tasks.release(0, {{"t1", {"lib/a.dart"}}});
  loop.poll();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(watch->markedPaths(), (std::set<std::string>{"lib/b.dart"}));
  EXPECT_EQ(watch->fileKeySets().count("t1"), 0u);
}

TEST_F(TaskFileWatchTest, MarksAreKeyedThroughTheFileKey) {
  startRefresh();
  tasks.release(0, {{"t1", {"./lib/a.dart", "lib/b.dart"}}, {"t2", {"lib/a.dart"}}, {"t2", {"lib/a.dart"}}});
  loop.poll();
  EXPECT_TRUE(watch->isMarked("lib/a.dart"));
  EXPECT_TRUE(watch->isMarked("./lib/b.dart"));
  EXPECT_FALSE(watch->isMarked("lib/c.dart"));
  EXPECT_EQ(watch->marksOf("./lib/a.dart"), (std::vector<TarvikTaskFileMark>{{"t1"}, {"t2"}}));
  EXPECT_EQ(watch->fileKeySets().at("t1"), (std::set<std::string>{"lib/a.dart", "lib/b.dart"}));
}

TEST_F(TaskFileWatchTest, DismissHidesMarksButKeepsTheFileMarkedAcrossRefreshes) {
  watch->dismiss("lib/a.dart");  // nothing to dismiss yet
  EXPECT_EQ(notified, 0);

  startRefresh();
  tasks.release(0, {{"t1", {"lib/a.dart"}}});
  loop.poll();
  ASSERT_EQ(notified, 1);

  watch->dismiss("lib/a.dart");
  EXPECT_EQ(notified, 2);
  EXPECT_TRUE(watch->marksOf("lib/a.dart").empty());
  EXPECT_TRUE(watch->isMarked("lib/a.dart"));
  EXPECT_EQ(watch->markedPaths(), (std::set<std::string>{"lib/a.dart"}));
  watch->dismiss("lib/a.dart");  // already dismissed
  EXPECT_EQ(notified, 2);

  // A refresh keeps the dismissal; a new task on the same file shows.
  startRefresh();
  tasks.release(1, {{"t1", {"lib/a.dart"}}, {"t3", {"lib/a.dart"}}});
  loop.poll();
  EXPECT_EQ(watch->marksOf("lib/a.dart"), (std::vector<TarvikTaskFileMark>{{"t3"}}));
}

TEST_F(TaskFileWatchTest, AFailingSourceIsLoggedAndKeepsThePreviousMarks) {
  std::vector<std::string> lines;
  platform::setLogLevel(platform::LogLevel::debug);
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view logger, std::string_view message) {
    lines.push_back(std::string(logger) + ": " + std::string(message));
  });
  startRefresh();
  tasks.release(0, {{"t1", {"lib/a.dart"}}});
  loop.poll();
  startRefresh();
  tasks.release(1, {}, /*fail=*/true);
  loop.poll();
  platform::setLogSink(std::move(previous));
  platform::setLogLevel(platform::LogLevel::info);

  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(watch->isMarked("lib/a.dart"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "tarvik.crossing: 작업 목록을 읽지 못했습니다 — no tasks file");
}

TEST_F(TaskFileWatchTest, ARefreshThatEndsAfterDisposalOrDestructionChangesNothing) {
  startRefresh();
  watch->dispose();
  tasks.release(0, {{"t1", {"lib/a.dart"}}});
  loop.poll();
  EXPECT_FALSE(watch->isMarked("lib/a.dart"));

  auto other = std::make_unique<TaskFileWatch>(tasks.source(), lowerKey);
  loop.spawn(other->refresh(), "test");
  loop.poll();
  other.reset();
  tasks.release(1, {{"t1", {"lib/a.dart"}}});
  loop.poll();  // must not touch the destroyed watch
  SUCCEED();
}

}  // namespace
}  // namespace tarvik
