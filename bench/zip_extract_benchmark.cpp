// Unpacking a release archive into the stage, against Info-ZIP's unzip over the same file.
#include "app/updater/ferrow/io/safe_zip_extractor.hpp"
#include "bench/release_file_content.hpp"
#include "platform/zip/zip_writer.hpp"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

/// 20,000 files in 200 folders, each 10 KiB of noise and 6 KiB of text, deflated: about
/// 200 MB of archive, written once per run.
struct ReleaseArchive {
  fs::path dir = fs::temp_directory_path() / ("tarvik-zip-bench-" + std::to_string(::getpid()));
  fs::path path = dir / "release.zip";

  ReleaseArchive() {
    fs::create_directories(dir);
    tarvik::platform::ZipWriter writer;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::string content;
    for (int i = 0; i < 20000; ++i) {
      tarvik::bench::releaseFileContent(state, content);
      const std::string name = "app/part" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".bin";
      writer.addFile(name, content, {.mode = i % 10 == 0 ? 0100755u : 0100644u, .declaredSize = std::nullopt});
    }
    std::ofstream(path, std::ios::binary) << writer.finish();
  }
  ~ReleaseArchive() { fs::remove_all(dir); }
};

const ReleaseArchive& releaseArchive() {
  static const ReleaseArchive archive;
  return archive;
}

void reportArchive(benchmark::State& state, const ReleaseArchive& archive) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(archive.path)));
}

void BM_SafeZipExtract_20000Files(benchmark::State& state) {
  const auto& archive = releaseArchive();
  const fs::path stage = archive.dir / "updates" / "stage";
  const tarvik::SafeZipExtractor extractor;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(stage);
    state.ResumeTiming();
    extractor.extractBlocking(archive.path, stage, "linux");
  }
  reportArchive(state, archive);
}
BENCHMARK(BM_SafeZipExtract_20000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Baseline: unzip -q of the same archive into a fresh folder.
void BM_UnzipCommand_20000Files(benchmark::State& state) {
  const auto& archive = releaseArchive();
  const fs::path out = archive.dir / "unzipped";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
    pid_t pid = 0;
    const char* argv[] = {"unzip", "-q", archive.path.c_str(), "-d", out.c_str(), nullptr};
    if (posix_spawnp(&pid, "unzip", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("unzip is not installed");
      return;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (status != 0) state.SkipWithError("unzip failed");
  }
  reportArchive(state, archive);
}
BENCHMARK(BM_UnzipCommand_20000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
