// Sealing an extracted release tree, against sha256sum over the same files as find lists them.
#include "install_helper/transactions/payload_seal.hpp"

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

/// 20,000 files of 10 KiB of noise in 200 folders: about 200 MB, written once per run.
struct SealTree {
  fs::path dir = fs::temp_directory_path() / ("ferrow-seal-bench-" + std::to_string(::getpid()));
  fs::path root = dir / "payload";

  SealTree() {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::string content;
    for (int i = 0; i < 20000; ++i) {
      content.clear();
      for (int j = 0; j < 10 * 1024 / 8; ++j) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        content.append(reinterpret_cast<const char*>(&state), 8);
      }
      const fs::path folder = root / ("part" + std::to_string(i / 100));
      if (i % 100 == 0) fs::create_directories(folder);
      std::ofstream(folder / ("file" + std::to_string(i) + ".bin"), std::ios::binary) << content;
    }
  }
  ~SealTree() { fs::remove_all(dir); }
};

const SealTree& sealTree() {
  static const SealTree tree;
  return tree;
}

void BM_PayloadSeal_20000Files(benchmark::State& state) {
  const auto& tree = sealTree();
  const std::string digest(64, 'a');
  for (auto _ : state) {
    const ferrow::transactions::UniqueHandle root(::open(tree.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<ferrow::transactions::UniqueHandle> handles;
    const auto seal = ferrow::transactions::computePayloadSeal(root.get(), "tarvik.desktop", digest, digest, &handles,
                                                               ferrow::transactions::kMaxSealLimit,
                                                               ferrow::transactions::kMaxSealLimit);
    benchmark::DoNotOptimize(seal.sealSha256.data());
  }
  state.SetBytesProcessed(state.iterations() * 20000 * 10240);
}
BENCHMARK(BM_PayloadSeal_20000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Baseline: find lists the same files and sha256sum hashes them.
void BM_FindSha256sum_20000Files(benchmark::State& state) {
  const auto& tree = sealTree();
  const std::string script = "find '" + tree.root.string() + "' -type f -print0 | xargs -0 sha256sum > /dev/null";
  for (auto _ : state) {
    pid_t pid = 0;
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("sh is not available");
      return;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (status != 0) state.SkipWithError("find or sha256sum failed");
  }
  state.SetBytesProcessed(state.iterations() * 20000 * 10240);
}
BENCHMARK(BM_FindSha256sum_20000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
