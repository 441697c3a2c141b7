// The logs page over a fetched batch of 2,000 events, side by side with the plainest form of
// the same work in one run.
// Scrolling: the page's results list moves by one page per frame; the baseline moves an
// engine `ListView` of the same 2,000 rows (time, level, source and message as plain texts
// of the same fonts, widths and padding, with the same divider) in a viewport of the same
// size by the same page. Goal: at most 1.5 times the baseline and under 8.3 ms a frame.
// Typing: a key press in the page's search field (down, the committed character, up; or
// Backspace) to the painted frame, over the 2,000 events against the same page over an empty
// batch. Both type the same sequence, which narrows the shown events and widens them again.
// Goal: at most twice the empty page; BM_LogsSearchKeyPress2000VsEmptyPage types on both in
// the same iterations and reports the ratio of each repetition.
// The batch is fetched once at start through the stand-in `aws` of the projects' tests.
#include "app/contracts/wire/iso_time.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/projects/operational_log_configuration.hpp"
#include "app/projects/operational_log_controller.hpp"
#include "app/projects/views/deployment_presentation.hpp"
#include "app/projects/views/operational_logs_page.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "bench/busy_cores.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using engine::WidgetRef;
using namespace std::chrono_literals;

constexpr int kEvents = 2000;
constexpr std::size_t kPageSize = 200;
const engine::Size kWindow{1100, 760};
const std::string kGroup = "arn:aws:logs:ap-northeast-2:123456789012:log-group:/app/shop";

engine::Key key(const std::string& k) { return engine::ValueKey(k); }

/// The message of event `n`: API errors, warnings and the worker's information, some long
/// enough to take the row's second line, some Korean.
Json lineOf(int n) {
  switch (n % 5) {
    case 0:
      return {{"level", "error"}, {"message", "Payment failed for order " + std::to_string(n) + ": card declined"}, {"source", "api"}};
    case 1:
      return {{"level", "warning"},
              {"message", "Slow query on orders (" + std::to_string(100 + n % 400) +
                              " ms): SELECT id, total, status FROM orders WHERE customer_id = ? ORDER BY created_at DESC"},
              {"source", "db"}};
    case 2:
      return {{"level", "info"}, {"message", "주문 " + std::to_string(n) + " 결제 완료 · 배송 준비 중"}, {"source", "worker"}};
    case 3:
      return {{"level", "debug"}, {"message", "cache hit catalogue/page/" + std::to_string(n % 40)}, {"source", "web"}};
    default:
      return {{"level", "info"}, {"message", "GET /api/orders 200 latency=" + std::to_string(n % 90) + "ms user=kim"}, {"source", "api"}};
  }
}

