#include "platform/prefs/preferences_store.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/base/cores.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/atomic_file.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace tarvik::platform {
namespace {

class PreferencesStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("tarvik-prefs-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    file = dir / "tarvik" / "preferences.json";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::unique_ptr<PreferencesStore> open() { return loop.runUntilComplete(PreferencesStore::open(file)); }

  EventLoop loop;
  std::filesystem::path dir;
  std::filesystem::path file;
};

TEST_F(PreferencesStoreTest, ValuesSurviveReopenWithTheirTypes) {
  {
    auto store = open();
    EXPECT_FALSE(store->corruption());
    loop.runUntilComplete(store->setString("tarvik.last_folder", "/home/me/app"));
    loop.runUntilComplete(store->setBool("tarvik.flag", true));
    loop.runUntilComplete(store->setInt("tarvik.count", 7));
    loop.runUntilComplete(store->setStringList("tarvik.projects", {"a", "b"}));
    loop.runUntilComplete(store->remove("tarvik.flag"));
  }
  auto store = open();
  EXPECT_EQ(store->getString("tarvik.last_folder"), "/home/me/app");
  EXPECT_EQ(store->getInt("tarvik.count"), 7);
  EXPECT_EQ(store->getDouble("tarvik.count"), 7.0);
  EXPECT_EQ(store->getStringList("tarvik.projects"), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(store->containsKey("tarvik.flag"));
  EXPECT_EQ(store->getBool("tarvik.count"), std::nullopt);  // wrong type reads as absent
}

TEST_F(PreferencesStoreTest, ABurstOfChangesIsWrittenEvenWhenNobodyAwaits) {
  auto store = open();
  for (int i = 0; i < 50; ++i) {
    auto dropped = store->setInt("tarvik.n", i);  // never awaited
  }
  loop.run();
  EXPECT_EQ(open()->getInt("tarvik.n"), 49);
}

// A loop that goes away while a write is in flight takes the write with it; whoever waited
// for that write must go too, not stay parked on the store for ever holding it (and
// everything their own frames hold) alive.
TEST_F(PreferencesStoreTest, ALoopClosedDuringAWriteFreesItsWaiters) {
  auto waiterGone = std::make_shared<bool>(false);
  {
    EventLoop shortLived;
    auto store = PreferencesStore::openBlocking(shortLived.executor(), file);
    struct Sentinel {
      std::shared_ptr<bool> gone;
      ~Sentinel() { *gone = true; }
    };
    // Every pool thread is held, so the write is queued behind them: it cannot finish and
    // hand its completion back while the loop still runs, however the threads are scheduled.
    const unsigned poolThreads = std::max(2u, usableCoreCount());
    // Shared with the held threads, which may still be waking when this scope ends.
    struct Hold {
      std::mutex mutex;
      std::condition_variable changed;
      unsigned held = 0;
      bool released = false;
    };
    const auto hold = std::make_shared<Hold>();
    for (unsigned i = 0; i < poolThreads; ++i) {
      boost::asio::post(sharedThreadPool(), [hold] {
        std::unique_lock lock(hold->mutex);
        ++hold->held;
        hold->changed.notify_all();
        hold->changed.wait(lock, [&] { return hold->released; });
      });
    }
    {
      std::unique_lock lock(hold->mutex);
      hold->changed.wait(lock, [&] { return hold->held == poolThreads; });
    }
    shortLived.spawn([](PreferencesStore& store, std::shared_ptr<bool> gone) -> awaitable<void> {
      Sentinel sentinel{std::move(gone)};
      co_await store.setString("tarvik.a", "1");
    }(*store, waiterGone));
    shortLived.poll();  // the write is handed to the pool
    store.reset();
    EXPECT_FALSE(*waiterGone);
    {
      std::lock_guard lock(hold->mutex);
      hold->released = true;
    }
    hold->changed.notify_all();
    // The loop is destroyed without running the write's completion: closing it waits for
    // the write to hand that completion over, then drops it.
  }
  EXPECT_TRUE(*waiterGone);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(PreferencesStoreTest, CorruptFileIsKeptAsideAndReported) {
  std::filesystem::create_directories(file.parent_path());
  atomicReplace(file, "{\"tarvik.a\": 1,");  // cut off mid-write by another program
  auto store = open();
  ASSERT_TRUE(store->corruption());
  EXPECT_EQ(readFileBytes(store->corruption()->keptAt), "{\"tarvik.a\": 1,");
  EXPECT_TRUE(store->keys().empty());
  loop.runUntilComplete(store->setString("tarvik.b", "x"));
  // The kept copy is not overwritten by later writes.
  EXPECT_EQ(readFileBytes(store->corruption()->keptAt), "{\"tarvik.a\": 1,");
  EXPECT_EQ(open()->getString("tarvik.b"), "x");
}

TEST_F(PreferencesStoreTest, FailedWriteFailsTheChangeAndALaterChangeWritesAgain) {
  auto store = open();
  std::filesystem::create_directories(dir);
  // A regular file where the folder should be makes the write fail.
  atomicReplace(dir / "tarvik", "not a folder");
  EXPECT_ANY_THROW(loop.runUntilComplete(store->setString("tarvik.a", "1")));
  std::filesystem::remove(dir / "tarvik");
  loop.runUntilComplete(store->setString("tarvik.b", "2"));
  auto reopened = open();
  EXPECT_EQ(reopened->getString("tarvik.a"), "1");
  EXPECT_EQ(reopened->getString("tarvik.b"), "2");
}

TEST_F(PreferencesStoreTest, ReloadForgetsAChangeWhoseWriteFailedAndReadsOtherWriters) {
  auto store = open();
  loop.runUntilComplete(store->setString("tarvik.a", "kept"));
  std::filesystem::rename(dir / "tarvik", dir / "kept");
  atomicReplace(dir / "tarvik", "not a folder");
  EXPECT_ANY_THROW(loop.runUntilComplete(store->setString("tarvik.a", "refused")));
  EXPECT_EQ(store->getString("tarvik.a"), "refused");
  std::filesystem::remove(dir / "tarvik");
  std::filesystem::rename(dir / "kept", dir / "tarvik");
  // Another program changed the file meanwhile.
  {
    auto other = open();
    loop.runUntilComplete(other->setInt("tarvik.b", 2));
  }
  loop.runUntilComplete(store->reload());
  EXPECT_EQ(store->getString("tarvik.a"), "kept");
  EXPECT_EQ(store->getInt("tarvik.b"), 2);
  // A file that is not a JSON object fails the reload and keeps the values.
  atomicReplace(file, "[1]");
  EXPECT_THROW(loop.runUntilComplete(store->reload()), FormatError);
  EXPECT_EQ(store->getString("tarvik.a"), "kept");
}

TEST_F(PreferencesStoreTest, TextThatIsNotUtf8IsRefusedAndLaterChangesStillWrite) {
  auto store = open();
  loop.runUntilComplete(store->setString("tarvik.a", "kept"));
  // Linux file names may hold any bytes; JSON cannot.
  EXPECT_THROW((void)store->setString("tarvik.a", "/home/me/\xff.txt"), ArgumentError);
  EXPECT_THROW((void)store->setStringList("tarvik.list", {"ok", "\xc3"}), ArgumentError);
  EXPECT_THROW((void)store->setInt("tarvik.\xff", 1), ArgumentError);
  EXPECT_EQ(store->getString("tarvik.a"), "kept");
  EXPECT_FALSE(store->containsKey("tarvik.list"));
  loop.runUntilComplete(store->setString("tarvik.b", "2"));
  auto reopened = open();
  EXPECT_EQ(reopened->getString("tarvik.a"), "kept");
  EXPECT_EQ(reopened->getString("tarvik.b"), "2");
}

}  // namespace
}  // namespace tarvik::platform
