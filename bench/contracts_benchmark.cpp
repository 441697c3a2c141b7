#include "app/contracts/unified_diff.hpp"
#include "platform/fs/atomic_file.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

extern char** environ;

namespace {

// Two 10,000-line files that differ in 1% of their lines (100 lines changed in place,
// spread at random with a fixed seed).
struct DiffInput {
  std::filesystem::path dir;
  std::filesystem::path oldFile;
  std::filesystem::path newFile;

  DiffInput() {
    dir = std::filesystem::temp_directory_path() / ("tarvik-diff-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    oldFile = dir / "old.txt";
    newFile = dir / "new.txt";
    std::mt19937 random(42);
    std::vector<bool> changed(10'000, false);
    for (int n = 0; n < 100;) {
      const auto i = random() % changed.size();
      if (!changed[i]) changed[i] = true, ++n;
    }
    std::ofstream oldOut(oldFile), newOut(newFile);
    for (std::size_t i = 0; i < changed.size(); ++i) {
      const std::string line = "  final value" + std::to_string(i) + " = compute(" + std::to_string(i * 7 % 113) + ");\n";
      oldOut << line;
      newOut << (changed[i] ? "  final value" + std::to_string(i) + " = other(" + std::to_string(i) + ");\n" : line);
    }
  }
  ~DiffInput() { std::filesystem::remove_all(dir); }
};

DiffInput& input() {
  static DiffInput shared;
  return shared;
}

// Candidate: read both files and render the unified diff.
void BM_UnifiedDiff_10kLines_1pct(benchmark::State& state) {
  const auto& files = input();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto oldText = tarvik::platform::readFileBytes(files.oldFile);
    const auto newText = tarvik::platform::readFileBytes(files.newFile);
    const auto diff = tarvik::UnifiedDiff::compute(oldText, "old.txt", std::nullopt, newText);
    bytes = diff.size();
    benchmark::DoNotOptimize(diff.data());
  }
  state.counters["diff_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_UnifiedDiff_10kLines_1pct)->Unit(benchmark::kMillisecond);

// Baseline: GNU `diff -u` on the same files, output to /dev/null.
void BM_GnuDiffU_10kLines_1pct(benchmark::State& state) {
  const auto& files = input();
  const std::string oldPath = files.oldFile.string(), newPath = files.newFile.string();
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("diff"), const_cast<char*>("-u"), const_cast<char*>(oldPath.c_str()),
                    const_cast<char*>(newPath.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "diff", &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("diff is not installed");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
  }
}
BENCHMARK(BM_GnuDiffU_10kLines_1pct)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
