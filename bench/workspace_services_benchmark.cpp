// Workspace services against ripgrep on one generated tree of 100,000 files with a
// .gitignore: listing the files the ignore rules keep (against `rg --files`), a literal
// search (against `rg -F`), and the time from an outside write to the watcher's event.
// ripgrep reads the .gitignore of a folder that is not a git repository when told
// `--no-require-git`; our matcher reads the same root rules there.

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/file_change_watcher.hpp"
#include "app/workspace/ignore_matcher.hpp"
#include "app/workspace/testing/folder_walk.hpp"
#include "app/workspace/workspace_scanner.hpp"
#include "app/workspace/workspace_search.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tarvik;

namespace {

constexpr int kFiles = 100'000;
constexpr const char* kNeedle = "needle_literal_42";

const fs::path& tree() {
  static const fs::path root = [] {
    const auto dir = fs::temp_directory_path() / ("tarvik-bench-tree-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / ".gitignore") << "build/\nnode_modules/\n*.log\n**/tmp\n*.min.js\n";
    // 25 top folders x 20 sub-folders x 200 files; every tenth sub-folder is one the rules
    // ignore, and every 50th file holds the needle.
    int made = 0;
    for (int a = 0; a < 25 && made < kFiles; ++a) {
      for (int b = 0; b < 20 && made < kFiles; ++b) {
        const char* kinds[] = {"build", "node_modules", "tmp"};
        const std::string sub = b % 10 == 9 ? std::string(kinds[(a + b) % 3]) : "pkg" + std::to_string(b);
        const auto folder = dir / ("mod" + std::to_string(a)) / sub;
        fs::create_directories(folder);
        for (int f = 0; f < 200 && made < kFiles; ++f, ++made) {
          const char* ext = f % 40 == 0 ? ".log" : (f % 40 == 1 ? ".min.js" : ".dart");
          std::ofstream out(folder / ("file" + std::to_string(f) + ext));
          out << "// generated file " << made << "\nimport 'package:app/app.dart';\n\nclass Widget" << made
              << " {\n  int value = " << made << ";\n  String name = 'w" << made << "';\n}\n";
          if (made % 50 == 0) out << "// " << kNeedle << "\n";
          out << std::string(120, '-') << "\n";
        }
      }
    }
    return dir;
  }();
  return root;
}

/// The files the ignore rules keep, folder by folder as the explorer lists them.
awaitable<std::vector<std::string>> listKept(IgnoreMatcher& matcher) {
  co_return co_await testing::walkKeptFiles(WorkspaceScanner(tree()), matcher);
}

std::size_t runLines(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::size_t lines = 0;
  char buffer[65536];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
    lines += static_cast<std::size_t>(std::count(buffer, buffer + n, '\n'));
  }
  ::pclose(pipe);
  return lines;
}

void BM_ListWithIgnoreRules(benchmark::State& state) {
  platform::EventLoop loop;
  platform::SystemClock clock(loop.context());
  ToolchainProcessLauncher launcher(loop.executor(), ToolchainProcessLauncher::Options{});
  std::size_t files = 0;
  for (auto _ : state) {
    auto matcher = loop.runUntilComplete(IgnoreMatcher::open(launcher, clock, tree()));
    files = loop.runUntilComplete(listKept(*matcher)).size();
  }
  state.counters["files"] = static_cast<double>(files);
}

void BM_RgFiles(benchmark::State& state) {
  const auto command = "rg --files --no-require-git '" + tree().string() + "'";
  std::size_t files = 0;
  for (auto _ : state) files = runLines(command);
  state.counters["files"] = static_cast<double>(files);
}

void BM_SearchLiteral(benchmark::State& state) {
  platform::EventLoop loop;
  platform::SystemClock clock(loop.context());
  ToolchainProcessLauncher launcher(loop.executor(), ToolchainProcessLauncher::Options{});
  std::size_t hits = 0;
  for (auto _ : state) {
    auto matcher = loop.runUntilComplete(IgnoreMatcher::open(launcher, clock, tree()));
    IgnoreMatcher* raw = matcher.get();
    WorkspaceSearch search(
        loop.executor(), [raw]() -> awaitable<std::vector<std::string>> { co_return co_await listKept(*raw); },
        tree());
    auto count = [](WorkspaceSearch& s) -> awaitable<std::size_t> {
      SearchRequest request{kNeedle, false, true, false, {}};
      auto stream = co_await s.search(std::move(request));
      std::size_t n = 0;
      while (auto hit = co_await stream.next()) ++n;
      co_return n;
    };
    hits = loop.runUntilComplete(count(search));
  }
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_RgLiteral(benchmark::State& state) {
  const auto command = std::string("rg -F --no-require-git '") + kNeedle + "' '" + tree().string() + "'";
  std::size_t hits = 0;
  for (auto _ : state) hits = runLines(command);
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_WatcherOutsideWriteToEvent(benchmark::State& state) {
  platform::EventLoop loop;
  const auto dir = fs::temp_directory_path() / ("tarvik-bench-watch-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "doc.txt") << "0";
  FileChangeWatcher watcher(loop.executor(), dir);
  loop.runUntilComplete(watcher.watchDocument("doc.txt"));
  int seen = 0;
  auto subscription = watcher.changes().listen([&](const FileChange&) { ++seen; });
  int round = 0;
  for (auto _ : state) {
    const int before = seen;
    const auto start = std::chrono::steady_clock::now();
    std::ofstream(dir / "doc.txt", std::ios::trunc) << "write " << ++round;
    while (seen == before) loop.context().run_one_for(std::chrono::milliseconds(200));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    // Let trailing events of this write settle before the next one.
    loop.context().run_for(std::chrono::milliseconds(30));
  }
  subscription.cancel();
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_ListWithIgnoreRules)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RgFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SearchLiteral)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RgLiteral)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WatcherOutsideWriteToEvent)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tree();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(tree());
  return 0;
}
