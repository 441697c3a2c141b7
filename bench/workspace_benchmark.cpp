// Applying a 100 KB agent edit through the edit gate, end to end (review-free apply:
// resolution, observation, object store, write journal, atomic replace, history chains),
// beside the bare durable write of the same bytes (write, fsync, rename, fsync of the
// folder). Each iteration writes new content, as a real edit does, so its object must
// be compressed and stored; the content before it is already in the store.
#include "app/workspace/file_workspace_gate.hpp"
#include "platform/async/event_loop.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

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

void BM_DurableWrite_100KB(benchmark::State& state) {
  const auto dir = freshDir("durable");
  const auto target = dir / "file.cpp";
  const auto temporary = dir / ".file.cpp.tmp";
  long version = 0;
  for (auto _ : state) {
    const auto bytes = sourceText(++version);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) state.SkipWithError("write");
    ::fsync(fd);
    ::close(fd);
    std::filesystem::rename(temporary, target);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dfd);
    ::close(dfd);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DurableWrite_100KB)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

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
BENCHMARK(BM_GateApply_100KB)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
