#include "app/agent_team/agent_team_resource_manager.hpp"

#include "app/agent_team/agent_resource_visibility.hpp"
#include "app/agent_team/agent_team_executor.hpp"
#include "app/agent_team/agent_team_feature.hpp"
#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"

#include <SDL2/SDL_video.h>

#include <gtest/gtest.h>

namespace tarvik {
namespace agent_team_resource_manager_test {

using namespace std::chrono_literals;

engine::Finder byKey(const std::string& key) { return engine::find::byKey(engine::ValueKey(key)); }

ResourceProcess process(int pid, int parent, std::int64_t rss, double cpu) {
  return ResourceProcess{.pid = pid, .parentPid = parent, .residentBytes = rss, .cpuSeconds = cpu};
}

/// Samples that grow by the given CPU seconds per call; folder sizes by path.
class StepReader final : public ResourceReader {
 public:
  awaitable<std::vector<ResourceProcess>> sample() override {
    // On two cores over 2 s the task's share rises 25 %, 37.5 %, 50 %; with 6.25 % for the
    // application and 18.75 % for the terminal, the last total is 75.0 %.
    constexpr double kTask[] = {0, 1.0, 2.5, 4.5, 6.5, 8.5, 10.5};
    const double i = samples;
    const double task = kTask[std::min(samples, 6)];
    ++samples;
    co_return std::vector<ResourceProcess>{process(1, 0, 300 << 20, 0.25 * i), process(10, 1, 120 << 20, task),
                                           process(11, 10, 40 << 20, 0), process(20, 1, 24 << 20, 0.75 * i)};
  }
  awaitable<std::int64_t> diskBytes(std::string path) override {
    if (path.ends_with("broken")) throw platform::UnsupportedError("디스크 스캔은 macOS와 Linux에서 지원합니다.");
    co_return path.ends_with("shop") ? std::int64_t{3} << 30 : std::int64_t{700} << 20;
  }
  int samples = 0;
};

class ResourceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { motion = std::make_unique<engine::ReducedMotion::Scope>(true); }

  std::vector<ResourceWorkspace> rows() {
    auto removable = [](ResourceWorkspace row, std::optional<std::string> failure) {
      row.check = [failure]() -> awaitable<void> {
        if (failure == "changes") throw WorktreeHasChanges({" M lib/main.dart", "?? notes.txt"});
        if (failure) throw platform::StateError(*failure);
        co_return;
      };
      row.remove = []() -> awaitable<void> { co_return; };
      row.forceRemove = []() -> awaitable<void> { co_return; };
      row.open = [] {};
      return row;
    };
    return {
        {.key = "project//home/u/shop", .projectPath = "/home/u/shop", .name = "shop", .path = "/home/u/shop",
         .status = "프로젝트"},
        removable({.key = "agent-team/r1/task-1", .projectPath = "/home/u/shop", .name = "결제 화면 정리",
                   .path = "/home/u/shop/.wt/task-1", .status = "실행 중", .branch = "tarvik/team/r1/task-1",
                   .processId = 10, .running = true, .stop = []() -> awaitable<void> { co_return; }},
                  std::nullopt),
        removable({.key = "agent-team/r1/task-2", .projectPath = "/home/u/shop", .name = "로그인 오류 수정",
                   .path = "/home/u/wt/task-2", .status = "검토", .branch = "tarvik/team/r1/task-2"},
                  std::nullopt),
        removable({.key = "agent-team/r1/task-3", .projectPath = "/home/u/shop", .name = "장바구니 테스트",
                   .path = "/home/u/wt/task-3-broken", .status = "검토", .branch = "tarvik/team/r1/task-3"},
                  "changes"),
        {.key = "terminal/7", .projectPath = "/home/u/blog", .name = "터미널 1", .path = "/home/u/blog",
         .status = "실행 중", .processId = 20, .running = true},
    };
  }

  std::unique_ptr<ResourceMonitor> makeMonitor(engine::WidgetTester& t) {
    reader = std::make_shared<StepReader>();
    return std::make_unique<ResourceMonitor>(
        t.loop().executor(), ResourceMonitor::Options{.reader = reader,
                                                      .rows = [this] { return rows(); },
                                                      .clock = &t.clock(),
                                                      .appPid = 1,
                                                      .cores = 2});
  }

