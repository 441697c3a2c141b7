#include "platform/crypto/sha256.hpp"
#include "platform/fs/atomic_file.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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

// The same 64 MiB file hashed two ways: streamed through our hasher, and by coreutils'
// sha256sum (the baseline), both reading it from the page cache.
const std::filesystem::path& file64MiB() {
  struct TempFile {
    std::filesystem::path path = benchDir() / "64MiB.bin";
    TempFile() { atomicReplace(path, std::string(64u << 20, 'x')); }
    ~TempFile() { std::filesystem::remove_all(path.parent_path()); }
  };
  static const TempFile file;
  return file.path;
}

void BM_Sha256File_64MiB(benchmark::State& state) {
  const auto& path = file64MiB();
  std::string buffer(1u << 20, '\0');
  for (auto _ : state) {
    Sha256 hasher;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) hasher.update(buffer.data(), n);
    ::close(fd);
    benchmark::DoNotOptimize(hasher.finish());
  }
  state.SetBytesProcessed(state.iterations() * (64 << 20));
}
BENCHMARK(BM_Sha256File_64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sumCommand_64MiB(benchmark::State& state) {
  const auto& path = file64MiB();
  for (auto _ : state) {
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"sha256sum", path.c_str(), nullptr};
    posix_spawnp(&pid, "sha256sum", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  state.SetBytesProcessed(state.iterations() * (64 << 20));
}
BENCHMARK(BM_Sha256sumCommand_64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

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