/// An app folder connected to a log group, the stand-in `aws` and its fixtures, the
/// launcher and the controller, over `events` events (none for the empty batch).
struct LogsFixture {
  explicit LogsFixture(engine::WidgetTester& t, int events) : t(t) {
    root = fs::temp_directory_path() / ("tarvik-bench-project-views-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(events));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "aws-fixtures");
    fs::create_directories(root / "Shop");
    fs::copy_file(TARVIK_FAKE_AWS, root / "bin" / "aws");
    std::ofstream(root / "aws-fixtures" / "identity.json")
        << R"({"Account":"123456789012","Arn":"arn:aws:sts::123456789012:assumed-role/dev/kim"})";
    // Pages of 200 events, as the reader asks for them.
    int page = 0;
    int n = 0;
    do {
      Json list = Json::array();
      for (; n < events && list.size() < kPageSize; ++n) {
        list.push_back(Json{{"eventId", "id-" + std::to_string(n)},
                            {"logStreamName", n % 5 == 0 ? "web/1" : "worker/2"},
                            {"message", lineOf(n).dump()},
                            {"timestamp", 1735689600000 + n * 1000},
                            {"ingestionTime", 1735689600000 + n * 1000}});
      }
      Json body{{"events", std::move(list)}};
      if (n < events) body["nextToken"] = "t" + std::to_string(page + 1);
      const std::string name = page == 0 ? "first" : "t" + std::to_string(page);
      std::ofstream(root / "aws-fixtures" / ("page-" + name + ".json")) << body.dump();
      ++page;
    } while (n < events);
    this->events = static_cast<std::size_t>(events);

    entry.path = (root / "Shop").string();
    entry.name = "Shop";
    ToolchainProcessLauncher::Options options;
    options.parentEnvironment = EnvironmentMap{{"PATH", (root / "bin").string() + ":/usr/bin:/bin"}, {"HOME", root.string()}};
    launcher = std::make_unique<ToolchainProcessLauncher>(t.loop().executor(), options);

    OperationalLogConfigurationStore store(entry.path);
    bool saved = false;
    boost::asio::co_spawn(
        t.loop().context(),
        store.save(OperationalLogConfiguration(
                       {{DeploymentEnvironment::production, OperationalLogConnection(kGroup, "default", "ap-northeast-2")}}),
                   []() -> awaitable<void> { co_return; }, std::nullopt),
        [&](std::exception_ptr) { saved = true; });
    t.runAsync([&] { return saved; });

    OperationalLogControllerInputs inputs;
    inputs.projects = [this] { return std::vector<ProjectEntry>{entry}; };
    inputs.launcher = launcher.get();
    inputs.remoteAllowed = [] { return true; };
    inputs.trusted = [](std::string) -> awaitable<void> { co_return; };
    inputs.confirmAccess = [](std::string) -> awaitable<void> { co_return; };
    inputs.now = [] { return parseIsoDateTime("2025-01-01T01:00:00Z"); };
    controller = std::make_unique<OperationalLogController>(std::move(inputs));
  }
  ~LogsFixture() {
    t.pumpWidget(engine::SizedBox({}));
    controller->dispose();
    fs::remove_all(root);
  }

  WidgetRef app(WidgetRef home) const {
    const kit::ThemeData& theme = views::TarvikTheme::dark();
    return kit::KuvoApp({.home = engine::ColoredBox({.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                                     .child = std::move(home)}),
                         .theme = theme,
                         .darkTheme = theme,
                         .themeMode = CoreThemeMode::dark});
  }

  /// Shows the page and waits for its first fetch.
  void showPage() {
    t.pumpWidget(app(OperationalLogsPage({.controller = controller.get(),
                                          .preferredProjectPath = entry.path,
                                          .saveExport = [](std::string, OperationalLogController::ExportProducer)
                                              -> awaitable<bool> { co_return false; }})));
    t.pump();
    t.runAsync([&] { return controller->batch() != nullptr && !controller->loading(); });
    for (int i = 0; i < 10; ++i) t.pump(50ms);
    if (!controller->batch() || controller->batch()->events.size() != events) {
      throw std::runtime_error("the logs page did not fetch its batch: " +
                               controller->failureMessage().value_or("no failure message"));
    }
  }
  engine::WidgetTester& t;
  std::size_t events = 0;
  fs::path root;
  ProjectEntry entry;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::unique_ptr<OperationalLogController> controller;
};

/// The position of the scrollable inside the element keyed `k`.
engine::ScrollPosition& positionInside(engine::WidgetTester& t, const std::string& k) {
  const engine::Element* outer = &t.element(engine::find::byKey(key(k)));
  auto inside = [outer](const engine::Element& e) {
    for (const engine::Element* p = e.parent(); p != nullptr; p = p->parent()) {
      if (p == outer) return true;
    }
    return false;
  };
  auto& element = t.element({.matches = [&](const engine::Element& e) {
                               return typeid(e.widget()) == typeid(engine::Scrollable) && inside(e);
                             },
                             .description = "the scrollable in " + k});
  return dynamic_cast<engine::ScrollableState&>(dynamic_cast<engine::StatefulElement&>(element).state()).position();
}

/// Moves the list by one viewport per frame, from the top again at its end; the text layouts
/// are dropped each time round, so that every page lays out rows that no earlier frame did.
void scrollPages(benchmark::State& state, engine::WidgetTester& t, engine::ScrollPosition& position) {
  engine::clearTextLayoutCache();
  const double page = position.viewportDimension();
  double offset = 0;
  for (auto _ : state) {
    offset += page;
    if (offset > position.maxScrollExtent()) {
      state.PauseTiming();
      offset = 0;
      engine::clearTextLayoutCache();
      state.ResumeTiming();
    }
    position.jumpTo(offset);
    t.pump();
    benchmark::DoNotOptimize(t.host().lastDamage());
  }
  state.counters["page_px"] = page;
}

void BM_LogsPageScrollPage(benchmark::State& state) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t(kWindow);
  LogsFixture f(t, kEvents);
  f.showPage();
  scrollPages(state, t, positionInside(t, "operational.logs.rows"));
  state.SetLabel("logs page, 2,000 events, one page per frame");
}
BENCHMARK(BM_LogsPageScrollPage)->Unit(benchmark::kMicrosecond);

/// The same rows as plain engine texts: four cells of the same widths, fonts and gap, the
/// same padding and divider, no badge, tooltip or semantics.
WidgetRef plainRow(const OperationalLogEvent& e, bool divider) {
  const DeploymentTextOptions mono{.color = engine::Color(0xFF9BA1AB), .maxLines = 2, .mono = true, .size = 12};
  return engine::Container(
      {.padding = engine::EdgeInsets::symmetric(16, 10),
       .decoration = divider ? std::optional<engine::BoxDecoration>(engine::BoxDecoration{
                                   .border = engine::Border{.bottom = engine::BorderSide{engine::Color(0x14FFFFFF), 1,
                                                                                         engine::BorderStyle::solid}}})
                             : std::nullopt,
       .child = engine::Row(
           {.crossAxisAlignment = engine::CrossAxisAlignment::start,
            .spacing = 12,
            .children = {engine::SizedBox({.width = 64, .child = deploymentText(operationalLogClock(e.timestamp), mono)}),
                         engine::SizedBox({.width = 72, .child = deploymentText(std::string(labelOf(e.level)), {.size = 12})}),
                         engine::SizedBox({.width = 80, .child = deploymentText(e.source, mono)}),
                         engine::Expanded({.child = deploymentText(e.message, {.maxLines = 2, .mono = true, .size = 12})})}})});
}