  static engine::WidgetRef app(engine::WidgetRef home) {
    return kit::KuvoApp({.home = engine::ColoredBox({.color = engine::Color(0xFF17191C), .child = std::move(home)}),
                         .theme = views::TarvikTheme::dark(),
                         .darkTheme = views::TarvikTheme::dark(),
                         .themeMode = CoreThemeMode::dark});
  }

  /// Four samples two seconds apart: the totals have a trend.
  void sample(engine::WidgetTester& t, ResourceMonitor& monitor) {
    for (int i = 0; i < 4; ++i) {
      t.loop().runUntilComplete(monitor.refresh());
      t.clock().advance(2s);
    }
    t.loop().runUntilComplete(monitor.refreshCapacity());
  }

  const std::string& text(engine::WidgetTester& t, const std::string& key) {
    return t.widget<engine::Text>(byKey(key)).props.text;
  }

  std::unique_ptr<engine::ReducedMotion::Scope> motion;
  std::shared_ptr<StepReader> reader;
};

TEST_F(ResourceManagerTest, ProcessViewShowsRowTrendsOnlyAboveEightHundredFiftyWide) {
  for (const int width : {850, 851}) {
    SCOPED_TRACE(width);
    engine::WidgetTester t({static_cast<double>(width), 820});
    auto monitor = makeMonitor(t);
    sample(t, *monitor);
    t.pumpWidget(app(ResourceManager({.monitor = monitor.get(), .onClose = [] {}})));
    t.pumpAndSettle();
    EXPECT_EQ(text(t, "resources.metric.cpu.value"), "75.0%");
    EXPECT_EQ(t.widget<engine::Text>(byKey("resources.metric.cpu.value")).props.style.color,
              engine::Color(0xFFF04452));
    EXPECT_EQ(text(t, "resources.metric.disk.value"), "확인 불가");
    // A row with one CPU value or none still gets its trend's room on a wide window.
    EXPECT_EQ(t.exists(byKey("resources.trend.agent-team/r1/task-2")), width > 850);
    EXPECT_EQ(t.exists(byKey("resources.trend.agent-team/r1/task-1")), width > 850);
    t.tap(byKey("resources.expand.agent-team/r1/task-1"));
    t.pumpAndSettle();
    t.removeMouse();
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(engine::find::text("PID 11 · CPU 0.0% · 40.0 MB")));
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/resource_manager_process_" +
                                        std::to_string(width) + ".png");
    EXPECT_TRUE(result.matches) << result.message;
    monitor->dispose();
  }
}

TEST_F(ResourceManagerTest, CleanupViewScansOnceAndCountsNestedFoldersOnce) {
  engine::WidgetTester t({1100, 900});
  auto monitor = makeMonitor(t);
  t.pumpWidget(app(ResourceManager({.monitor = monitor.get(), .onClose = [] {}})));
  t.pumpAndSettle();
  t.tap(byKey("resources.cleanup"));
  t.pumpAndSettle();
  EXPECT_EQ(monitor->scanned().size(), 5u);
  t.tap(byKey("resources.process"));
  t.pumpAndSettle();
  t.tap(byKey("resources.cleanup"));
  t.pumpAndSettle();
  EXPECT_EQ(monitor->scanDone(), 5);  // no second check-only scan
  EXPECT_EQ(text(t, "resources.metric.cpu.value"), "스캔 전");

  t.tap(byKey("resources.scan"));
  t.pumpAndSettle();
  // The task worktree inside the project folder is not counted again: 3 GiB and two of 700 MiB.
  EXPECT_EQ(text(t, "resources.metric.cpu.value"), "4.37 GB");
  EXPECT_EQ(text(t, "resources.metric.memory.value"), "700.0 MB");
  EXPECT_TRUE(t.exists(byKey("resources.force.agent-team/r1/task-3")));
  t.tap(byKey("resources.select.agent-team/r1/task-2"));
  t.pumpAndSettle();
  EXPECT_EQ(monitor->selected(), std::vector<std::string>({"agent-team/r1/task-2"}));
  EXPECT_TRUE(t.exists(engine::find::text("선택 항목 삭제 (1)")));
  // The last row, with its forced removal and its failed measurement, in view.
  t.scroll(byKey("resources.list"), {0, 200});
  t.removeMouse();
  t.pump(std::chrono::milliseconds(600));
  t.pumpAndSettle();
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/resource_manager_cleanup.png");
  EXPECT_TRUE(result.matches) << result.message;

  // A query that matches nothing.
  t.enterText(byKey("resources.search"), "없는 이름");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("표시할 워크스페이스가 없습니다.")));
  EXPECT_EQ(text(t, "resources.metric.cpu.value"), "4.37 GB");
  monitor->dispose();
}

