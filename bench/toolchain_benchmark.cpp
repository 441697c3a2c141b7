#include "app/toolchain/policy_proxy_server.hpp"
#include "app/toolchain/proxy_dialer.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "bench/busy_cores.hpp"
#include "platform/async/event_loop.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace tarvik;
namespace asio = boost::asio;
using asio::ip::tcp;

constexpr std::size_t kPayload = 256u << 20;
constexpr std::size_t kChunk = 64u << 10;

/// A loopback server on its own thread that reads each connection to its end and closes.
class SinkServer {
 public:
  SinkServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      std::vector<char> buffer(kChunk);
      for (;;) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        while (::read(client, buffer.data(), buffer.size()) > 0) {
        }
        ::close(client);
      }
    });
  }
  ~SinkServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

/// Threads that keep the processor busy while a case runs, so that a relay competes for
/// the cores it runs on as it does on a loaded machine. They inherit the process's
/// affinity: with the benchmark pinned, they load the same cores.
using bench::BusyCores;

int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
  return fd;
}

/// Writes the payload, half-closes and waits until the far end has closed.
void sendPayload(int fd, const std::string& chunk) {
  for (std::size_t sent = 0; sent < kPayload; sent += chunk.size()) {
    for (std::size_t off = 0; off < chunk.size();) {
      const auto n = ::write(fd, chunk.data() + off, chunk.size() - off);
      if (n <= 0) throw std::runtime_error("write");
      off += static_cast<std::size_t>(n);
    }
  }
  ::shutdown(fd, SHUT_WR);
  char c;
  while (::read(fd, &c, 1) > 0) {
  }
  ::close(fd);
}

class PublicNameResolver final : public ProxyResolver {
 public:
  awaitable<std::vector<asio::ip::address>> resolve(const std::string&) override {
    co_return std::vector<asio::ip::address>{asio::ip::make_address("93.184.216.34")};
  }
};

class LoopbackDialer final : public ProxyDialer {
 public:
  explicit LoopbackDialer(std::uint16_t port) : port_(port) {}
  awaitable<tcp::socket> connect(asio::ip::address, std::uint16_t) override {
    tcp::socket socket(co_await asio::this_coro::executor);
    co_await socket.async_connect({asio::ip::address_v4::loopback(), port_}, asio::use_awaitable);
    socket.set_option(tcp::no_delay(true));
    co_return socket;
  }

 private:
  std::uint16_t port_;
};

void BM_LoopbackDirect(benchmark::State& state) {
  SinkServer sink;
  BusyCores busy(static_cast<int>(state.range(0)));
  const std::string chunk(kChunk, 'x');
  for (auto _ : state) sendPayload(connectTo(sink.port()), chunk);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPayload));
}
// The cases run on a quiet machine and beside two threads that keep the cores busy.
BENCHMARK(BM_LoopbackDirect)->ArgName("busy")->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoopbackThroughProxyTunnel(benchmark::State& state) {
  SinkServer sink;
  platform::EventLoop loop;
  PolicyProxyServer::Options options{nullptr, std::make_shared<PublicNameResolver>(),
                                     std::make_shared<LoopbackDialer>(sink.port()), nullptr};
  auto proxy = loop.runUntilComplete(PolicyProxyServer::start(HostAllowList({"sink.example.com"}), "bench", options));
  auto guard = asio::make_work_guard(loop.context());
  std::thread loopThread([&] { loop.run(); });
  BusyCores busy(static_cast<int>(state.range(0)));
  const std::string chunk(kChunk, 'x');
  const std::string connect = "CONNECT sink.example.com:443 HTTP/1.1\r\n\r\n";
  const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
  for (auto _ : state) {
    const int fd = connectTo(static_cast<std::uint16_t>(proxy->port()));
    ::write(fd, connect.data(), connect.size());
    std::string reply(established.size(), '\0');
    for (std::size_t got = 0; got < reply.size();) {
      const auto n = ::read(fd, reply.data() + got, reply.size() - got);
      if (n <= 0) throw std::runtime_error("no tunnel");
      got += static_cast<std::size_t>(n);
    }
    if (reply != established) throw std::runtime_error("tunnel refused");
    sendPayload(fd, chunk);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPayload));
  guard.reset();
  asio::post(loop.context(), [&] { proxy.reset(); });
  loop.context().stop();
  loopThread.join();
}
BENCHMARK(BM_LoopbackThroughProxyTunnel)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Spawn-to-exit of `true`: a bare posix_spawn and waitpid (the baseline) against a run
// through the launcher, which resolves the environment, searches the child's PATH,
// wires three pipes, watches the exit through a pidfd and reads both streams.
void BM_SpawnTrueBarePosixSpawn(benchmark::State& state) {
  char* argv[] = {const_cast<char*>("true"), nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
    int status = 0;
    ::waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_SpawnTrueBarePosixSpawn)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SpawnTrueThroughLauncher(benchmark::State& state) {
  platform::EventLoop loop;
  ToolchainProcessLauncher launcher(loop.executor(), {});
  for (auto _ : state) {
    auto result = loop.runUntilComplete(launcher.run({.executable = "true"}));
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SpawnTrueThroughLauncher)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