void BM_Baseline_EngineListViewScrollPage(benchmark::State& state) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t(kWindow);
  LogsFixture f(t, kEvents);
  f.showPage();
  // The same rows in a viewport of the same size as the page's list.
  const auto events = f.controller->sharedVisibleEvents();
  const auto viewport = t.getSize(engine::find::byKey(key("operational.logs.rows")));
  engine::WidgetTester plain(kWindow);
  plain.pumpWidget(f.app(engine::Align(
      {.alignment = engine::Alignment::topLeft(),
       .child = engine::SizedBox({.width = viewport.width,
                                  .height = viewport.height,
                                  .child = engine::ListView({.key = key("baseline.rows"),
                                                             .itemCount = static_cast<int>(events->size()),
                                                             .itemBuilder = [events](engine::BuildContext&, int i) -> WidgetRef {
                                                               const auto index = static_cast<std::size_t>(i);
                                                               return plainRow((*events)[index], index + 1 < events->size());
                                                             }})})})));
  plain.pump();
  scrollPages(state, plain, positionInside(plain, "baseline.rows"));
  state.SetLabel("engine ListView of the same rows, one page per frame");
}
BENCHMARK(BM_Baseline_EngineListViewScrollPage)->Unit(benchmark::kMicrosecond);

/// The logs page over `events` events with its search field focused, typing one key at a
/// time: "f", "a", "i" narrow the events, three Backspaces widen them again.
struct SearchTyping {
  explicit SearchTyping(int events) : f(t, events) {
    f.showPage();
    t.tap(engine::find::byKey(key("operational.logs.search")));
    t.pump();
    if (t.dispatcher().textInputClient() == nullptr) throw std::runtime_error("the search field took no focus");
    press('f');
    if (f.controller->search() != "f") throw std::runtime_error("the key press did not reach the search");
    press('\b');
  }

  void press(char c) {
    if (c == '\b') {
      t.sendKeyEvent(engine::LogicalKeyboardKey::backspace);
    } else {
      const auto k = engine::LogicalKeyboardKey::character(static_cast<char32_t>(c));
      t.sendKeyDown(k, {}, std::string(1, c));
      t.typeText(std::string(1, c));
      t.sendKeyUp(k);
    }
    t.pump();
    benchmark::DoNotOptimize(t.host().lastDamage());
  }

  /// The next key of the sequence, timed.
  double pressNext() {
    const auto start = std::chrono::steady_clock::now();
    press(kKeys[next++ % kKeys.size()]);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  static constexpr std::array<char, 6> kKeys{'f', 'a', 'i', '\b', '\b', '\b'};
  engine::WidgetTester t{kWindow};
  LogsFixture f;
  std::size_t next = 0;
};

void BM_LogsSearchKeyPress2000(benchmark::State& state) {
  engine::ReducedMotion::Scope motion(true);
  SearchTyping typing(kEvents);
  for (auto _ : state) typing.pressNext();
  state.SetLabel("search key press to frame, 2,000 events");
}
BENCHMARK(BM_LogsSearchKeyPress2000)->Unit(benchmark::kMicrosecond);

void BM_Baseline_LogsSearchKeyPressEmpty(benchmark::State& state) {
  engine::ReducedMotion::Scope motion(true);
  SearchTyping typing(0);
  for (auto _ : state) typing.pressNext();
  state.SetLabel("the same key presses over an empty batch");
}
BENCHMARK(BM_Baseline_LogsSearchKeyPressEmpty)->Unit(benchmark::kMicrosecond);

// Both pages in one run, the same key on each in every iteration, and which goes first
// swapped every iteration; each repetition reports its own ratio (goal: at most 2). The
// argument is the number of busy threads beside it (pin the run to two cores to share them).
void BM_LogsSearchKeyPress2000VsEmptyPage(benchmark::State& state) {
  engine::ReducedMotion::Scope motion(true);
  SearchTyping full(kEvents);
  SearchTyping empty(0);
  bench::BusyCores busy(static_cast<int>(state.range(0)));
  double fullSeconds = 0;
  double emptySeconds = 0;
  bool fullFirst = true;
  for (auto _ : state) {
    if (fullFirst) {
      fullSeconds += full.pressNext();
      emptySeconds += empty.pressNext();
    } else {
      emptySeconds += empty.pressNext();
      fullSeconds += full.pressNext();
    }
    fullFirst = !fullFirst;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["events_us"] = fullSeconds / n * 1e6;
  state.counters["empty_us"] = emptySeconds / n * 1e6;
  state.counters["ratio"] = fullSeconds / emptySeconds;
}
BENCHMARK(BM_LogsSearchKeyPress2000VsEmptyPage)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(600)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false)
    ->Arg(0)
    ->Arg(2);

}  // namespace
}  // namespace tarvik

int main(int argc, char** argv) {
  tarvik::views::ensureTarvikFontsRegistered();
  tarvik::views::registerTarvikIcons();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
