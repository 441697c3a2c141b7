#include "app/agent_team/agent_resource_monitor.hpp"

#include "app/agent_team/agent_team_executor.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>

namespace tarvik {
namespace agent_resource_monitor_test {

using namespace std::chrono_literals;

ResourceProcess proc(int pid, int parent, std::int64_t rss = 0, double cpu = 0) {
  return ResourceProcess{.pid = pid, .parentPid = parent, .residentBytes = rss, .cpuSeconds = cpu};
}

std::vector<int> pidsOf(const ResourceUsage& usage) {
  std::vector<int> pids;
  for (const auto& p : usage.processes) pids.push_back(p.pid);
  return pids;
}

TEST(AttributeResources, ChargesTheNearestOwnerAndEndsCycles) {
  // 1 is the application; 10 a task's agent with child 11 and grandchild 12; 20 a
  // terminal inside the task (a nearer owner for 21); 30 and 31 point at each other; 40
  // has no owner above it.
  const std::vector<ResourceProcess> sample{proc(1, 0, 100),  proc(10, 1, 10),  proc(11, 10, 11), proc(12, 11, 12),
                                            proc(20, 12, 20), proc(21, 20, 21), proc(30, 31, 30), proc(31, 30, 31),
                                            proc(40, 0, 40),  proc(50, 99, 50)};
  const std::unordered_map<int, std::string> owners{{1, "application"}, {10, "task"}, {20, "terminal"}};
  const auto usages = attributeResources(4, sample, owners, {}, 0);
  ASSERT_EQ(usages.size(), 3u);
  EXPECT_EQ(usages[0].first, "application");
  EXPECT_EQ(usages[1].first, "task");
  EXPECT_EQ(usages[2].first, "terminal");
  EXPECT_EQ(pidsOf(usages[0].second), std::vector<int>({1}));
  EXPECT_EQ(pidsOf(usages[1].second), std::vector<int>({10, 11, 12}));
  EXPECT_EQ(pidsOf(usages[2].second), std::vector<int>({20, 21}));
  EXPECT_EQ(usages[1].second.memoryBytes, 33);
  // The first sample has nothing to compare with.
  EXPECT_EQ(usages[1].second.cpuPercent, std::nullopt);
}

TEST(AttributeResources, CpuShareIsTheTickDeltaOverElapsedTimeAndCores) {
  const std::vector<ResourceProcess> before{proc(10, 1, 0, 5.0), proc(11, 10, 0, 1.0)};
  // 10 used 1 s more, 11 0.5 s more, 12 is new with 0.5 s; 2 s on 4 cores is 8 s of capacity.
  const std::vector<ResourceProcess> now{proc(10, 1, 0, 6.0), proc(11, 10, 0, 1.5), proc(12, 10, 0, 0.5)};
  const auto usages = attributeResources(4, now, {{10, "task"}}, before, 2.0);
  ASSERT_EQ(usages.size(), 1u);
  ASSERT_TRUE(usages[0].second.cpuPercent);
  EXPECT_DOUBLE_EQ(*usages[0].second.cpuPercent, 25.0);
  // A reused id (a smaller figure than before) counts as a new process.
  EXPECT_DOUBLE_EQ(*resourceCpuShare(1, proc(5, 1, 0, 0.2), &before[0], 1.0), 20.0);
}

TEST(ResourceBytes, UsesBinaryUnitsWithTheirDecimals) {
  const std::pair<std::optional<std::int64_t>, std::string> cases[] = {
      {std::nullopt, "측정되지 않음"},
      {0, "0.0 MB"},
      {1'048'576, "1.0 MB"},
      {1'073'741'823, "1024.0 MB"},
      {1'073'741'824, "1.00 GB"},
      {5'905'580'032, "5.50 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(resourceBytes(bytes), text);
}

/// Hands out the queued samples; with `hold`, a sample waits that long on the clock.
class ScriptedReader final : public ResourceReader {
 public:
  explicit ScriptedReader(platform::Clock& clock) : clock_(clock) {}
  awaitable<std::vector<ResourceProcess>> sample() override {
    ++samples;
    if (hold > platform::Duration::zero()) co_await clock_.sleepFor(hold);
    if (failure) throw platform::UnsupportedError(*failure);
    if (queue.empty()) co_return std::vector<ResourceProcess>{};
    auto next = queue.front();
    if (queue.size() > 1) queue.pop_front();
    co_return next;
  }
  awaitable<std::int64_t> diskBytes(std::string path) override {
    ++measured[path];
    if (path.find("unreadable") != std::string::npos) throw platform::UnsupportedError("측정 불가");
    co_return static_cast<std::int64_t>(path.size()) * 1024;
  }
  void dispose() override { ++disposed; }

  std::deque<std::vector<ResourceProcess>> queue;
  std::optional<std::string> failure;
  platform::Duration hold{};
  int samples = 0;
  int disposed = 0;
  std::map<std::string, int> measured;

 private:
  platform::Clock& clock_;
};

class ResourceMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader = std::make_shared<ScriptedReader>(clock);
    monitor = std::make_unique<ResourceMonitor>(
        loop.executor(), ResourceMonitor::Options{.reader = reader,
                                                  .rows = [this] { return rows; },
                                                  .clock = &clock,
                                                  .appPid = 1,
                                                  .cores = 2});
  }
  void TearDown() override {
    monitor->dispose();
    monitor.reset();
    loop.poll();
  }
  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  std::string failureOf(awaitable<void> work) {
    try {
      run(std::move(work));
    } catch (const std::exception& error) {
      return platform::errorText(error);
    }
    return "<no failure>";
  }

  /// A removable row whose check and removals are counted and can be made to fail.
  ResourceWorkspace removable(std::string key, std::string path) {
    ResourceWorkspace row{.key = key, .projectPath = "/p", .name = key, .path = std::move(path), .status = "검토"};
    row.check = [this, key]() -> awaitable<void> {
      ++checks[key];
      if (auto it = checkFailure.find(key); it != checkFailure.end()) {
        if (it->second == "changes") throw WorktreeHasChanges({" M a.txt"});
        throw platform::StateError(it->second);
      }
      co_return;
    };
    row.remove = [this, key]() -> awaitable<void> {
      removed.push_back(key);
      co_return;
    };
    row.forceRemove = [this, key]() -> awaitable<void> {
      forced.push_back(key);
      co_return;
    };
    return row;
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  std::shared_ptr<ScriptedReader> reader;
  std::vector<ResourceWorkspace> rows;
  std::unique_ptr<ResourceMonitor> monitor;
  std::map<std::string, int> checks;
  std::map<std::string, std::string> checkFailure;
  std::vector<std::string> removed;
  std::vector<std::string> forced;
};

TEST_F(ResourceMonitorTest, HistoriesKeepTheLastThirtySamplesAndAnOwnerWithoutUsageLosesItsOwn) {
  rows.push_back({.key = "task", .path = "/w", .processId = 10, .running = true});
  for (int i = 0; i < 32; ++i) {
    // The task's agent uses 0.4 s in each 2 s step: 10 % of two cores.
    reader->queue = {{proc(1, 0, 1000, 0.0), proc(10, 1, 24, 0.4 * i)}};
    run(monitor->refresh());
    clock.advance(2s);
  }
  ASSERT_EQ(monitor->cpuHistory().size(), 30u);
  EXPECT_EQ(monitor->memoryHistory().size(), 30u);
  EXPECT_NEAR(monitor->cpuHistory().back(), 10.0, 1e-9);
  EXPECT_DOUBLE_EQ(monitor->memoryHistory().front(), 1024.0);
  ASSERT_EQ(monitor->rowCpuHistory().at("task").size(), 30u);
  EXPECT_NEAR(monitor->processCpu().at(10), 10.0, 1e-9);
  EXPECT_TRUE(monitor->updatedAt().has_value());

  // The task stopped running: it owns nothing any more and its trend goes.
  rows[0].running = false;
  reader->queue = {{proc(1, 0, 1000, 0.0), proc(10, 1, 24, 20.0)}};
  run(monitor->refresh());
  EXPECT_FALSE(monitor->rowCpuHistory().contains("task"));
  EXPECT_EQ(pidsOf(*findResourceUsage(monitor->usages(), "application")), std::vector<int>({1, 10}));

  // A failed sample keeps the figures and shows its text form.
  reader->failure = "프로세스 측정은 macOS와 Linux에서 지원합니다.";
  run(monitor->refresh());
  EXPECT_EQ(monitor->error(), "Unsupported operation: 프로세스 측정은 macOS와 Linux에서 지원합니다.");
  EXPECT_EQ(monitor->memoryHistory().size(), 30u);
  reader->failure.reset();
  run(monitor->refresh());
  EXPECT_EQ(monitor->error(), std::nullopt);
}

TEST_F(ResourceMonitorTest, ASampleFinishingAfterPauseIsDroppedAndTheNextStartsAfresh) {
  reader->queue = {{proc(1, 0, 1000, 1.0)}};
  run(monitor->refresh());
  clock.advance(2s);
  run(monitor->refresh());
  ASSERT_EQ(monitor->memoryHistory().size(), 2u);
  const auto usages = monitor->usages();
  const auto updatedAt = monitor->updatedAt();

  reader->hold = 1s;
  reader->queue = {{proc(1, 0, 5000, 3.0)}};
  loop.spawn(monitor->refresh());
  loop.poll();
  EXPECT_TRUE(monitor->refreshing());
  monitor->pause();
  clock.advance(1s);
  loop.poll();
  EXPECT_FALSE(monitor->refreshing());
  EXPECT_EQ(monitor->usages(), usages);
  EXPECT_EQ(monitor->updatedAt(), updatedAt);
  EXPECT_TRUE(monitor->memoryHistory().empty());

  // Started again: an immediate sample with no previous one, then one every two seconds.
  reader->hold = {};
  const int before = reader->samples;
  monitor->start();
  loop.poll();
  EXPECT_EQ(reader->samples, before + 1);
  EXPECT_EQ(findResourceUsage(monitor->usages(), "application")->cpuPercent, std::nullopt);
  EXPECT_TRUE(monitor->capacityChecked());
  monitor->start();  // a timer runs already
  clock.advance(2s);
  loop.poll();
  EXPECT_EQ(reader->samples, before + 2);
  monitor->pause();
  clock.advance(10s);
  loop.poll();
  EXPECT_EQ(reader->samples, before + 2);
}

TEST_F(ResourceMonitorTest, ScanRecordsSizesAndChecksOncePerPathAndSelectAllTogglesTheEligible) {
  rows = {removable("a", "/w/a"), removable("b", "/w/b"), removable("c", "/w/c"),
          {.key = "project//p", .path = "/w/a"},
          {.key = "running", .path = "/unreadable", .running = true}};
  checkFailure["c"] = "changes";
  run(monitor->scan());
  EXPECT_EQ(monitor->scanDone(), 5);
  EXPECT_EQ(monitor->scanTotal(), 5);
  EXPECT_EQ(reader->measured["/w/a"], 1);  // shared by "a" and the project row
  EXPECT_EQ(monitor->sizes().at("project//p"), 4 * 1024);
  EXPECT_EQ(monitor->sizeErrors().at("running"), "Unsupported operation: 측정 불가");
  EXPECT_EQ(monitor->checkErrors().at("running"), "Bad state: 실행 중인 작업");
  EXPECT_EQ(monitor->checkErrors().at("project//p"), "Bad state: 등록된 프로젝트 · 삭제 대상 아님");
  EXPECT_TRUE(monitor->changes().contains("c"));
  EXPECT_TRUE(monitor->canForce(rows[2]));
  EXPECT_TRUE(monitor->eligible(rows[0]));
  EXPECT_FALSE(monitor->eligible(rows[2]));

  // None eligible among the given rows: nothing changes.
  monitor->selectAll({rows[2], rows[3], rows[4]});
  EXPECT_TRUE(monitor->selected().empty());
  monitor->toggle(rows[1]);
  monitor->selectAll(rows);
  EXPECT_EQ(monitor->selected(), std::vector<std::string>({"b", "a"}));
  monitor->selectAll({rows[0]});
  EXPECT_EQ(monitor->selected(), std::vector<std::string>({"b"}));
  monitor->toggle(rows[3]);  // not eligible
  EXPECT_EQ(monitor->selected(), std::vector<std::string>({"b"}));
}

TEST_F(ResourceMonitorTest, RemovalChecksAgainAndRefusesARowThatChangedSinceTheScan) {
  rows = {removable("a", "/w/a"), removable("b", "/w/b"), removable("c", "/w/c")};
  run(monitor->scan(false));
  EXPECT_TRUE(reader->measured.empty());
  monitor->selectAll(rows);
  ASSERT_EQ(monitor->selected().size(), 3u);
  // After the scan, "b" started again and "c" gained changes.
  rows[1].running = true;
  checkFailure["c"] = "changes";
  run(monitor->removeSelected());
  EXPECT_EQ(removed, std::vector<std::string>({"a"}));
  EXPECT_EQ(checks["a"], 2);
  EXPECT_EQ(monitor->removeErrors().at("b"), "Bad state: 실행 상태가 변경되어 정리할 수 없습니다.");
  EXPECT_EQ(monitor->checkErrors().at("c"), monitor->removeErrors().at("c"));
  EXPECT_TRUE(monitor->changes().contains("c"));
  EXPECT_TRUE(monitor->selected().empty());
  EXPECT_FALSE(monitor->scanned().contains("a"));
  EXPECT_FALSE(monitor->removing());

  // A forced removal checks again: a locked worktree stops it, changed content does not.
  checkFailure["c"] = "잠긴 워크트리입니다.";
  EXPECT_EQ(failureOf(monitor->forceRemove("c")), "Bad state: 잠긴 워크트리입니다.");
  EXPECT_TRUE(forced.empty());
  checkFailure["c"] = "changes";
  run(monitor->forceRemove("c"));
  EXPECT_EQ(forced, std::vector<std::string>({"c"}));
  EXPECT_FALSE(monitor->removeErrors().contains("c"));
  EXPECT_EQ(failureOf(monitor->forceRemove("a")), "Bad state: 작업 상태가 변경되어 강제로 정리할 수 없습니다.");
}

TEST_F(ResourceMonitorTest, ForcedRemovalDuringAScanIsRefusedAndDisposeStopsEverything) {
  ResourceWorkspace row = removable("a", "/w/a");
  row.check = [this]() -> awaitable<void> { co_await clock.sleepFor(1s); };
  rows = {row};
  loop.spawn(monitor->scan(false));
  loop.poll();
  ASSERT_TRUE(monitor->scanning());
  EXPECT_EQ(failureOf(monitor->forceRemove("a")), "Bad state: 다른 정리가 진행 중입니다. 잠시 후 다시 시도해 주세요.");
  int notified = 0;
  auto listening = monitor->addListener([&] { ++notified; });
  monitor->dispose();
  EXPECT_EQ(reader->disposed, 1);
  clock.advance(1s);
  loop.poll();
  EXPECT_EQ(notified, 0);
  monitor->start();
  run(monitor->refresh());
  EXPECT_EQ(reader->samples, 0);
}

}  // namespace agent_resource_monitor_test
}  // namespace tarvik
