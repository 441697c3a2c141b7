// Round trips to a language server over pipes: 1,000 small requests to an echo server
// through the language-server connection, beside a bare ping-pong of the same bytes
// through `cat` (blocking, and on the event loop).

#include "app/language/lsp_connection.hpp"
#include "app/language/lsp_message_decoder.hpp"
#include "app/language/process_lsp_transport.hpp"
#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/process/child_process.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

extern char** environ;

namespace {

using namespace tarvik;

constexpr int kRequests = 1000;

/// The fake server built beside this benchmark (or the path in TARVIK_FAKE_LSP_SERVER).
std::string fakeServerPath() {
  if (const char* path = std::getenv("TARVIK_FAKE_LSP_SERVER")) return path;
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "app/language/fake_lsp_server").string();
}

/// One request as the connection frames it.
std::string sampleFrame() {
  return LspMessageDecoder::encode(
      Json{{"jsonrpc", "2.0"}, {"id", 1000}, {"method", "echo"}, {"params", {{"n", 1000}}}});
}

void setPerRequest(benchmark::State& state) {
  state.counters["per_request"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRequests,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/// Baseline: the frame's bytes to `cat` and back, with blocking reads and writes.
void BM_PipePingPongBlocking(benchmark::State& state) {
  const std::string frame = sampleFrame();
  int toChild[2];
  int fromChild[2];
  if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  char cat[] = "cat";
  char* argv[] = {cat, nullptr};
  pid_t pid = -1;
  if (::posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) throw std::runtime_error("spawn cat");
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  std::string buffer(frame.size(), '\0');
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      if (::write(toChild[1], frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
        throw std::runtime_error("write");
      }
      std::size_t got = 0;
      while (got < frame.size()) {
        const auto n = ::read(fromChild[0], buffer.data() + got, frame.size() - got);
        if (n <= 0) throw std::runtime_error("read");
        got += static_cast<std::size_t>(n);
      }
    }
  }
  ::close(toChild[1]);
  ::close(fromChild[0]);
  ::waitpid(pid, nullptr, 0);
  setPerRequest(state);
}

awaitable<void> pingPong(platform::ChildProcess& child, const std::string& frame) {
  for (int i = 0; i < kRequests; ++i) {
    co_await child.writeStdin(frame);
    std::size_t got = 0;
    while (got < frame.size()) {
      const auto chunk = co_await child.readStdout();
      if (!chunk) throw std::runtime_error("cat ended");
      got += chunk->size();
    }
  }
}

/// Baseline: the same ping-pong through `cat` on the event loop's pipes.
void BM_PipePingPongOnLoop(benchmark::State& state) {
  platform::EventLoop loop;
  const std::string frame = sampleFrame();
  platform::SpawnOptions options{"/bin/cat", {}, std::nullopt, {{"PATH", "/usr/bin:/bin"}}};
  auto child = platform::ChildProcess::spawn(loop.executor(), options);
  for (auto _ : state) loop.runUntilComplete(pingPong(*child, frame));
  child->closeStdin();
  loop.runUntilComplete(child->wait());
  setPerRequest(state);
}

awaitable<void> requests(LspConnection& connection) {
  for (int i = 0; i < kRequests; ++i) {
    std::string method = "echo";
    Json params{{"n", i}};
    const auto reply = co_await connection.request(std::move(method), std::move(params));
    benchmark::DoNotOptimize(reply.result());
  }
}

/// Candidate: numbered requests through the connection to the fake echo server.
void BM_LspRequestRoundTrip(benchmark::State& state) {
  platform::EventLoop loop;
  platform::SystemClock clock(loop.context());
  ToolchainProcessLauncher launcher(loop.executor(), {});
  ProcessLaunchRequest request;
  request.executable = fakeServerPath();
  request.arguments = {"--echo"};
  std::shared_ptr<LaunchedProcess> process = loop.runUntilComplete(launcher.start(std::move(request)));
  LspConnection connection(loop.executor(), clock, std::make_shared<ProcessLspTransport>(loop.executor(), process), {});
  connection.start();
  for (auto _ : state) loop.runUntilComplete(requests(connection));
  loop.runUntilComplete(connection.close(nullptr));
  loop.runUntilComplete(process->exitCode());
  setPerRequest(state);
}

BENCHMARK(BM_PipePingPongBlocking)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PipePingPongOnLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LspRequestRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
