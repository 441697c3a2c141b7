// One read of a deployed app's logs, side by side in one run: the log reader through the
// stand-in `aws` (identity, then 10 pages of 200 events, each page about 1.9 MB) against
// `cat` of the same 10 pages, each parsed as bare JSON, through the same launcher and loop.
// The figure to read is the ratio of the two times; each run also reports the longest the
// event loop went without serving its 1 ms ticker (`max_stall_ms`). Two more runs tell the
// decoding's share apart from the processes': the pages parsed bare in memory, and parsed
// and converted as the reader does.

#include "app/contracts/wire/iso_time.hpp"
#include "app/projects/cloud_watch_log_reader.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/event_loop.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tarvik;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kPages = 10;
constexpr int kEventsPerPage = 200;
constexpr std::size_t kMessageBytes = 9300;
const std::string kGroup = "arn:aws:logs:ap-northeast-2:123456789012:log-group:/app/shop";

std::string pageToken(int page) {
  if (page == 0) return "first";
  std::string token = "t";
  token += std::to_string(page);
  return token;
}

/// The stand-in `aws` on PATH and its fixtures: the caller's identity and the 10 pages,
/// half of the lines structured JSON, half plain text.
struct LogFixture {
  fs::path root = fs::temp_directory_path() / ("tarvik-bench-logs-" + std::to_string(::getpid()));
  std::size_t pageBytes = 0;

  LogFixture() {
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "aws-fixtures");
    fs::copy_file(TARVIK_FAKE_AWS, root / "bin" / "aws");
    std::ofstream(root / "aws-fixtures" / "identity.json")
        << R"({"Account":"123456789012","Arn":"arn:aws:sts::123456789012:assumed-role/dev/kim"})";
    const std::string words = "GET /api/orders 200 주문 목록 응답 latency=12ms user=kim cart=3 ";
    std::string text;
    while (text.size() < kMessageBytes) text += words;
    text.resize(kMessageBytes - 40);
    // Cut at a character boundary.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    for (int page = 0; page < kPages; ++page) {
      Json events = Json::array();
      for (int i = 0; i < kEventsPerPage; ++i) {
        const int n = page * kEventsPerPage + i;
        const std::string message =
            n % 2 == 0 ? Json{{"level", "info"}, {"message", text}, {"source", "api"}}.dump() : text;
        events.push_back(Json{{"eventId", "id-" + std::to_string(n)}, {"logStreamName", "web/1"},
                              {"message", message}, {"timestamp", 1735689600000 + n},
                              {"ingestionTime", 1735689600000 + n}});
      }
      Json body{{"events", std::move(events)}};
      if (page + 1 < kPages) body["nextToken"] = pageToken(page + 1);
      const std::string dumped = body.dump();
      pageBytes = std::max(pageBytes, dumped.size());
      std::ofstream(root / "aws-fixtures" / ("page-" + pageToken(page) + ".json"), std::ios::binary) << dumped;
    }
  }
  ~LogFixture() { fs::remove_all(root); }

  std::unique_ptr<ToolchainProcessLauncher> launcher(boost::asio::any_io_executor executor) const {
    ToolchainProcessLauncher::Options options;
    options.parentEnvironment = EnvironmentMap{{"PATH", (root / "bin").string() + ":/usr/bin:/bin"},
                                               {"HOME", root.string()}};
    return std::make_unique<ToolchainProcessLauncher>(executor, options);
  }
  fs::path page(int n) const { return root / "aws-fixtures" / ("page-" + pageToken(n) + ".json"); }
};

const LogFixture& fixture() {
  static const LogFixture made;
  return made;
}

/// Wakes every millisecond while `running` and keeps the longest gap between two wakes.
awaitable<void> tickLoop(const bool& running, std::chrono::steady_clock::duration& longest) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  auto last = std::chrono::steady_clock::now();
  while (running) {
    timer.expires_after(std::chrono::milliseconds(1));
    co_await timer.async_wait(boost::asio::use_awaitable);
    const auto now = std::chrono::steady_clock::now();
    longest = std::max(longest, now - last);
    last = now;
  }
}

