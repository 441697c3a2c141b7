#include "platform/crypto/sha256.hpp"
#include "platform/fs/atomic_file.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using namespace tarvik::platform;

void BM_Sha256_64MiB(benchmark::State& state) {
  const std::string data(64u << 20, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(sha256(data));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Sha256_64MiB)->Unit(benchmark::kMillisecond);

std::filesystem::path benchDir() {
  auto dir = std::filesystem::temp_directory_path() / ("tarvik-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Baseline: the bare durable write of the same bytes in place (write, fsync), no temporary
// file, no rename, no directory flush.
void BM_DurableWriteInPlace_1MiB(benchmark::State& state) {
  const std::string data(1u << 20, 'y');
  const auto file = benchDir() / "plain";
  for (auto _ : state) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(::write(fd, data.data(), data.size()));
    ::fsync(fd);
    ::close(fd);
  }
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_DurableWriteInPlace_1MiB)->Unit(benchmark::kMillisecond);

void BM_AtomicReplace_1MiB(benchmark::State& state) {
  const std::string data(1u << 20, 'y');
  const auto file = benchDir() / "atomic";
  for (auto _ : state) atomicReplace(file, data);
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_AtomicReplace_1MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
