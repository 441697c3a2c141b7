// The agent relay: the first program inside an agent's network namespace. The namespace
// has only its own loopback, so the egress proxy cannot be reached over TCP; the relay
// listens on 127.0.0.1 at the proxy's port, carries every connection to the proxy's Unix
// socket (bound into the namespace), starts the agent as its child and ends with it,
// with the agent's exit status.
//
//   tarvik_agent_relay --port <port> --socket <path> [--processes <n>] [--memory <bytes>]
//                      [--file-size <bytes>] -- <program> [arguments...]
//
// Before the agent runs, the relay confines it for good: the limits, and the system-call
// filter of `confineAgent`. An agent it cannot confine does not start.

#include "app/settings/containment_relay/agent_confinement.hpp"
#include "platform/async/task_set.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Local = asio::local::stream_protocol;

constexpr int kUsage = 125;
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

struct RelayArguments {
  int port = 0;
  std::string socket;
  tarvik::RelayLimits limits;
  std::vector<char*> program;
};

std::optional<RelayArguments> parseRelayArguments(int argc, char** argv) {
  RelayArguments out;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) return std::nullopt;
    if (arg == "--port") {
      out.port = std::atoi(argv[++i]);
    } else if (arg == "--socket") {
      out.socket = argv[++i];
    } else if (arg == "--processes") {
      out.limits.processes = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--memory") {
      out.limits.memoryBytes = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--file-size") {
      out.limits.fileSizeBytes = std::strtoull(argv[++i], nullptr, 10);
    } else {
      return std::nullopt;
    }
  }
  for (; i < argc; ++i) out.program.push_back(argv[i]);
  out.program.push_back(nullptr);
  if (out.port < 1 || out.port > 65535 || out.socket.empty() || out.program.size() < 2) return std::nullopt;
  return out;
}

template <class From, class To>
asio::awaitable<void> relayPump(From& from, To& to) {
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    auto [readError, n] = co_await from.async_read_some(asio::buffer(buffer), kAsTuple);
    if (readError) break;
    auto [writeError, written] = co_await asio::async_write(to, asio::buffer(buffer.data(), n), kAsTuple);
    if (writeError) break;
  }
  boost::system::error_code ignored;
  to.shutdown(asio::socket_base::shutdown_send, ignored);
}

asio::awaitable<void> relayConnection(tcp::socket client, std::string path) {
  using namespace asio::experimental::awaitable_operators;
  Local::socket proxy(client.get_executor());
  auto [ec] = co_await proxy.async_connect(Local::endpoint(path), kAsTuple);
  if (ec) co_return;  // the agent sees the connection close, as with a proxy that is gone
  co_await (relayPump(client, proxy) && relayPump(proxy, client));
}

asio::awaitable<void> relayAccept(tcp::acceptor& acceptor, std::string path, tarvik::platform::TaskSet& connections) {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(kAsTuple);
    if (ec == asio::error::operation_aborted) co_return;
    if (ec) continue;
    connections.spawn(relayConnection(std::move(socket), path));
  }
}

[[noreturn]] void endLike(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    std::_Exit(128 + signal);
  }
  std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = parseRelayArguments(argc, argv);
  if (!arguments) {
    std::fprintf(stderr,
                 "usage: %s --port <port> --socket <path> [--processes <n>] [--memory <bytes>] "
                 "[--file-size <bytes>] -- <program> [arguments...]\n",
                 argv[0]);
    return kUsage;
  }
  asio::io_context io;
  // Installed before the child exists, so its end is never missed.
  asio::signal_set signals(io, SIGCHLD, SIGTERM, SIGINT);
  signals.add(SIGHUP);
  tcp::acceptor acceptor(io);
  try {
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(arguments->port));
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tarvik_agent_relay: cannot listen on 127.0.0.1:%d: %s\n", arguments->port, error.what());
    return kUsage;
  }

  const pid_t child = ::fork();
  if (child < 0) {
    std::fprintf(stderr, "tarvik_agent_relay: fork failed: %s\n", std::strerror(errno));
    return kUsage;
  }
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) std::_Exit(kUsage);
    if (const auto failure = tarvik::confineAgent(arguments->limits); !failure.empty()) {
      std::fprintf(stderr, "tarvik_agent_relay: cannot confine the agent: %s\n", failure.c_str());
      std::_Exit(kUsage);
    }
    ::execvp(arguments->program[0], arguments->program.data());
    const int error = errno;
    std::fprintf(stderr, "tarvik_agent_relay: cannot start %s: %s\n", arguments->program[0], std::strerror(error));
    std::_Exit(error == ENOENT ? 127 : 126);
  }

  // The relay's work lives as long as the process: it ends with the child, through `endLike`.
  tarvik::platform::TaskSet connections(io.get_executor(), "tarvik.relay");
  tarvik::platform::TaskSet tasks(io.get_executor(), "tarvik.relay");
  tasks.spawn(relayAccept(acceptor, arguments->socket, connections));
  std::function<void(const boost::system::error_code&, int)> onSignal = [&](const boost::system::error_code& ec,
                                                                             int signal) {
    if (ec) return;
    if (signal == SIGCHLD) {
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) endLike(status);
    } else {
      ::kill(child, signal);
    }
    signals.async_wait(onSignal);
  };
  signals.async_wait(onSignal);
  io.run();
  return kUsage;
}
