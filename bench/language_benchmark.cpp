// Round trips to a language server over pipes: 1,000 small requests to an echo server
// through the language-server connection, beside a bare ping-pong of the same bytes
// through `cat` (blocking, and on the event loop).
//
// The semantic-token reply of a 5 MB file (327,794 tokens, 4.6 MB of JSON): decoded from
// its frame into syntax-role tokens, beside parsing the same bytes with the JSON library
// alone; and the whole refresh through the client against the fake server, with the
// longest time the event loop was busy in one stretch meanwhile.

#include "app/contracts/testing/contract_fakes.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/language/lsp_connection.hpp"
#include "app/language/lsp_message_decoder.hpp"
#include "app/language/lsp_semantic_token_decoder.hpp"
#include "app/language/process_lsp_transport.hpp"
#include "app/language/tarvik_lsp_client.hpp"
#include "app/language/testing/token_reply_fixture.hpp"
#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/process/child_process.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

/// The reply's frame, as the server writes it.
const std::string& tokenReplyFrame() {
  static const std::string frame = [] {
    const auto body = testing::largeFileTokenReply(7, testing::largeFileTokenData());
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }();
  return frame;
}

/// Baseline: the reply's body parsed by the JSON library, nothing else.
void BM_TokenReplyBareParse(benchmark::State& state) {
  const std::string& frame = tokenReplyFrame();
  const std::string_view body = std::string_view(frame).substr(frame.find("\r\n\r\n") + 4);
  for (auto _ : state) {
    auto json = Json::parse(body);
    benchmark::DoNotOptimize(json);
  }
  state.counters["bytes"] = static_cast<double>(body.size());
}

/// Candidate: what the client does with the reply, from the frame's bytes in 64 KiB
/// chunks to the syntax-role tokens in the sink.
void BM_TokenReplyDecode(benchmark::State& state) {
  const std::string& frame = tokenReplyFrame();
  const auto legend = LspSemanticTokenLegend::fromJson(testing::clangdLegend());
  TarvikSemanticTokenSink sink;
  int version = 0;
  for (auto _ : state) {
    LspMessageDecoder decoder;
    std::vector<std::string> bodies;
    for (std::size_t at = 0; at < frame.size(); at += 64 * 1024) {
      auto frames = decoder.frame(std::string_view(frame).substr(at, 64 * 1024));
      for (auto& body : frames.bodies) bodies.push_back(std::move(body));
    }
    const auto message = LspMessageDecoder::parse(bodies.at(0));
    const auto& data = (*message->result())["data"];
    sink.acceptTokens(LspSemanticTokenDecoder::decodeJson(data, legend, "file:///w/big.cpp", ++version));
  }
  state.counters["tokens"] = static_cast<double>(sink.tokensOf("file:///w/big.cpp").size());
}

std::chrono::nanoseconds threadCpuTime() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

/// Ticks every millisecond until `done`, keeping the longest stretch of the loop thread's
/// own CPU time between two ticks.
awaitable<void> watchLoop(platform::Clock& clock, std::function<bool()> done, std::chrono::nanoseconds& longest) {
  auto previous = threadCpuTime();
  while (!done()) {
    co_await clock.sleepFor(std::chrono::milliseconds(1));
    const auto now = threadCpuTime();
    longest = std::max(longest, now - previous);
    previous = now;
  }
}

/// The whole refresh: the client asks the fake server for the tokens of the 5 MB file and
/// the sink gets them. Reports the longest loop block.
void BM_TokenReplyThroughTheClient(benchmark::State& state) {
  const auto script = std::filesystem::temp_directory_path() / ("tarvik-token-reply-" + std::to_string(::getpid()) + ".json");
  {
    Json rules{{"initialize", {{"result", {{"capabilities", {{"semanticTokensProvider", {{"legend", testing::clangdLegend()}}}}}}}}},
               {"textDocument/semanticTokens/full", {{"result", {{"resultId", "1"}, {"data", testing::largeFileTokenData()}}}}}};
    std::ofstream(script) << Json{{"methods", rules}}.dump();
  }
  platform::EventLoop loop;
  platform::SystemClock clock(loop.context());
  ToolchainProcessLauncher launcher(loop.executor(), {});
  ProcessLaunchRequest request;
  request.executable = fakeServerPath();
  request.arguments = {script.string()};
  std::shared_ptr<LaunchedProcess> process = loop.runUntilComplete(launcher.start(std::move(request)));
  testing::RecordingDiagnosticsSink diagnostics;
  testing::FakeTextDocumentSource documents;
  const std::string uri = "file:///w/big.cpp";
  documents.open[uri] = {uri, 1, "int main() {}\n", "cpp"};
  TarvikSemanticTokenSink tokens;
  TarvikLspClient client(loop.executor(), clock, diagnostics, documents, tokens,
                         std::make_shared<ProcessLspTransport>(loop.executor(), process));
  int accepted = 0;
  auto listener = tokens.addListener([&] { ++accepted; });
  std::chrono::nanoseconds longest{0};
  loop.runUntilComplete(client.start("file:///w"));
  loop.runUntilComplete(watchLoop(clock, [&] { return accepted > 0; }, longest));
  int version = 1;
  for (auto _ : state) {
    // A settled edit: the client sends the text and asks for the tokens again.
    const int before = accepted;
    documents.change({uri, ++version, "int main() { }\n", "cpp"});
    loop.runUntilComplete(watchLoop(clock, [&] { return accepted > before; }, longest));
  }
  state.counters["longest_loop_block_ms"] = std::chrono::duration<double, std::milli>(longest).count();
  loop.runUntilComplete(client.dispose());
  loop.runUntilComplete(process->exitCode());
  std::filesystem::remove(script);
}

BENCHMARK(BM_PipePingPongBlocking)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PipePingPongOnLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LspRequestRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TokenReplyBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenReplyDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenReplyThroughTheClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
