// Applying a 100 KB agent edit through the edit gate, end to end (review-free apply:
// resolution, observation, object store, write journal, atomic replace, history chains),
// beside the bare durable write of the same bytes (write, fsync, rename, fsync of the
// folder). Each iteration writes new content, as a real edit does, so its object must
// be compressed and stored; the content before it is already in the store.
//
// Flush latency on a shared disk swings by an order of magnitude from second to second,
// so BM_GateApplyVsDurableWrite_100KB times both in the same iterations, one right after
// the other and each first in turn, and reports their ratio for each repetition. Every
// case runs a fixed number of iterations: an estimate from a slow first flush would settle
// on one, and every repetition would reuse it.
#include "app/workspace/file_workspace_gate.hpp"
#include "bench/busy_cores.hpp"
#include "platform/async/event_loop.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace tarvik;

std::filesystem::path freshDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("tarvik-bench-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

/// 100 KB of source-like text whose first line carries `version`.
std::string sourceText(long version) {
  static const std::string body = [] {
    std::string out = "// version 0000000000\n";
    for (int i = 0; out.size() < 100 * 1024; ++i) {
      out += "  auto value" + std::to_string(i) + " = compute(input[" + std::to_string(i % 97) +
             "], options.limit * " + std::to_string(i % 13) + ");\n";
    }
    out.resize(100 * 1024);
    return out;
  }();
  std::string out = body;
  const auto digits = std::to_string(version);
  out.replace(21 - digits.size(), digits.size(), digits);
  return out;
}

bool durableWrite(const std::filesystem::path& dir, const std::string& bytes) {
  const auto target = dir / "file.cpp";
  const auto temporary = dir / ".file.cpp.tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::fsync(fd);
  ::close(fd);
  std::filesystem::rename(temporary, target);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(dfd);
  ::close(dfd);
  return written;
}

void BM_DurableWrite_100KB(benchmark::State& state) {
  const auto dir = freshDir("durable");
  long version = 0;
  for (auto _ : state) {
    if (!durableWrite(dir, sourceText(++version))) state.SkipWithError("write");
  }
  std::filesystem::remove_all(dir);
}
constexpr int kEdits = 200;

BENCHMARK(BM_DurableWrite_100KB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(kEdits);

void BM_GateApply_100KB(benchmark::State& state) {
  const auto dir = freshDir("gate");
  platform::EventLoop loop;
  auto gate = loop.runUntilComplete(FileWorkspaceGate::open(dir));
  long version = 0;
  loop.runUntilComplete(gate->apply(WriteFileOperation{"src/file.cpp", sourceText(version)}, FileEditContext("bench")));
  for (auto _ : state) {
    WriteFileOperation edit{"src/file.cpp", sourceText(++version)};
    const auto result = loop.runUntilComplete(gate->apply(std::move(edit), FileEditContext("bench")));
    if (!std::holds_alternative<FileEditApplied>(result)) state.SkipWithError("not applied");
  }
  gate.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GateApply_100KB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(kEdits);

void BM_GateApplyVsDurableWrite_100KB(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  bench::BusyCores busy(static_cast<int>(state.range(0)));
  const auto bare = freshDir("bare");
  const auto dir = freshDir("side-by-side");
  platform::EventLoop loop;
  auto gate = loop.runUntilComplete(FileWorkspaceGate::open(dir));
  long version = 0;
  loop.runUntilComplete(gate->apply(WriteFileOperation{"src/file.cpp", sourceText(version)}, FileEditContext("bench")));
  double bareSeconds = 0;
  double gateSeconds = 0;
  for (auto _ : state) {
    const auto bytes = sourceText(++version);
    const auto timeBare = [&] {
      const auto t0 = Clock::now();
      if (!durableWrite(bare, bytes)) state.SkipWithError("write");
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    const auto timeGate = [&] {
      const auto t0 = Clock::now();
      const auto result = loop.runUntilComplete(gate->apply(WriteFileOperation{"src/file.cpp", bytes}, FileEditContext("bench")));
      if (!std::holds_alternative<FileEditApplied>(result)) state.SkipWithError("not applied");
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // The slots swap every iteration, so neither side always writes to a disk the other
    // has just stirred.
    double bareTook = 0;
    double gateTook = 0;
    if (version % 2 == 0) {
      bareTook = timeBare();
      gateTook = timeGate();
    } else {
      gateTook = timeGate();
      bareTook = timeBare();
    }
    bareSeconds += bareTook;
    gateSeconds += gateTook;
    state.SetIterationTime(gateTook);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["bare_us"] = bareSeconds / n * 1e6;
  state.counters["gate_us"] = gateSeconds / n * 1e6;
  state.counters["ratio"] = gateSeconds / bareSeconds;
  gate.reset();
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(bare);
}
// Each repetition reports its own ratio; on a quiet machine and beside two threads that
// keep the cores busy.
BENCHMARK(BM_GateApplyVsDurableWrite_100KB)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(kEdits)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

}  // namespace

BENCHMARK_MAIN();
