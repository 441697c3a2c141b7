#include "app/toolchain/policy_proxy_server.hpp"
#include "app/toolchain/proxy_dialer.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "bench/busy_cores.hpp"
#include "platform/async/event_loop.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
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

/// Opens a CONNECT tunnel to the sink through the proxy listening on `port` and returns
/// the client's socket once the tunnel is established.
int openTunnel(std::uint16_t port) {
  static const std::string connect = "CONNECT sink.example.com:443 HTTP/1.1\r\n\r\n";
  static const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
  const int fd = connectTo(port);
  if (::write(fd, connect.data(), connect.size()) != static_cast<ssize_t>(connect.size())) {
    throw std::runtime_error("no tunnel");
  }
  std::string reply(established.size(), '\0');
  for (std::size_t got = 0; got < reply.size();) {
    const auto n = ::read(fd, reply.data() + got, reply.size() - got);
    if (n <= 0) throw std::runtime_error("no tunnel");
    got += static_cast<std::size_t>(n);
  }
  if (reply != established) throw std::runtime_error("tunnel refused");
  return fd;
}

/// The egress proxy on an event loop of its own thread, as the program runs it beside the
/// agents that send through it.
class ProxyOnItsLoop {
 public:
  explicit ProxyOnItsLoop(std::uint16_t sinkPort) {
    PolicyProxyServer::Options options{nullptr, std::make_shared<PublicNameResolver>(),
                                       std::make_shared<LoopbackDialer>(sinkPort), nullptr};
    proxy_ = loop_.runUntilComplete(PolicyProxyServer::start(HostAllowList({"sink.example.com"}), "bench", options));
    guard_.emplace(asio::make_work_guard(loop_.context()));
    thread_ = std::thread([this] { loop_.run(); });
  }
  ~ProxyOnItsLoop() {
    guard_.reset();
    asio::post(loop_.context(), [this] { proxy_.reset(); });
    loop_.context().stop();
    thread_.join();
  }
  std::uint16_t port() const { return static_cast<std::uint16_t>(proxy_->port()); }

 private:
  platform::EventLoop loop_;
  std::shared_ptr<PolicyProxyServer> proxy_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
  std::thread thread_;
};

/// The least a relay on this machine can do: no policy and no event loop, one thread per
/// direction blocked in splice(2) between the two sockets. It bounds what any relay of
/// the proxy could reach on the same cores.
class PumpThreadRelay {
 public:
  explicit PumpThreadRelay(std::uint16_t sinkPort) : sinkPort_(sinkPort) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] {
      for (;;) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        char head[256];
        std::string text;
        while (text.find("\r\n\r\n") == std::string::npos) {
          const auto n = ::read(client, head, sizeof head);
          if (n <= 0) break;
          text.append(head, static_cast<std::size_t>(n));
        }
        const int upstream = connectTo(sinkPort_);
        static const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
        (void)!::write(client, established.data(), established.size());
        std::thread up([client, upstream] { pumpBlocking(client, upstream); });
        pumpBlocking(upstream, client);
        up.join();
        ::close(client);
        ::close(upstream);
      }
    });
  }
  ~PumpThreadRelay() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    acceptor_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  static void pumpBlocking(int from, int to) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, 1 << 20);
    for (;;) {
      const auto n = ::splice(from, nullptr, pipeFds[1], nullptr, 1 << 20, SPLICE_F_MOVE);
      if (n <= 0) break;
      for (auto left = n; left > 0;) {
        const auto m = ::splice(pipeFds[0], nullptr, to, nullptr, static_cast<std::size_t>(left), SPLICE_F_MOVE);
        if (m <= 0) {
          left = 0;
          break;
        }
        left -= m;
      }
    }
    ::shutdown(to, SHUT_WR);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
  }

  std::uint16_t sinkPort_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
};

/// 256 MiB straight to the sink and through a tunnel in the same iterations, the order of
/// the two swapped every iteration; each repetition reports the tunnel's throughput as a
/// share of the direct one (`ratio`). Quiet, and beside two threads that keep the cores
/// busy (`busy`); run pinned to two cores (`taskset -c 0,1`).
template <class Relay>
void tunnelAgainstDirect(benchmark::State& state) {
  SinkServer sink;
  Relay relay(sink.port());
  BusyCores busy(static_cast<int>(state.range(0)));
  const std::string chunk(kChunk, 'x');
  double directSeconds = 0;
  double tunnelSeconds = 0;
  bool directFirst = true;
  const auto timed = [](auto&& send) {
    const auto start = std::chrono::steady_clock::now();
    send();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const auto direct = [&] { directSeconds += timed([&] { sendPayload(connectTo(sink.port()), chunk); }); };
  const auto tunnel = [&] { tunnelSeconds += timed([&] { sendPayload(openTunnel(relay.port()), chunk); }); };
  for (auto _ : state) {
    if (directFirst) {
      direct();
      tunnel();
    } else {
      tunnel();
      direct();
    }
    directFirst = !directFirst;
  }
  const auto bytes = static_cast<double>(kPayload) * static_cast<double>(state.iterations());
  state.counters["direct_MBps"] = bytes / directSeconds / 1e6;
  state.counters["tunnel_MBps"] = bytes / tunnelSeconds / 1e6;
  state.counters["ratio"] = directSeconds / tunnelSeconds;
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * 2);
}

void BM_TunnelThroughProxyVsDirect(benchmark::State& state) { tunnelAgainstDirect<ProxyOnItsLoop>(state); }
BENCHMARK(BM_TunnelThroughProxyVsDirect)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(4)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: what a relay without a loop reaches beside the same busy threads.
void BM_TunnelThroughPumpThreadsVsDirect(benchmark::State& state) { tunnelAgainstDirect<PumpThreadRelay>(state); }
BENCHMARK(BM_TunnelThroughPumpThreadsVsDirect)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(4)
    ->Repetitions(3)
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
