#include "app/toolchain/policy_proxy_server.hpp"

#include "app/toolchain/proxy_dialer.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace tarvik {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
constexpr auto asTuple = asio::as_tuple(asio::use_awaitable);

/// Maps names to public-looking addresses; names it does not know do not resolve.
class TestResolver final : public ProxyResolver {
 public:
  awaitable<std::vector<asio::ip::address>> resolve(const std::string& host) override {
    resolved.push_back(host);
    auto it = names.find(host);
    if (it == names.end()) throw std::runtime_error("no such host");
    std::vector<asio::ip::address> out;
    for (const auto& a : it->second) out.push_back(asio::ip::make_address(a));
    co_return out;
  }
  std::map<std::string, std::vector<std::string>> names;
  std::vector<std::string> resolved;
};

/// Sends every connection to the local test server, whatever address it was meant for.
class LoopbackDialer final : public ProxyDialer {
 public:
  awaitable<tcp::socket> connect(asio::ip::address address, std::uint16_t port) override {
    dialed.emplace_back(address.to_string(), port);
    if (address.to_string() == refused) throw std::runtime_error("connection refused");
    tcp::socket socket(co_await asio::this_coro::executor);
    co_await socket.async_connect({asio::ip::address_v4::loopback(), serverPort}, asio::use_awaitable);
    co_return socket;
  }
  std::uint16_t serverPort = 0;
  std::string refused;
  std::vector<std::pair<std::string, int>> dialed;
};

/// Accepts one connection, reads until the client half-closes, answers `reply`.
awaitable<std::string> serveOnce(tcp::acceptor& acceptor, std::string reply) {
  auto socket = co_await acceptor.async_accept(asio::use_awaitable);
  std::string received;
  std::vector<char> chunk(4096);
  for (;;) {
    auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), asTuple);
    if (ec) break;
    received.append(chunk.data(), n);
  }
  co_await asio::async_write(socket, asio::buffer(reply), asio::use_awaitable);
  socket.close();
  co_return received;
}

/// Sends `request` on a connected socket (then half-closes) and reads the answer to its end.
template <class Socket>
awaitable<std::string> exchangeOn(Socket socket, std::string request, bool halfClose) {
  // The proxy may hang up before it has read everything; that shows in the answer.
  co_await asio::async_write(socket, asio::buffer(request), asTuple);
  boost::system::error_code ignored;
  if (halfClose) socket.shutdown(asio::socket_base::shutdown_send, ignored);
  std::string answer;
  std::vector<char> chunk(4096);
  for (;;) {
    auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), asTuple);
    if (ec) break;
    answer.append(chunk.data(), n);
  }
  co_return answer;
}

awaitable<std::string> exchange(int proxyPort, std::string request, bool halfClose = true) {
  tcp::socket socket(co_await asio::this_coro::executor);
  co_await socket.async_connect({asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(proxyPort)},
                                asio::use_awaitable);
  co_return co_await exchangeOn(std::move(socket), std::move(request), halfClose);
}

/// The same through the proxy's Unix socket at `path`.
awaitable<std::string> exchangeLocal(std::string path, std::string request) {
  asio::local::stream_protocol::socket socket(co_await asio::this_coro::executor);
  co_await socket.async_connect(asio::local::stream_protocol::endpoint(path), asio::use_awaitable);
  co_return co_await exchangeOn(std::move(socket), std::move(request), true);
}

std::string refusal(int status, const std::string& body) {
  const std::map<int, std::string> phrases{{400, " Bad Request"},
                                           {403, " Forbidden"},
                                           {431, " Request Header Fields Too Large"},
                                           {505, " HTTP Version Not Supported"},
                                           {503, " Service Unavailable"}};
  return "HTTP/1.1 " + std::to_string(status) + (phrases.contains(status) ? phrases.at(status) : " Bad Gateway") +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class PolicyProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resolver->names = {{"api.example.com", {"93.184.216.34", "93.184.216.35"}},
                       {"internal.example.com", {"93.184.216.34", "10.0.0.5"}},
                       {"bench.example.com", {"198.18.0.7"}},
                       {"translated.example.com", {"::ffff:0:7f00:1"}}};
    acceptor.open(tcp::v4());
    acceptor.bind({asio::ip::address_v4::loopback(), 0});
    acceptor.listen();
    dialer->serverPort = acceptor.local_endpoint().port();
    PolicyProxyServer::Options options{log, resolver, dialer, nullptr};
    proxy = loop.runUntilComplete(PolicyProxyServer::start(
        HostAllowList({"api.example.com", "internal.example.com", "bench.example.com", "translated.example.com"}), "codex", options));
  }

  /// Runs the upstream server and one client exchange side by side.
  std::pair<std::string, std::string> throughProxy(std::string request, std::string reply) {
    auto both = [](tcp::acceptor& acceptor, int port, std::string request,
                   std::string reply) -> awaitable<std::pair<std::string, std::string>> {
      using namespace asio::experimental::awaitable_operators;
      auto [upstream, client] = co_await (serveOnce(acceptor, std::move(reply)) && exchange(port, std::move(request)));
      co_return std::pair{upstream, client};
    };
    return loop.runUntilComplete(both(acceptor, proxy->port(), std::move(request), std::move(reply)));
  }

  std::string refusedAnswer(std::string request) {
    return loop.runUntilComplete(exchange(proxy->port(), std::move(request)));
  }

  platform::EventLoop loop;
  tcp::acceptor acceptor{loop.context()};
  std::shared_ptr<BlockedHostLog> log = std::make_shared<BlockedHostLog>();
  std::shared_ptr<TestResolver> resolver = std::make_shared<TestResolver>();
  std::shared_ptr<LoopbackDialer> dialer = std::make_shared<LoopbackDialer>();
  std::shared_ptr<PolicyProxyServer> proxy;
};

