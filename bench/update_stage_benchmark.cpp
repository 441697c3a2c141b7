// The provenance inventory of a release stage, against sha256sum over the same files.
#include "app/updater/ferrow/io/update_stage.hpp"
#include "bench/release_file_content.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

/// The extraction benchmark's release unpacked: 20,000 files of 16 KiB in 200 folders,
/// 320 MiB in all, written once per run.
struct ReleaseStage {
  fs::path dir = fs::temp_directory_path() / ("tarvik-stage-bench-" + std::to_string(::getpid()));
  fs::path stage = dir / "ferrow_stage_0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0";
  fs::path fileList = dir / "files";
  std::int64_t bytes = 0;

  ReleaseStage() {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::string content;
    fs::create_directories(dir);
    std::ofstream list(fileList, std::ios::binary);
    for (int i = 0; i < 20000; ++i) {
      tarvik::bench::releaseFileContent(state, content);
      const fs::path path = stage / "app" / ("part" + std::to_string(i / 100)) / ("file" + std::to_string(i) + ".bin");
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << content;
      list << path.native() << '\0';
      bytes += static_cast<std::int64_t>(content.size());
    }
  }
  ~ReleaseStage() { fs::remove_all(dir); }
};

const ReleaseStage& releaseStage() {
  static const ReleaseStage stage;
  return stage;
}

void BM_StageInventory_20000Files(benchmark::State& state) {
  const auto& stage = releaseStage();
  for (auto _ : state) {
    auto entries = tarvik::inventoryStageBlocking(stage.stage);
    benchmark::DoNotOptimize(entries);
  }
  state.SetBytesProcessed(state.iterations() * stage.bytes);
}
BENCHMARK(BM_StageInventory_20000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Baseline: sha256sum over the same files (the list prepared beforehand, handed over by
// xargs in as few runs as the command line allows), output discarded.
void BM_Sha256sumCommand_20000Files(benchmark::State& state) {
  const auto& stage = releaseStage();
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const char* argv[] = {"xargs", "-0", "-a", stage.fileList.c_str(), "sha256sum", nullptr};
    const int spawned = posix_spawnp(&pid, "xargs", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      state.SkipWithError("xargs is not installed");
      return;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (status != 0) state.SkipWithError("sha256sum failed");
  }
  state.SetBytesProcessed(state.iterations() * stage.bytes);
}
BENCHMARK(BM_Sha256sumCommand_20000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
