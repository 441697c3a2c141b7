#include "app/cloud/desktop_product_analytics.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

class MemoryInstallationStore : public AnalyticsInstallationStore {
 public:
  awaitable<std::optional<std::string>> read() override { co_return id; }
  awaitable<void> write(std::string value) override {
    id = std::move(value);
    ++writes;
    co_return;
  }
  std::optional<std::string> id;
  int writes = 0;
};

class Analytics : public ::testing::Test {
 protected:
  void SetUp() override {
    analytics = std::make_unique<DesktopProductAnalytics>(
        store,
        [this](std::string method, Json body) -> awaitable<Json> {
          std::string entry = method;
          if (method == "track") entry += ":" + body["eventName"].get<std::string>();
          if (method == "close") entry += ":" + body["token"].get<std::string>();
          calls.push_back(entry);
          if (method == "open") {
            if (body["platform"] != "linux") throw std::runtime_error("wrong platform");
            if (!giveTokens) co_return Json::object();
            co_return Json{{"token", "t" + std::to_string(++opened)}};
          }
          co_return Json::object();
        },
        [this] { return identity; }, "0.1.26", clock, [this](awaitable<void> task) { loop.spawn(std::move(task)); });
  }
  void TearDown() override { analytics->dispose(); }

  void start() {
    loop.runUntilComplete(analytics->start());
    clock.flush();
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  MemoryInstallationStore store;
  std::unique_ptr<DesktopProductAnalytics> analytics;
  std::vector<std::string> calls;
  std::optional<std::string> identity;
  bool giveTokens = true;
  int opened = 0;
};

TEST_F(Analytics, ReplacesAnInvalidInstallationIdAndKeepsAValidOne) {
  store.id = std::string(15, 'a');
  start();
  ASSERT_TRUE(store.id);
  EXPECT_EQ(store.id->size(), 32u);
  EXPECT_EQ(store.writes, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"open", "heartbeat"}));
}

TEST_F(Analytics, SignInClosesTheOldSessionThenOpensAndTracksInOrder) {
  store.id = std::string(20, 'v');
  start();
  calls.clear();
  identity = "user-1";
  analytics->signedIn();
  clock.flush();
  EXPECT_EQ(calls, (std::vector<std::string>{"close:t1", "open", "heartbeat", "track:login_succeeded"}));
  calls.clear();
  clock.advance(30s);  // heartbeat only; the event went out once
  EXPECT_EQ(calls, (std::vector<std::string>{"heartbeat"}));
}

TEST_F(Analytics, ActivityIsCountedOncePerMinuteAndOnlyInTheForeground) {
  store.id = std::string(20, 'v');
  start();
  calls.clear();
  analytics->activity();
  clock.flush();
  analytics->activity();  // within 60 s: ignored
  clock.flush();
  EXPECT_EQ(calls, (std::vector<std::string>{"heartbeat", "track:ide_activity"}));
  calls.clear();

  analytics->foreground(false);
  clock.advance(61s);
  analytics->activity();  // in the background: not counted
  clock.flush();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "track:ide_activity"), 0);
}

TEST_F(Analytics, OpenWithoutATokenSendsNothingElse) {
  giveTokens = false;
  store.id = std::string(20, 'v');
  start();
  EXPECT_EQ(calls, (std::vector<std::string>{"open"}));
}

}  // namespace
}  // namespace tarvik