TEST_F(PolicyProxyTest, TunnelsAllowedHostOn443) {
  for (const std::string method : {"CONNECT", "connect"}) {
    dialer->dialed.clear();
    auto [upstream, client] =
        throughProxy(method + " api.example.com:443 HTTP/1.1\r\nHost: api.example.com:443\r\n\r\nfirst bytes", "reply");
    EXPECT_EQ(client, "HTTP/1.1 200 Connection Established\r\n\r\nreply");
    EXPECT_EQ(upstream, "first bytes");
    EXPECT_EQ(dialer->dialed, (std::vector<std::pair<std::string, int>>{{"93.184.216.34", 443}}));
  }
  EXPECT_TRUE(log->events().empty());
}

// More than the relay's pipe and the sockets' buffers hold, each way, so that the relay
// waits on its source and on its sink in turn: the bytes arrive whole and in order.
TEST_F(PolicyProxyTest, TunnelsMegabytesBothWaysWhole) {
  const auto pattern = [](std::size_t size, std::size_t step) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * step) % 251);
    return bytes;
  };
  const std::string sent = pattern(9u << 20, 7);
  const std::string replied = pattern(5u << 20, 13);
  auto [upstream, client] = throughProxy("CONNECT api.example.com:443 HTTP/1.1\r\n\r\n" + sent, replied);
  const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
  ASSERT_EQ(client.size(), established.size() + replied.size());
  EXPECT_TRUE(client.substr(established.size()) == replied);
  ASSERT_EQ(upstream.size(), sent.size());
  EXPECT_TRUE(upstream == sent);
}