TEST_F(ResourceManagerTest, SamplingPausesWhileTheWindowIsHidden) {
  engine::WidgetTester t({1000, 800});
  auto monitor = makeMonitor(t);
  engine::ValueNotifier<bool> visible(false);
  monitor->start();
  t.pumpWidget(app(ResourceManager({.monitor = monitor.get(), .visibility = &visible, .onClose = [] {}})));
  t.pumpAndSettle();
  const int before = reader->samples;
  t.clock().advance(6s);
  t.pump();
  EXPECT_EQ(reader->samples, before);
  visible.setValue(true);
  t.pump();
  EXPECT_EQ(reader->samples, before + 1);
  t.clock().advance(2s);
  t.pump();
  EXPECT_EQ(reader->samples, before + 2);
  visible.setValue(false);
  t.clock().advance(6s);
  t.pump();
  EXPECT_EQ(reader->samples, before + 2);
  EXPECT_TRUE(monitor->cpuHistory().empty());
  monitor->dispose();

  using V = ResourceWindowVisibility;
  EXPECT_EQ(V::visibilityAfter(SDL_WINDOWEVENT_MINIMIZED), false);
  EXPECT_EQ(V::visibilityAfter(SDL_WINDOWEVENT_RESTORED), true);
  EXPECT_EQ(V::visibilityAfter(SDL_WINDOWEVENT_FOCUS_GAINED), true);
  EXPECT_EQ(V::visibilityAfter(SDL_WINDOWEVENT_FOCUS_LOST), std::nullopt);
}

TEST(ResourceSizeOf, CountsAFolderInsideAnotherMeasuredFolderOnce) {
  const std::vector<ResourceWorkspace> rows{{.key = "a", .path = "/w/shop/"}, {.key = "b", .path = "/w/shop/wt"},
                                            {.key = "c", .path = "/w/shopping"}, {.key = "d", .path = "/w/shop"},
                                            {.key = "e", .path = "/w/none"}};
  const std::map<std::string, std::int64_t> sizes{{"a", 10}, {"b", 4}, {"c", 5}, {"d", 12}};
  // "d" replaces "a" (same folder); "b" lies inside it; "/w/shopping" is a sibling.
  EXPECT_EQ(resourceSizeOf(rows, sizes), 17);
  EXPECT_EQ(resourceSizeOf({}, sizes), 0);
}

TEST_F(ResourceManagerTest, AFeatureThatRefusesToOpenShowsTheErrorAndTheButtonReturns) {
  engine::WidgetTester t({900, 700});
  AgentTeamFeature feature(
      t.loop().executor(),
      AgentTeamFeature::Options{.sandboxFactory = [] { return std::unique_ptr<AgentTeamSandbox>(); },
                                .processLauncher = std::make_shared<ToolchainProcessLauncher>(
                                    t.loop().executor(), ToolchainProcessLauncher::Options{}),
                                .clock = &t.clock()});
  t.loop().runUntilComplete(feature.close());
  t.pumpWidget(app(engine::Align({.alignment = engine::Alignment::topLeft(),
                                  .child = ResourceManagerButton({.feature = &feature})})));
  t.pumpAndSettle();
  t.tap(byKey("resources.open"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("리소스 관리자를 열지 못했습니다")));
  EXPECT_TRUE(t.exists(engine::find::textContaining(std::string(AgentTeamFeature::kClosedMessage))));
  EXPECT_TRUE(t.exists(engine::find::text("리소스 관리자 열림")));
  t.tap(byKey("resources.error.close"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("리소스 관리자")));
}

}  // namespace agent_team_resource_manager_test
}  // namespace tarvik