/// Runs `work` on the loop beside the ticker; the longest gap in milliseconds.
template <class Work>
double runTicked(platform::EventLoop& loop, Work work) {
  bool running = true;
  std::chrono::steady_clock::duration longest{};
  loop.spawn(tickLoop(running, longest), "bench.ticker");
  auto done = [&]() -> awaitable<void> {
    co_await work();
    running = false;
  };
  loop.runUntilComplete(done());
  loop.run();
  return std::chrono::duration<double, std::milli>(longest).count();
}

awaitable<std::size_t> catAndParse(ProcessLauncher& launcher, std::string path) {
  ProcessLaunchRequest request{.executable = "cat", .arguments = {std::move(path)}};
  auto process = co_await launcher.start(std::move(request));
  process->closeStdin();
  std::string out;
  while (auto chunk = co_await process->readStdout()) out += *chunk;
  co_await process->exitCode();
  const Json page = Json::parse(out);
  co_return page.at("events").size();
}

void BM_LogReadThroughAws(benchmark::State& state) {
  const auto& files = fixture();
  platform::EventLoop loop;
  auto launcher = files.launcher(loop.executor());
  const OperationalLogConnection connection(kGroup, "default", "ap-northeast-2");
  const OperationalLogQuery query(parseIsoDateTime("2025-01-01T00:00:00Z"), parseIsoDateTime("2025-01-01T01:00:00Z"));
  double stall = 0;
  for (auto _ : state) {
    CloudWatchLogReader reader(connection, *launcher, []() -> awaitable<void> { co_return; });
    std::size_t events = 0;
    stall = std::max(stall, runTicked(loop, [&]() -> awaitable<void> {
                       const auto batch = co_await reader.read(query);
                       events = batch.events.size();
                     }));
    if (events != std::size_t(kPages * kEventsPerPage)) state.SkipWithError("the read came back short");
    benchmark::DoNotOptimize(events);
  }
  state.counters["max_stall_ms"] = stall;
  state.counters["page_bytes"] = double(files.pageBytes);
}

void BM_CatPagesIntoJsonParse(benchmark::State& state) {
  const auto& files = fixture();
  platform::EventLoop loop;
  auto launcher = files.launcher(loop.executor());
  double stall = 0;
  for (auto _ : state) {
    std::size_t events = 0;
    stall = std::max(stall, runTicked(loop, [&]() -> awaitable<void> {
                       for (int page = 0; page < kPages; ++page) events += co_await catAndParse(*launcher, files.page(page));
                     }));
    if (events != std::size_t(kPages * kEventsPerPage)) state.SkipWithError("cat came back short");
    benchmark::DoNotOptimize(events);
  }
  state.counters["max_stall_ms"] = stall;
}

/// Where the time goes, without processes or the loop: the 10 pages already in memory,
/// parsed bare, and parsed and converted event by event as the reader does.
std::vector<std::string> pagesInMemory() {
  std::vector<std::string> pages;
  for (int page = 0; page < kPages; ++page) {
    std::ifstream in(fixture().page(page), std::ios::binary);
    pages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return pages;
}

void BM_ParsePagesInMemory(benchmark::State& state) {
  const auto pages = pagesInMemory();
  for (auto _ : state) {
    std::size_t events = 0;
    for (const auto& page : pages) events += Json::parse(page).at("events").size();
    benchmark::DoNotOptimize(events);
  }
}

void BM_DecodePagesInMemory(benchmark::State& state) {
  const auto pages = pagesInMemory();
  const OperationalLogConnection connection(kGroup, "default", "ap-northeast-2");
  const OperationalLogQuery query(parseIsoDateTime("2025-01-01T00:00:00Z"), parseIsoDateTime("2025-01-01T01:00:00Z"));
  for (auto _ : state) {
    std::vector<OperationalLogEvent> events;
    for (const auto& page : pages) {
      const Json parsed = Json::parse(page);
      for (const auto& entry : parsed.at("events")) events.push_back(OperationalLogEvent::fromCloudWatch(entry, query, connection));
    }
    benchmark::DoNotOptimize(events.data());
  }
}

}  // namespace

BENCHMARK(BM_ParsePagesInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePagesInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatPagesIntoJsonParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogReadThroughAws)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