TEST_F(PolicyProxyTest, ServesItsUnixSocketLikeItsPort) {
  auto folder = (std::filesystem::temp_directory_path() / "tarvik-proxy-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const auto path = folder + "/egress-proxy.sock";
  proxy->listenOnUnixSocket(path);
  proxy->listenOnUnixSocket(path);
  EXPECT_EQ(proxy->unixSocketPaths(), std::vector<std::string>{path});
  auto both = [&](std::string request) -> awaitable<std::pair<std::string, std::string>> {
    using namespace asio::experimental::awaitable_operators;
    auto [upstream, client] = co_await (serveOnce(acceptor, "reply") && exchangeLocal(path, std::move(request)));
    co_return std::pair{upstream, client};
  };
  const auto [upstream, client] =
      loop.runUntilComplete(both("CONNECT api.example.com:443 HTTP/1.1\r\nHost: api.example.com:443\r\n\r\nhi"));
  EXPECT_EQ(client, "HTTP/1.1 200 Connection Established\r\n\r\nreply");
  EXPECT_EQ(upstream, "hi");
  EXPECT_EQ(loop.runUntilComplete(exchangeLocal(path, "CONNECT 10.0.0.1:443 HTTP/1.1\r\n\r\n")).substr(0, 22),
            "HTTP/1.1 403 Forbidden");
  loop.runUntilComplete(proxy->close());
  EXPECT_FALSE(std::filesystem::exists(path));
  std::filesystem::remove_all(folder);
}

TEST_F(PolicyProxyTest, ForwardsAbsoluteFormWithTheCheckedHost) {
  const std::string request =
      "GET http://API.Example.COM./a?b=1#frag HTTP/1.1\r\nHost: metadata.internal\r\nConnection: keep-alive\r\n"
      "Proxy-Connection: keep-alive\r\nAccept: */*\r\nContent-Length: 4\r\n\r\nbody";
  auto [upstream, client] = throughProxy(request, "HTTP/1.1 200 OK\r\n\r\nok");
  EXPECT_EQ(upstream,
            "GET /a?b=1 HTTP/1.1\r\nHost: api.example.com\r\nAccept: */*\r\nContent-Length: 4\r\nConnection: "
            "close\r\n\r\nbody");
  EXPECT_EQ(client, "HTTP/1.1 200 OK\r\n\r\nok");
  EXPECT_EQ(dialer->dialed.at(0).second, 80);

  // The first address that accepts is used.
  dialer->dialed.clear();
  dialer->refused = "93.184.216.34";
  std::tie(upstream, client) = throughProxy("GET http://api.example.com HTTP/1.0\r\n\r\n", "x");
  EXPECT_EQ(upstream, "GET / HTTP/1.0\r\nHost: api.example.com\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(dialer->dialed,
            (std::vector<std::pair<std::string, int>>{{"93.184.216.34", 80}, {"93.184.216.35", 80}}));
}

TEST_F(PolicyProxyTest, HeaderLinesEndingInABareLineFeedCannotCarryAnotherHost) {
  // Servers that end header lines at a bare line feed would read a second Host here.
  const std::string request =
      "GET http://api.example.com/ HTTP/1.1\r\nAccept: */*\nHost: metadata.internal\r\n"
      "User-Agent: t\nConnection: keep-alive\r\n\r\n";
  auto [upstream, client] = throughProxy(request, "HTTP/1.1 200 OK\r\n\r\nok");
  EXPECT_EQ(upstream,
            "GET / HTTP/1.1\r\nHost: api.example.com\r\nAccept: */*\r\nUser-Agent: t\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(client, "HTTP/1.1 200 OK\r\n\r\nok");
}

TEST_F(PolicyProxyTest, OnlyTheCheckedTargetGoesUpstream) {
  // A port followed by another URL, or a path that a server could read as another host.
  const auto unparsable = refusal(403, "tarvik ADE sandbox: unparsable request refused (allowed_hosts).");
  for (const std::string target :
       {"http://api.example.com:80http://evil.example/x", "https://api.example.com:443https://evil.example/x",
        "http://api.example.com:80evil.example/x", "http://api.example.com//evil.example/x"}) {
    EXPECT_EQ(refusedAnswer("GET " + target + " HTTP/1.1\r\nHost: api.example.com\r\n\r\n"), unparsable) << target;
  }
  EXPECT_TRUE(dialer->dialed.empty());
  EXPECT_TRUE(log->events().empty());

  // An empty path leaves exactly one host; the origin form starts with "/".
  auto [upstream, client] = throughProxy("GET http://api.example.com?q=1 HTTP/1.1\r\n\r\n", "x");
  EXPECT_EQ(upstream, "GET /?q=1 HTTP/1.1\r\nHost: api.example.com\r\nConnection: close\r\n\r\n");
}

// User information names a second host that readers take differently: it is refused
// wherever it stands, and nothing is dialled or recorded.
TEST_F(PolicyProxyTest, UserInformationInTheTargetIsRefused) {
  const auto unparsable = refusal(403, "tarvik ADE sandbox: unparsable request refused (allowed_hosts).");
  for (const std::string line :
       {"GET http://example.com@evil.test/ HTTP/1.1", "GET http://evil.example@api.example.com/?q=1 HTTP/1.1",
        "GET http://api.example.com@api.example.com/ HTTP/1.1", "GET http://user:pw@api.example.com/ HTTP/1.1",
        "CONNECT evil.example@api.example.com:443 HTTP/1.1"}) {
    EXPECT_EQ(refusedAnswer(line + "\r\n\r\n"), unparsable) << line;
  }
  EXPECT_TRUE(dialer->dialed.empty());
  EXPECT_TRUE(log->events().empty());
}

// A URL with the https scheme asks for TLS to the origin: forwarding it as plain HTTP
// would put in the clear what the client meant to encrypt.
TEST_F(PolicyProxyTest, HttpsUrlsMustUseATunnel) {
  for (const std::string url : {"https://api.example.com/p", "HTTPS://api.example.com:443/p", "wss://api.example.com/"}) {
    const auto scheme = url.starts_with("wss") ? std::string("wss") : std::string("https");
    EXPECT_EQ(refusedAnswer("GET " + url + " HTTP/1.1\r\nHost: api.example.com\r\n\r\n"),
              refusal(400, "tarvik ADE sandbox: an " + scheme +
                               " URL must go through a CONNECT tunnel; it is not forwarded as plain HTTP."))
        << url;
  }
  EXPECT_TRUE(dialer->dialed.empty());
  EXPECT_TRUE(resolver->resolved.empty());
}

// One reading of the host for both forms: what a tunnel takes an absolute URL takes, and
// only real addresses are called addresses.
TEST(ProxyTarget, TunnelAndAbsoluteFormReadHostsAlike) {
  struct Case {
    std::string host;
    bool parses;
  };
  const std::vector<Case> cases{
      {"api.example.com", true},   {"1.2.3.4.example.com", true}, {"1.2.3.4", true},   {"printer.1", true},
      {"[::1]", true},             {"[2001:db8::7]", true},       {"under_score.example", true},
      {"[allowed.example]", false}, {"[::1%25eth0]", false},      {"[::1", false},     {"a%2eexample", false},
      {"", false},                   {"[]", false},       {"x.example!", false},
  };
  for (const auto& c : cases) {
    const auto tunnel = ProxyTarget::parse("CONNECT " + c.host + ":443 HTTP/1.1");
    const auto absolute = ProxyTarget::parse("GET http://" + c.host + ":443/ HTTP/1.1");
    EXPECT_EQ(tunnel.has_value(), c.parses) << c.host;
    EXPECT_EQ(absolute.has_value(), c.parses) << c.host;
    if (tunnel && absolute) {
      EXPECT_EQ(tunnel->host, c.host);
      EXPECT_EQ(absolute->host, c.host);
      EXPECT_EQ(tunnel->port, absolute->port);
    }
  }
}

TEST_F(PolicyProxyTest, BracketedNamesAreNotCalledAddresses) {
  EXPECT_EQ(refusedAnswer("CONNECT [api.example.com]:443 HTTP/1.1\r\n\r\n"),
            refusal(403, "tarvik ADE sandbox: unparsable request refused (allowed_hosts)."));
  EXPECT_TRUE(log->events().empty());
  // A name that begins like a dotted quad is a name in both forms.
  for (const std::string line : {"CONNECT 1.2.3.4.example.com:443 HTTP/1.1", "GET http://1.2.3.4.example.com/ HTTP/1.1"}) {
    EXPECT_EQ(refusedAnswer(line + "\r\n\r\n"),
              refusal(403, "tarvik ADE sandbox: host \"1.2.3.4.example.com\" is not in allowed_hosts."))
        << line;
    EXPECT_EQ(log->events().back().reason, BlockedHostReason::notAllowed);
  }
}

TEST_F(PolicyProxyTest, HeadsThatReadersCouldSplitDifferentlyAre400) {
  const std::string line = "GET http://api.example.com/ HTTP/1.1\r\n";
  const std::vector<std::pair<std::string, std::string>> cases{
      {line + "Accept: */*\r\n Host: evil.example\r\n\r\n", "folded header line"},
      {line + "Accept: */*\r\n\tHost: evil.example\r\n\r\n", "folded header line"},
      {line + "Host : evil.example\r\n\r\n", "invalid header name"},
      {line + "Host\t: evil.example\r\n\r\n", "invalid header name"},
      {line + "no colon here\r\n\r\n", "header line without a name"},
      {line + "Accept: */*\rHost: evil.example\r\n\r\n", "carriage return inside a line"},
      {line + std::string("Accept: a\0b\r\n\r\n", 16), "zero byte in the head"},
      {line + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n", "both Transfer-Encoding and Content-Length"},
      {line + "Transfer-Encoding : chunked\r\nContent-Length: 3\r\n\r\n", "invalid header name"},
      {line + "Transfer-Encoding: gzip, chunked\r\n\r\n", "unsupported Transfer-Encoding"},
      {line + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", "unsupported Transfer-Encoding"},
      {line + "Transfer-Encoding: xchunked\r\n\r\n", "unsupported Transfer-Encoding"},
      {line + "Content-Length: 3\r\nContent-Length: 4\r\n\r\n", "invalid Content-Length"},
      {line + "Content-Length: +3\r\n\r\n", "invalid Content-Length"},
      {line + "Content-Length: 99999999999999999999999\r\n\r\n", "invalid Content-Length"},
      {"GET http://api.example.com/ HTTP/1.1 extra\r\n\r\n", "invalid request line"},
      {"GET http://api.example.com/\r\n\r\n", "invalid request line"},
  };
  for (const auto& [request, problem] : cases) {
    EXPECT_EQ(refusedAnswer(request), refusal(400, "tarvik ADE sandbox: malformed request refused (" + problem + ")."))
        << request;
  }
  EXPECT_TRUE(dialer->dialed.empty());
}

TEST_F(PolicyProxyTest, HeadLinesOfBareLineFeedsEndTheHead) {
  for (const std::string request :
       {"GET http://api.example.com/ HTTP/1.1\n\n", "GET http://api.example.com/ HTTP/1.1\nAccept: */*\n\n",
        "GET http://api.example.com/ HTTP/1.1\r\nAccept: */*\n\r\n"}) {
    auto [upstream, client] = throughProxy(request, "HTTP/1.1 200 OK\r\n\r\nok");
    EXPECT_TRUE(upstream.starts_with("GET / HTTP/1.1\r\nHost: api.example.com\r\n")) << request;
    EXPECT_TRUE(upstream.ends_with("Connection: close\r\n\r\n")) << request;
    EXPECT_EQ(client, "HTTP/1.1 200 OK\r\n\r\nok");
  }
}

// The limit holds for the head as searched, whatever the reads the bytes arrive in: a
// head sent whole in one write is judged like one that trickles in.
TEST_F(PolicyProxyTest, NoHeadOverTheLimitGoesUpstream) {
  const std::string line = "GET http://api.example.com/ HTTP/1.1\r\nX: ";
  const auto headOf = [&](std::size_t size) { return line + std::string(size - line.size() - 4, 'a') + "\r\n\r\n"; };
  const auto tooLarge = refusal(431, "tarvik ADE sandbox: request head larger than 65536 bytes refused.");
  for (const std::size_t size : {65'537u, 70'000u, 81'920u}) {
    EXPECT_EQ(loop.runUntilComplete(exchange(proxy->port(), headOf(size) + "body", false)), tooLarge) << size;
  }
  EXPECT_TRUE(dialer->dialed.empty());
  auto [upstream, client] = throughProxy(headOf(65'536), "HTTP/1.1 200 OK\r\n\r\nok");
  EXPECT_EQ(client, "HTTP/1.1 200 OK\r\n\r\nok");
  EXPECT_EQ(upstream.size(), 65'536 - line.size() + std::string("GET / HTTP/1.1\r\nHost: api.example.com\r\nX: ").size() +
                                 std::string("Connection: close\r\n").size());
}

TEST_F(PolicyProxyTest, OnlyHttp10And11AreServed) {
  for (const std::string request :
       {"GET http://api.example.com/ HTTP/9.9\r\n\r\n", "GET http://api.example.com/ HTTP/5.6\r\n\r\n",
        "GET http://api.example.com/ HTTP/2.0\r\n\r\n", "GET http://api.example.com/ HTTP/0.9\r\n\r\n",
        "CONNECT api.example.com:443 HTTP/9.9\r\n\r\n"}) {
    const auto version = request.substr(request.find("HTTP/"), 8);
    EXPECT_EQ(refusedAnswer(request),
              refusal(505, "tarvik ADE sandbox: " + version + " is not supported (use HTTP/1.1 or HTTP/1.0)."))
        << request;
  }
  EXPECT_TRUE(dialer->dialed.empty());
}

TEST_F(PolicyProxyTest, RepeatedContentLengthGoesUpstreamAsOneLine) {
  const std::string line = "POST http://api.example.com/ HTTP/1.1\r\n";
  for (const std::string lengths : {"Content-Length: 5\r\nContent-Length: 5\r\n", "Content-Length: 5, 5\r\n",
                                    "Content-Length: 5\r\nAccept: */*\r\ncontent-length:5 ,5\r\n"}) {
    auto [upstream, client] = throughProxy(line + lengths + "\r\nhello", "HTTP/1.1 200 OK\r\n\r\nok");
    EXPECT_EQ(upstream.substr(0, upstream.find("Connection: close")),
              "POST / HTTP/1.1\r\nHost: api.example.com\r\nContent-Length: 5\r\n" +
                  std::string(lengths.find("Accept") != std::string::npos ? "Accept: */*\r\n" : ""))
        << lengths;
    EXPECT_TRUE(upstream.ends_with("\r\n\r\nhello"));
  }
}

// Broken chunk framing that arrives with the head is answered before anything goes
// upstream.
TEST_F(PolicyProxyTest, BrokenChunkFramingWithTheHeadIsRefusedBeforeUpstream) {
  const std::string head = "POST http://api.example.com/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"zz\r\nhello\r\n0\r\n\r\n", "chunk size expected"},
      {"5\nhello\n0\n\n", "invalid chunk size"},
      {"5\r\nhello\n0\r\n\r\n", "chunk data longer than its size"},
      {"10000000000000000\r\n", "chunk size too large"},
      {"ffffffffffffffffff\r\n", "chunk size too large"},
  };
  for (const auto& [body, problem] : cases) {
    EXPECT_EQ(refusedAnswer(head + body),
              refusal(400, "tarvik ADE sandbox: malformed request refused (chunked request body: " + problem + ")."))
        << body;
  }
  EXPECT_TRUE(dialer->dialed.empty());
  EXPECT_TRUE(resolver->resolved.empty());
}

// Requests from the request tables of llhttp (test/request/*.md) and picohttpparser
// (test.c), put in absolute form: where those parsers refuse a request, the proxy answers
// it itself and nothing is dialled.
TEST_F(PolicyProxyTest, PeerParsersRefusalsAreRefused) {
  const std::string get = "GET http://api.example.com/ HTTP/1.1\r\n";
  const std::string put = "PUT http://api.example.com/url HTTP/1.1\r\n";
  const std::string chunked = put + "Transfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* source;
    std::string request;
    int status;
  };
  const std::vector<Case> cases{
      {"llhttp: duplicate Content-Length", put + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"llhttp: Content-Length overflow", put + "Content-Length: 1000000000000000000000\r\n\r\n", 400},
      {"llhttp: spaces in Content-Length #2", put + "Content-Length: 4 2\r\n\r\n", 400},
      {"llhttp: spaces in Content-Length #3", put + "Content-Length: 13 37\r\n\r\n", 400},
      {"llhttp: empty Content-Length", put + "Content-Length:\r\n\r\n", 400},
      {"llhttp: Transfer-Encoding with Content-Length",
       put + "Transfer-Encoding: chunked\r\nContent-Length: 10\r\n\r\n", 400},
      {"llhttp: chunked before other codings", put + "Transfer-Encoding: chunked, deflate\r\n\r\n", 400},
      {"llhttp: chunkedchunked", put + "Transfer-Encoding: chunkedchunked\r\n\r\n", 400},
      {"llhttp: invalid HTTP version", "GET http://api.example.com/ HTTP/5.6\r\n\r\n", 505},
      {"llhttp: headers separated by CR", get + "Foo: 1\rBar: 2\r\n\r\n", 400},
      {"llhttp: space after start line", get + " Host: foo\r\n\r\n", 400},
      {"llhttp: no semicolon before chunk extensions", chunked + "2 erfrferferf\r\naa\r\n0 rrrr\r\n\r\n", 400},
      {"llhttp: space after chunk header", chunked + "a \r\n0123456789\r\n0\r\n\r\n", 400},
      {"llhttp: chunk header not terminated by CRLF", chunked + "5\r\r;ABCD\r\n34\r\nE\r\n0\r\n\r\n", 400},
      {"llhttp: chunk data not terminated by CRLF", chunked + "5\r\nABCDE0\r\n\r\n", 400},
      {"llhttp: missing last-chunk", chunked + "3\r\nfoo\r\n\r\n", 400},
      {"picohttpparser: header name with trailing space", get + "foo : ab\r\n\r\n", 400},
      {"picohttpparser: empty header name", get + ":a\r\n\r\n", 400},
      {"picohttpparser: header name of a space only", get + " :a\r\n\r\n", 400},
      {"picohttpparser: NUL in header name", get + std::string("a\0b: c\r\n\r\n", 10), 400},
      {"picohttpparser: NUL in header value", get + std::string("ab: c\0d\r\n\r\n", 11), 400},
      {"picohttpparser: disallow {", get + "{: 1\r\n\r\n", 400},
      {"picohttpparser: DEL in uri-path", "GET http://api.example.com/\x7fhello HTTP/1.1\r\n\r\n", 403},
  };
  for (const auto& c : cases) {
    const auto answer = refusedAnswer(c.request);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.source << "\n" << answer;
  }
  EXPECT_TRUE(dialer->dialed.empty());
}

TEST_F(PolicyProxyTest, OneRequestPerConnectionWithItsBodyOnly) {
  const std::string second = "GET http://evil.example/x HTTP/1.1\r\nHost: evil.example\r\n\r\n";
  const std::string head = "Host: api.example.com\r\nConnection: close\r\n";
  struct Case {
    std::string request;
    std::string upstream;
  };
  const std::vector<Case> cases{
      {"GET http://api.example.com/a HTTP/1.1\r\n\r\n" + second, "GET /a HTTP/1.1\r\n" + head + "\r\n"},
      // A bare line feed ends the head as a line: what follows is after the request.
      {"GET http://api.example.com/a HTTP/1.1\r\nAccept: */*\n\n" + second,
       "GET /a HTTP/1.1\r\nHost: api.example.com\r\nAccept: */*\r\nConnection: close\r\n\r\n"},
      {"POST http://api.example.com/a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello" + second,
       "POST /a HTTP/1.1\r\nHost: api.example.com\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello"},
      {"POST http://api.example.com/a HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n5;ext=1\r\nhello\r\n0\r\nT: 1\r\n\r\n" +
           second,
       "POST /a HTTP/1.1\r\nHost: api.example.com\r\nTransfer-Encoding: Chunked\r\nConnection: close\r\n\r\n"
       "5;ext=1\r\nhello\r\n0\r\nT: 1\r\n\r\n"},
  };
  for (const auto& c : cases) {
    auto [upstream, client] = throughProxy(c.request, "HTTP/1.1 200 OK\r\n\r\nok");
    EXPECT_EQ(upstream, c.upstream) << c.request;
  }
  EXPECT_TRUE(resolver->resolved == std::vector<std::string>(cases.size(), "api.example.com"));
}

TEST_F(PolicyProxyTest, HeaderBytesGoUpstreamUnchanged) {
  const std::string request = "GET http://api.example.com/ HTTP/1.1\r\nX-Bytes: \xff\xfe\x80 \xc3\xa9\r\n\r\n";
  auto [upstream, client] = throughProxy(request, "HTTP/1.1 200 OK\r\n\r\nok");
  EXPECT_EQ(upstream, "GET / HTTP/1.1\r\nHost: api.example.com\r\nX-Bytes: \xff\xfe\x80 \xc3\xa9\r\nConnection: close\r\n\r\n");
}

TEST_F(PolicyProxyTest, PolicyRefusalsAnswerAndRecord) {
  struct Case {
    std::string request;
    std::string body;
    BlockedHostReason reason;
    std::string host;
    std::int64_t port;
  };
  const std::vector<Case> cases{
      {"CONNECT other.example.com:443 HTTP/1.1\r\n\r\n",
       "tarvik ADE sandbox: host \"other.example.com\" is not in allowed_hosts.", BlockedHostReason::notAllowed,
       "other.example.com", 443},
      {"CONNECT sub.api.example.com:443 HTTP/1.1\r\n\r\n",
       "tarvik ADE sandbox: host \"sub.api.example.com\" is not in allowed_hosts.",
       BlockedHostReason::notAllowed, "sub.api.example.com", 443},
      {"CONNECT api.example.com:8443 HTTP/1.1\r\n\r\n",
       "tarvik ADE sandbox: port 8443 is not allowed for \"api.example.com\" (allowed_hosts permits only ports 80, 443).",
       BlockedHostReason::port, "api.example.com", 8443},
      // A tunnel to port 80 would carry any Host line to the allowed host's server.
      {"CONNECT api.example.com:80 HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\nHost: other.example.com\r\n\r\n",
       "tarvik ADE sandbox: port 80 is not allowed for a tunnel to \"api.example.com\" - send plain HTTP as an "
       "absolute-form request (allowed_hosts tunnels only to port 443).",
       BlockedHostReason::port, "api.example.com", 80},
      {"CONNECT API.example.com.:-1 HTTP/1.1\r\n\r\n",
       "tarvik ADE sandbox: port -1 is not allowed for \"API.example.com.\" (allowed_hosts permits only ports 80, 443).",
       BlockedHostReason::port, "api.example.com", -1},
      {"CONNECT 93.184.216.34:443 HTTP/1.1\r\n\r\n",
       "tarvik ADE sandbox: connecting to the IP address \"93.184.216.34\" is not allowed - use a host name from "
       "allowed_hosts.",
       BlockedHostReason::ipLiteral, "93.184.216.34", 443},
      {"CONNECT [::1]:443 HTTP/1.1\r\n\r\n",
       "tarvik ADE sandbox: connecting to the IP address \"[::1]\" is not allowed - use a host name from allowed_hosts.",
       BlockedHostReason::ipLiteral, "[::1]", 443},
      {"GET http://printer.1/ HTTP/1.1\r\n\r\n",
       "tarvik ADE sandbox: connecting to the IP address \"printer.1\" is not allowed - use a host name from "
       "allowed_hosts.",
       BlockedHostReason::ipLiteral, "printer.1", 80},
      {"CONNECT internal.example.com:443 HTTP/1.1\r\n\r\n",
       "tarvik ADE sandbox: host \"internal.example.com\" resolves to a private, loopback, link-local or metadata "
       "address (allowed_hosts).",
       BlockedHostReason::nonPublicAddress, "internal.example.com", 443},
      {"GET http://bench.example.com/ HTTP/1.1\r\n\r\n",
       "tarvik ADE sandbox: host \"bench.example.com\" resolves to a private, loopback, link-local or metadata "
       "address (allowed_hosts).",
       BlockedHostReason::nonPublicAddress, "bench.example.com", 80},
      {"CONNECT translated.example.com:443 HTTP/1.1\r\n\r\n",
       "tarvik ADE sandbox: host \"translated.example.com\" resolves to a private, loopback, link-local or metadata "
       "address (allowed_hosts).",
       BlockedHostReason::nonPublicAddress, "translated.example.com", 443},
  };
  auto stream = log->onRecord().subscribe();
  for (const auto& c : cases) {
    EXPECT_EQ(refusedAnswer(c.request), refusal(403, c.body)) << c.request;
    const auto event = log->events().back();
    EXPECT_EQ(event.reason, c.reason) << c.request;
    EXPECT_EQ(event.host, c.host);
    EXPECT_EQ(event.port, c.port);
    EXPECT_EQ(event.label, "codex");
    EXPECT_EQ(loop.runUntilComplete(stream.next()), event);
  }
  EXPECT_EQ(log->events().size(), cases.size());
  EXPECT_TRUE(dialer->dialed.empty());
}

TEST_F(PolicyProxyTest, UnparsableUnresolvableAndOversizedRequests) {
  const auto unparsable = refusal(403, "tarvik ADE sandbox: unparsable request refused (allowed_hosts).");
  for (const std::string request : {"CONNECT api.example.com HTTP/1.1\r\n\r\n", "CONNECT :443 HTTP/1.1\r\n\r\n",
                                    "GET /a HTTP/1.1\r\nHost: api.example.com\r\n\r\n", "GET\r\n\r\n"}) {
    EXPECT_EQ(refusedAnswer(request), unparsable) << request;
  }
  EXPECT_TRUE(log->events().empty());

  proxy = loop.runUntilComplete(PolicyProxyServer::start(HostAllowList({"gone.example.com"}), "x",
                                                         {log, resolver, dialer, nullptr}));
  EXPECT_EQ(refusedAnswer("CONNECT gone.example.com:443 HTTP/1.1\r\n\r\n"), refusal(502, "upstream-unreachable"));
  EXPECT_TRUE(log->events().empty());

  // More than 64 KiB without the end of a head: answered, and the answer is not lost to
  // a reset of the connection while the client is still sending.
  const auto tooLarge = refusal(431, "tarvik ADE sandbox: request head larger than 65536 bytes refused.");
  for (const std::size_t size : {70'000u, 1'000'000u}) {
    EXPECT_EQ(loop.runUntilComplete(exchange(proxy->port(), "GET http://gone.example.com/ HTTP/1.1\r\nX: " +
                                                                std::string(size, 'a'),
                                             false)),
              tooLarge)
        << size;
  }
  EXPECT_TRUE(dialer->dialed.empty());
}

/// A proxy on a fake clock, driven by blocking client sockets between turns of the loop.
class PolicyProxyClockTest : public PolicyProxyTest {
 protected:
  void SetUp() override {
    PolicyProxyTest::SetUp();
    PolicyProxyServer::Options options{log, resolver, dialer, &clock, 3};
    proxy = loop.runUntilComplete(PolicyProxyServer::start(HostAllowList({"api.example.com"}), "codex", options));
  }

  /// Runs the loop until `done` holds (or ten seconds pass): sockets need real time.
  template <class F>
  bool settle(F done) {
    for (int i = 0; i < 2000; ++i) {
      clock.flush();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  /// Lets the loop handle whatever the sockets have delivered.
  void settleBriefly() {
    for (int i = 0; i < 20; ++i) {
      clock.flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  tcp::socket connectAndSend(const std::string& bytes) {
    tcp::socket socket(loop.context());
    socket.connect({asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(proxy->port())});
    asio::write(socket, asio::buffer(bytes));
    return socket;
  }

  /// What the peer sent before closing; call once the loop has let it close.
  static std::string readToEnd(tcp::socket& socket) {
    std::string all;
    boost::system::error_code ec;
    asio::read(socket, asio::dynamic_buffer(all), ec);
    return all;
  }

  platform::FakeClock clock{loop.context()};
};

TEST_F(PolicyProxyClockTest, HeadsMustEndInTimeAndConnectionsAreCapped) {
  // Three heads that never end.
  auto a = connectAndSend("GET http://api.example.com/ HTTP/1.1\r\n");
  auto b = connectAndSend("GET http://api.example.com/ HTTP/1.1\r\nHost: x\r\n");
  auto c = connectAndSend("C");
  ASSERT_TRUE(settle([&] { return proxy->connectionCount() == 3; }));
  clock.advance(PolicyProxyServer::kHeadTimeLimit - std::chrono::seconds(1));
  settleBriefly();
  EXPECT_EQ(proxy->connectionCount(), 3u);
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(settle([&] { return proxy->connectionCount() == 0; }));
  for (auto* socket : {&a, &b, &c}) EXPECT_EQ(readToEnd(*socket), "");

  // Full of relays, a new connection is answered 503 at once.
  std::vector<tcp::socket> tunnels;
  std::vector<tcp::socket> upstreams;
  for (int i = 0; i < 3; ++i) {
    tunnels.push_back(connectAndSend("CONNECT api.example.com:443 HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(settle([&] { return dialer->dialed.size() == static_cast<std::size_t>(i + 1); }));
    upstreams.push_back(acceptor.accept());
  }
  std::vector<std::string> warnings;
  auto previous = platform::setLogSink([&](platform::LogLevel level, std::string_view, std::string_view message) {
    if (level == platform::LogLevel::warning) warnings.emplace_back(message);
  });
  auto refused = connectAndSend("CONNECT api.example.com:443 HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(settle([&] { return warnings.size() == 1; }));
  EXPECT_EQ(readToEnd(refused),
            refusal(503, "tarvik ADE sandbox: too many open connections through the proxy (limit 3); try again later."));
  EXPECT_EQ(warnings.at(0), "proxy codex serves 3 connections, its limit: refusing new ones until some end");
  tunnels.clear();
  upstreams.clear();
  ASSERT_TRUE(settle([&] { return proxy->connectionCount() == 0; }));
  dialer->dialed.clear();

  // With room again, requests are served, and a connection failure is logged with its cause.
  dialer->refused = "93.184.216.34";
  resolver->names["api.example.com"] = {"93.184.216.34"};
  auto served = connectAndSend("CONNECT api.example.com:443 HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(settle([&] { return proxy->connectionCount() == 0 && !dialer->dialed.empty(); }));
  platform::setLogSink(previous);
  EXPECT_EQ(readToEnd(served), refusal(502, "upstream-unreachable"));
  EXPECT_EQ(warnings.back(), "connecting to api.example.com:443 failed: connection refused");
}

TEST_F(PolicyProxyClockTest, IdleHalfSentHeadsMakeRoomForRequestsSentWhole) {
  // Far more idle heads than the proxy serves at once: each new one closes the head that
  // moved least recently, and a request sent whole is still answered.
  std::vector<tcp::socket> idle;
  for (int i = 0; i < 1000; ++i) idle.push_back(connectAndSend("GET http://api.example.com/ HTTP/1.1\r\n"));
  auto served = connectAndSend("CONNECT other.example.com:443 HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(settle([&] { return log->events().size() == 1; }));
  EXPECT_EQ(readToEnd(served), refusal(403, "tarvik ADE sandbox: host \"other.example.com\" is not in allowed_hosts."));
  // The two newest idle heads still hold their slots; the older ones were closed.
  EXPECT_EQ(proxy->connectionCount(), 2u);
  EXPECT_EQ(readToEnd(idle.front()), "");
  // Full again, a head that keeps moving is not the one closed.
  idle.push_back(connectAndSend("GET http://api.example.com/ HTTP/1.1\r\n"));
  ASSERT_TRUE(settle([&] { return proxy->connectionCount() == 3; }));
  asio::write(idle[998], asio::buffer(std::string("Host: api.example.com\r\n")));
  settleBriefly();
  auto next = connectAndSend("CONNECT other.example.com:443 HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(settle([&] { return log->events().size() == 2; }));
  EXPECT_EQ(readToEnd(next), refusal(403, "tarvik ADE sandbox: host \"other.example.com\" is not in allowed_hosts."));
  EXPECT_EQ(readToEnd(idle[999]), "");
  asio::write(idle[998], asio::buffer(std::string("\r\n")));
  ASSERT_TRUE(settle([&] { return !dialer->dialed.empty(); }));
  auto upstream = acceptor.accept();
  upstream.close();
  idle.clear();
  ASSERT_TRUE(settle([&] { return proxy->connectionCount() == 0; }));
}

// Framing that breaks after the head went upstream: the upstream is cut off with the
// body short, and the client, which has no answer yet, gets a 400.
TEST_F(PolicyProxyClockTest, ChunkFramingThatBreaksLaterClosesBothSidesWithA400) {
  const std::string head = "POST http://api.example.com/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  auto client = connectAndSend(head + "3\r\nabc\r\n");
  ASSERT_TRUE(settle([&] { return !dialer->dialed.empty(); }));
  auto upstream = acceptor.accept();
  std::string received;
  ASSERT_TRUE(settle([&] {
    std::array<char, 4096> chunk;
    boost::system::error_code ec;
    if (upstream.available(ec) > 0) received.append(chunk.data(), upstream.read_some(asio::buffer(chunk), ec));
    return received.ends_with("abc\r\n");
  }));
  asio::write(client, asio::buffer(std::string("zz\r\n")));
  const auto answer =
      refusal(400, "tarvik ADE sandbox: malformed request refused (chunked request body: chunk size expected).");
  ASSERT_TRUE(settle([&] { return client.available() >= answer.size(); }));
  EXPECT_EQ(readToEnd(client), answer);
  EXPECT_EQ(readToEnd(upstream), "");
  client.close();
  ASSERT_TRUE(settle([&] { return proxy->connectionCount() == 0; }));
}

TEST_F(PolicyProxyClockTest, QuietRelaysEndAfterTheIdleLimit) {
  auto client = connectAndSend("CONNECT api.example.com:443 HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(settle([&] { return !dialer->dialed.empty(); }));
  auto upstream = acceptor.accept();
  std::string established(39, '\0');
  asio::read(client, asio::buffer(established));
  EXPECT_EQ(established, "HTTP/1.1 200 Connection Established\r\n\r\n");

  // Traffic in either direction restarts the idle time.
  clock.advance(PolicyProxyServer::kIdleLimit - std::chrono::seconds(1));
  asio::write(upstream, asio::buffer(std::string("ping")));
  std::string ping(4, '\0');
  ASSERT_TRUE(settle([&] { return client.available() == 4; }));
  asio::read(client, asio::buffer(ping));
  EXPECT_EQ(ping, "ping");
  clock.advance(PolicyProxyServer::kIdleLimit - std::chrono::seconds(1));
  settleBriefly();
  EXPECT_EQ(proxy->connectionCount(), 1u);

  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(settle([&] { return proxy->connectionCount() == 0; }));
  EXPECT_EQ(readToEnd(client), "");
  EXPECT_EQ(readToEnd(upstream), "");
}

TEST(BlockedHostLog, KeepsTheNewest512) {
  BlockedHostLog log;
  for (int i = 0; i < 513; ++i) {
    log.record({"h" + std::to_string(i), {}, "label", BlockedHostReason::notAllowed, 443});
  }
  const auto events = log.events();
  ASSERT_EQ(events.size(), 512u);
  EXPECT_EQ(events.front().host, "h1");
  EXPECT_EQ(events.back().host, "h512");
  EXPECT_EQ(events.back().toString(), "BlockedHostEvent(h512:443 · notAllowed · label)");
}

TEST(PolicyProxyServer, RunningOutOfDescriptorsDoesNotSpinTheLoop) {
  platform::EventLoop loop;
  auto proxy = loop.runUntilComplete(PolicyProxyServer::start(HostAllowList(), "blocked"));
  // A connection waits in the backlog while no descriptor is left to accept it with.
  tcp::socket client(loop.context());
  client.connect({asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(proxy->port())});
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 4096);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> filler;
  for (int fd = ::dup(STDERR_FILENO); fd >= 0; fd = ::dup(STDERR_FILENO)) filler.push_back(fd);
  const auto handlersRun = loop.context().run_for(std::chrono::milliseconds(300));
  for (const int fd : filler) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_LT(handlersRun, 50u);

  // Once descriptors are free again the waiting connection is served.
  auto answer = [](tcp::socket& socket) -> awaitable<std::string> {
    co_await asio::async_write(socket, asio::buffer(std::string("CONNECT x.example.com:443 HTTP/1.1\r\n\r\n")),
                               asio::use_awaitable);
    std::string all;
    std::vector<char> chunk(4096);
    for (;;) {
      auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), asTuple);
      if (ec) break;
      all.append(chunk.data(), n);
    }
    co_return all;
  };
  EXPECT_NE(loop.runUntilComplete(answer(client)).find(" 403 Forbidden"), std::string::npos);
  loop.runUntilComplete(proxy->close());
}

TEST(PolicyProxyServer, StartingRaisesTheSoftDescriptorLimitToTheHardOne) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max <= 1024) GTEST_SKIP() << "the hard descriptor limit is " << saved.rlim_max;
  rlimit lowered = saved;
  lowered.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  platform::EventLoop loop;
  auto proxy = loop.runUntilComplete(PolicyProxyServer::start(HostAllowList(), "raised"));
  rlimit now{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
  // A limit of 1024 left room for only 128 connections.
  EXPECT_GT(proxy->connectionLimit(), 128u);
  loop.runUntilComplete(proxy->close());
}

TEST(PolicyProxyServer, EnvironmentOverridesPointAtTheProxy) {
  platform::EventLoop loop;
  auto proxy = loop.runUntilComplete(PolicyProxyServer::start(HostAllowList(), "blocked"));
  const auto url = "http://127.0.0.1:" + std::to_string(proxy->port());
  EXPECT_EQ(proxy->proxyUrl(), url);
  EXPECT_EQ(proxy->environmentOverrides(),
            (EnvironmentMap{{"HTTP_PROXY", url}, {"HTTPS_PROXY", url}, {"NO_PROXY", "localhost,127.0.0.1,::1"},
                            {"http_proxy", url}, {"https_proxy", url}, {"no_proxy", "localhost,127.0.0.1,::1"}}));
  loop.runUntilComplete(proxy->close());
}

}  // namespace
}  // namespace tarvik
