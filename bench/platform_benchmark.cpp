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

/// A folder of this process for one case alone: the cases may run interleaved, and one
/// removing its folder must not take another's files with it.
std::filesystem::path benchDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("tarvik-bench-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::create_directories(dir);
  return dir;
}

// The same 64 MiB file hashed two ways: streamed through our hasher, and by coreutils'
// sha256sum (the baseline), both reading it from the page cache.
const std::filesystem::path& file64MiB() {
  struct TempFile {
    std::filesystem::path path = benchDir("hash") / "64MiB.bin";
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("the file to hash cannot be opened");
      break;
    }
    std::size_t hashed = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
      hasher.update(buffer.data(), static_cast<std::size_t>(n));
      hashed += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(hasher.finish());
    if (hashed != 64u << 20) {
      state.SkipWithError("the file to hash is not 64 MiB");
      break;
    }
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
    const int spawned = posix_spawnp(&pid, "sha256sum", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("sha256sum did not hash the file");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * (64 << 20));
}
BENCHMARK(BM_Sha256sumCommand_64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the bare durable write of the same bytes in place (write, fsync), no temporary
// file, no rename, no directory flush.
void BM_DurableWriteInPlace_1MiB(benchmark::State& state) {
  const std::string data(1u << 20, 'y');
  const auto file = benchDir("plain") / "plain";
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
      if (fd >= 0) ::close(fd);
      state.SkipWithError("the file cannot be written");
      break;
    }
    ::fsync(fd);
    ::close(fd);
  }
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_DurableWriteInPlace_1MiB)->Unit(benchmark::kMillisecond);

void BM_AtomicReplace_1MiB(benchmark::State& state) {
  const std::string data(1u << 20, 'y');
  const auto file = benchDir("atomic") / "atomic";
  for (auto _ : state) atomicReplace(file, data);
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_AtomicReplace_1MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
