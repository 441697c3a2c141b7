#include "app/workspace/file_edit_lock_registry.hpp"
#include "app/workspace/json_field.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

/// One request for leases whose action runs until the test lets it finish.
struct Request {
  std::vector<std::string> log;
  platform::SharedResult<void> release;
  bool started = false;
  bool finished = false;
  std::exception_ptr error;
};

class LeaseTest : public testing::TempWorkspace {
 protected:
  std::shared_ptr<Request> request(FileEditLockRegistry& registry, std::vector<std::string> paths, std::string session,
                                   std::string task = "task") {
    auto r = std::make_shared<Request>();
    const auto waitingBefore = registry.waiting();
    boost::asio::co_spawn(loop.executor(), hold(registry, r, std::move(paths), std::move(session), std::move(task)),
                          [r](std::exception_ptr e) {
                            r->error = e;
                            r->finished = true;
                          });
    waitFor([&] { return r->started || r->finished || registry.waiting() > waitingBefore; });
    return r;
  }
  static awaitable<void> hold(FileEditLockRegistry& registry, std::shared_ptr<Request> r, std::vector<std::string> paths,
                              std::string session, std::string task) {
    std::function<awaitable<void>()> action = [r]() -> awaitable<void> {
      r->started = true;
      co_await r->release.get();
    };
    co_await registry.runWithLeases(std::move(paths), FileEditContext(task, session), std::move(action));
  }
  void finish(const std::shared_ptr<Request>& r) {
    r->release.set();
    waitFor([&] { return r->finished; });
    settle();
  }
  /// Runs the loop until `done` holds (file writes run on other threads meanwhile).
  void waitFor(const std::function<bool()>& done) {
    auto poll = [&done]() -> awaitable<void> {
      for (int i = 0; i < 2000 && !done(); ++i) {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(5));
        co_await timer.async_wait(boost::asio::use_awaitable);
      }
    };
    run(poll());
    ASSERT_TRUE(done());
  }
  /// Lets queued work, file writes included, run to rest.
  void settle() {
    auto pause = []() -> awaitable<void> {
      for (int i = 0; i < 5; ++i) {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(10));
        co_await timer.async_wait(boost::asio::use_awaitable);
      }
    };
    run(pause());
  }
  Json leaseFile() { return Json::parse(get(".tarvik/locks/edit_locks.json")); }
  static std::string errorText(const std::shared_ptr<Request>& r) {
    try {
      if (r->error) std::rethrow_exception(r->error);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(LeaseTest, OverlappingRequestsWaitInArrivalOrder) {
  FileEditLockRegistry registry(TarvikLayout(root), PathKeyNormalizer(false));
  auto a = request(registry, {"a", "lib"}, "s1");
  EXPECT_TRUE(a->started);
  EXPECT_EQ(leaseFile()["leases"].size(), 2u);
  EXPECT_EQ(leaseFile()["leases"]["lib"]["owner_session_id"], "s1");
  EXPECT_EQ(leaseFile()["leases"]["lib"]["renewed_at"].get<std::string>().back(), 'Z');

  auto b = request(registry, {"b", "a"}, "s2");
  auto c = request(registry, {"b"}, "s3");
  auto d = request(registry, {"lib/x.txt"}, "s4");
  auto e = request(registry, {"lib2/x", "libx"}, "s5");
  EXPECT_FALSE(b->started);
  EXPECT_FALSE(c->started);  // it overlaps b, which came first
  EXPECT_FALSE(d->started);
  EXPECT_TRUE(e->started);
  EXPECT_EQ(registry.waiting(), 3u);

  finish(a);
  waitFor([&] { return b->started && d->started; });
  EXPECT_FALSE(c->started);
  finish(b);
  waitFor([&] { return c->started; });
  for (const auto& r : {c, d, e}) finish(r);
  EXPECT_TRUE(registry.heldKeys().empty());
  EXPECT_EQ(get(".tarvik/locks/edit_locks.json"), R"({"version":1,"leases":{}})");
}

TEST_F(LeaseTest, KeysAreNormalisedAndReducedToTheirOutermostFolders) {
  FileEditLockRegistry folding(TarvikLayout(root), PathKeyNormalizer(true));
  auto a = request(folding, {"Lib/A.txt", "lib\\a.txt", "LIB"}, "s1");
  EXPECT_EQ(folding.heldKeys(), std::vector<std::string>{"lib"});
  auto b = request(folding, {"lib/a.txt"}, "s2");
  EXPECT_FALSE(b->started);
  finish(a);
  finish(b);

  FileEditLockRegistry sensitive(TarvikLayout(root), PathKeyNormalizer(false));
  auto c = request(sensitive, {"Lib/A.txt"}, "s1");
  auto d = request(sensitive, {"lib/a.txt"}, "s2");
  waitFor([&] { return d->started; });
  finish(c);
  finish(d);

  auto noSession = request(sensitive, {"x"}, "");
  try {
    std::rethrow_exception(noSession->error);
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.name(), "context.sessionId");
  }
  auto badPath = request(sensitive, {"../x"}, "s1");
  EXPECT_NE(errorText(badPath).find("relativePath"), std::string::npos);
  EXPECT_EQ(sensitive.waiting(), 0u);
}

TEST_F(LeaseTest, ASessionAskingAgainForWhatItHoldsFailsAtOnce) {
  FileEditLockRegistry registry(TarvikLayout(root), PathKeyNormalizer(false));
  std::string inner;
  std::function<awaitable<void>()> nested = [&]() -> awaitable<void> {
    std::function<awaitable<void>()> nothing = []() -> awaitable<void> { co_return; };
    std::vector<std::string> paths{"lib/a.txt"};
    FileEditContext context("t2", "s1");
    try {
      co_await registry.runWithLeases(std::move(paths), std::move(context), nothing);
    } catch (const platform::StateError& e) {
      inner = e.code();
    }
  };
  run(registry.runWithLeases({"lib"}, FileEditContext("t1", "s1"), nested));
  EXPECT_EQ(inner, "EDIT_LEASE_ALREADY_HELD");
  EXPECT_TRUE(registry.heldKeys().empty());
}

TEST_F(LeaseTest, EndingASessionDropsItsLeasesAndRevokesItsWaiters) {
  FileEditLockRegistry registry(TarvikLayout(root), PathKeyNormalizer(false));
  EXPECT_EQ(run(registry.releaseSession("nobody")), 0);
  EXPECT_FALSE(exists(".tarvik/locks/edit_locks.json"));

  auto held = request(registry, {"a", "b"}, "s1", "t1");
  auto other = request(registry, {"c"}, "s2");
  auto waiter = request(registry, {"c"}, "s1", "t1");
  auto behind = request(registry, {"a"}, "s3");
  EXPECT_EQ(run(registry.releaseSession("s1")), 2);
  waitFor([&] { return behind->started && waiter->finished; });
  EXPECT_EQ(errorText(waiter), "EditLeaseRevokedException(c, task=t1): 해제 트리거 1 — 세션 s1 종료");
  finish(held);  // its action ends; the lease it lost now belongs to `behind` and stays
  EXPECT_EQ(registry.heldKeys(), (std::vector<std::string>{"c", "a"}));
  finish(other);
  finish(behind);
}

TEST_F(LeaseTest, TheLeaseFileOutlivesARunAndIsDiscardedByTheNextRegistry) {
  {
    FileEditLockRegistry first(TarvikLayout(root), PathKeyNormalizer(false));
    auto a = request(first, {"a", "b"}, "s1");
    auto waiter = request(first, {"a"}, "s2");
    EXPECT_EQ(run(first.discardPersistedLeases()), 4);  // the file's two and the two held
    waitFor([&] { return waiter->finished; });
    EXPECT_NE(errorText(waiter).find("해제 트리거 3 — 앱 재기동"), std::string::npos);
    auto again = request(first, {"x", "y", "z"}, "s3");
    // The program stops here, with three leases on disk.
    EXPECT_EQ(leaseFile()["leases"].size(), 3u);
    finish(a);
    EXPECT_EQ(leaseFile()["leases"].size(), 3u);
    std::filesystem::copy_file(root / ".tarvik/locks/edit_locks.json", base / "saved.json");
    finish(again);
  }
  std::filesystem::copy_file(base / "saved.json", root / ".tarvik/locks/edit_locks.json",
                             std::filesystem::copy_options::overwrite_existing);
  FileEditLockRegistry restarted(TarvikLayout(root), PathKeyNormalizer(false));
  EXPECT_EQ(run(restarted.discardPersistedLeases()), 3);
  EXPECT_FALSE(exists(".tarvik/locks/edit_locks.json"));
  put(".tarvik/locks/edit_locks.json", "not json");
  EXPECT_EQ(run(restarted.discardPersistedLeases()), 0);
  EXPECT_FALSE(exists(".tarvik/locks/edit_locks.json"));
  EXPECT_EQ(run(restarted.discardPersistedLeases()), 0);
}

TEST_F(LeaseTest, AFailingActionReleasesItsLeasesAndKeepsItsError) {
  FileEditLockRegistry registry(TarvikLayout(root), PathKeyNormalizer(false));
  std::function<awaitable<void>()> failing = []() -> awaitable<void> { throw std::runtime_error("write failed"); };
  EXPECT_THROW(run(registry.runWithLeases({"a"}, FileEditContext("t", "s"), failing)), std::runtime_error);
  EXPECT_TRUE(registry.heldKeys().empty());
  EXPECT_EQ(leaseFile()["leases"].size(), 0u);
  std::function<awaitable<int>()> value = []() -> awaitable<int> { co_return 42; };
  EXPECT_EQ(run(registry.withLeases<int>({"a"}, FileEditContext("t", "s"), value)), 42);
}

}  // namespace
}  // namespace tarvik
