#include "app/store_screenshots/cli_runner.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/process/child_process.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tarvik;

constexpr std::size_t kOutput = 64u << 20;

/// The child both sides read: exactly 64 MiB on standard output.
std::vector<std::string> childArguments() { return {"-c", std::to_string(kOutput), "/dev/zero"}; }

/// The baseline: the same child read through the process layer straight into one buffer.
awaitable<std::string> readIntoOneBuffer(boost::asio::any_io_executor executor) {
  platform::SpawnOptions options{.program = "head",
                                 .arguments = childArguments(),
                                 .workingDirectory = std::nullopt,
                                 .environment = {{"PATH", "/usr/bin:/bin"}},
                                 .inheritedDescriptors = {},
                                 .newSession = false};
  auto child = platform::ChildProcess::spawn(executor, options);
  child->closeStdin();
  std::string out;
  while (auto chunk = co_await child->readStdout()) out.append(*chunk);
  while (co_await child->readStderr()) {
  }
  co_await child->wait();
  co_return out;
}

void BM_CliRunnerBytes(benchmark::State& state) {
  platform::EventLoop loop;
  platform::SystemClock clock(loop.context());
  ToolchainProcessLauncher launcher(loop.executor(), {});
  CliRunner runner(launcher, clock);
  for (auto _ : state) {
    auto bytes = loop.runUntilComplete(runner.bytes("head", childArguments()));
    if (bytes.size() != kOutput) state.SkipWithError("short output");
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kOutput));
}
BENCHMARK(BM_CliRunnerBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChildProcessIntoOneBuffer(benchmark::State& state) {
  platform::EventLoop loop;
  for (auto _ : state) {
    auto bytes = loop.runUntilComplete(readIntoOneBuffer(loop.executor()));
    if (bytes.size() != kOutput) state.SkipWithError("short output");
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kOutput));
}
BENCHMARK(BM_ChildProcessIntoOneBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
