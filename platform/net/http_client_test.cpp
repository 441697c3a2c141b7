#include "platform/net/http_client.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::platform {
namespace {

using namespace std::chrono_literals;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using boost::asio::use_awaitable;

class NetTest : public ::testing::Test {
 protected:
  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  std::exception_ptr failureOf(awaitable<HttpResponse> task) {
    try {
      run(std::move(task));
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }
  HttpRequest post(std::uint16_t port, std::string path, std::string body = "{}") {
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + path;
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = body;
    return request;
  }

  EventLoop loop;
  SystemClock clock{loop.context()};
  HttpClient client{loop.executor(), clock};
};

std::string textOf(const std::exception_ptr& error) { return errorText(error); }

TEST_F(NetTest, PostReachesTheServerAndTheReplyComesBack) {
  LoopbackHttpServer server(loop.executor());
  server.bind(0);
  std::string seenMethod, seenPath, seenBody, seenType, seenState;
  server.start([&](HttpServerRequest request) -> awaitable<HttpServerResponse> {
    seenMethod = request.method;
    seenPath = request.path();
    seenBody = request.body.copyOut();
    seenType = std::string(request.header("content-type").value_or(""));
    seenState = request.queryParameter("state").value_or("-");
    HttpServerResponse response;
    response.status = 201;
    response.headers.push_back({"X-Reply", "yes"});
    response.body = "pong";
    co_return response;
  });
  auto response = run(client.send(post(server.port(), "/a%20b/c?state=x%2By&z=1", "ping")));
  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.body, "pong");
  EXPECT_EQ(response.header("x-reply").value_or(""), "yes");
  EXPECT_EQ(seenMethod, "POST");
  EXPECT_EQ(seenPath, "/a b/c");
  EXPECT_EQ(seenBody, "ping");
  EXPECT_EQ(seenType, "application/json");
  EXPECT_EQ(seenState, "x+y");
  server.close();
  run(server.drained());
}

TEST_F(NetTest, RedirectsAreReturnedNotFollowed) {
  LoopbackHttpServer server(loop.executor());
  server.bind(0);
  int requests = 0;
  server.start([&](HttpServerRequest) -> awaitable<HttpServerResponse> {
    ++requests;
    HttpServerResponse response;
    response.status = 307;
    response.headers.push_back({"Location", "http://127.0.0.1:1/elsewhere"});
    co_return response;
  });
  auto request = post(server.port(), "/");
  request.headers.push_back({"Authorization", "Bearer secret"});
  auto response = run(client.send(std::move(request)));
  EXPECT_EQ(response.status, 307);
  EXPECT_EQ(requests, 1);
  server.close();
  run(server.drained());
}

TEST_F(NetTest, TimeOutAbortAndCloseEndTheRequestWithTheirOwnErrors) {
  LoopbackHttpServer server(loop.executor());
  server.bind(0);
  CancelSignal never;
  server.start([&](HttpServerRequest) -> awaitable<HttpServerResponse> {
    co_await never.wait();
    co_return HttpServerResponse{};
  });

  auto slow = post(server.port(), "/", "secret-body-text");
  slow.timeout = 150ms;
  auto timedOut = failureOf(client.send(std::move(slow)));
  ASSERT_TRUE(timedOut);
  EXPECT_THROW(std::rethrow_exception(timedOut), HttpTimeoutError);

  CancelSignal abort;
  loop.post([&] { clock.callAfter(50ms, [&] { abort.cancel(); }).release(); });
  auto aborted = failureOf(client.send(post(server.port(), "/"), abort));
  ASSERT_TRUE(aborted);
  EXPECT_THROW(std::rethrow_exception(aborted), HttpAbortedError);
  // An already cancelled signal aborts before anything is sent.
  EXPECT_THROW(run(client.send(post(server.port(), "/"), abort)), HttpAbortedError);

  auto closeLater = clock.callAfter(50ms, [&] { client.close(); });
  auto closed = failureOf(client.send(post(server.port(), "/")));
  ASSERT_TRUE(closed);
  EXPECT_THROW(std::rethrow_exception(closed), HttpClientError);
  EXPECT_THROW(run(client.send(post(server.port(), "/"))), HttpClientError);

  server.close();
  run(server.drained());
  EXPECT_EQ(server.openConnections(), 0u);
}

TEST_F(NetTest, TransportFailureTextCarriesNoBodyOrHeaderValue) {
  // Bind and close at once: nothing listens on the port any more.
  std::uint16_t port;
  {
    LoopbackHttpServer server(loop.executor());
    server.bind(0);
    port = server.port();
  }
  auto request = post(port, "/", "{\"refreshToken\":\"tok-123\"}");
  request.headers.push_back({"Authorization", "Bearer tok-456"});
  auto failure = failureOf(client.send(std::move(request)));
  ASSERT_TRUE(failure);
  EXPECT_THROW(std::rethrow_exception(failure), HttpClientError);
  EXPECT_EQ(textOf(failure).find("tok-"), std::string::npos) << textOf(failure);
}

TEST_F(NetTest, ServerCapsRequestSizeAndDropsIdleConnections) {
  LoopbackHttpServer server(loop.executor(), LoopbackHttpServerOptions{.maxRequestBytes = 1024, .idleTimeout = 100ms});
  server.bind(0);
  int handled = 0;
  server.start([&](HttpServerRequest) -> awaitable<HttpServerResponse> {
    ++handled;
    co_return HttpServerResponse{};
  });
  auto response = run(client.send(post(server.port(), "/", std::string(4096, 'x'))));
  EXPECT_EQ(response.status, 413);
  EXPECT_EQ(handled, 0);

  // A client that connects and sends nothing is cut off.
  auto idle = [](std::uint16_t port) -> awaitable<bool> {
    tcp::socket socket(co_await boost::asio::this_coro::executor);
    co_await socket.async_connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), use_awaitable);
    char byte;
    boost::system::error_code ec;
    co_await socket.async_read_some(boost::asio::buffer(&byte, 1), boost::asio::redirect_error(use_awaitable, ec));
    co_return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
  };
  EXPECT_TRUE(run(idle(server.port())));
  server.close();
  run(server.drained());
}

TEST_F(NetTest, ServerBindsLoopbackAndReportsATakenPort) {
  LoopbackHttpServer first(loop.executor());
  first.bind(0);
  LoopbackHttpServer second(loop.executor());
  try {
    second.bind(first.port());
    FAIL() << "second bind succeeded";
  } catch (const boost::system::system_error& error) {
    EXPECT_EQ(error.code(), boost::asio::error::address_in_use);
  }
}

// --- Kept connections ------------------------------------------------------------------

/// What the scripted peer does with a request it has read.
enum class PeerMove {
  answer,               // 200 "ok" with its length, the connection kept
  answerWithoutLength,  // 200 "ok" ended by closing the connection
  answerAndClose,       // "Connection: close", but the socket stays open
  answerWithExtraBytes, // 200 "ok" followed by a reply no one asked for
  answerThenHangUp,     // 200 "ok" with its length, then the connection closed
  closeWithoutAnswer,   // the connection closed as the request arrived
};

struct SeenRequest {
  int connection = 0;
  std::string method;
  std::string body;
};

/// A bare HTTP/1.1 peer on loopback that counts its connections and does to each request
/// what `script` says.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(boost::asio::io_context& context)
      : acceptor_(context, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
    boost::asio::co_spawn(context, acceptLoop(), [](std::exception_ptr) {});
  }
  ~ScriptedPeer() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    for (auto& socket : sockets_) socket->close(ignored);
  }

  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
  }

  std::function<PeerMove(const SeenRequest&)> script = [](const SeenRequest&) { return PeerMove::answer; };
  std::vector<SeenRequest> seen;
  int accepted = 0;

 private:
  awaitable<void> acceptLoop() {
    for (;;) {
      tcp::socket socket(acceptor_.get_executor());
      boost::system::error_code ec;
      co_await acceptor_.async_accept(socket, boost::asio::redirect_error(use_awaitable, ec));
      if (ec) co_return;
      sockets_.push_back(std::make_shared<tcp::socket>(std::move(socket)));
      boost::asio::co_spawn(acceptor_.get_executor(), serve(sockets_.back(), accepted++), [](std::exception_ptr) {});
    }
  }

  awaitable<void> serve(std::shared_ptr<tcp::socket> socket, int connection) {
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    for (;;) {
      http::request<http::string_body> request;
      co_await http::async_read(*socket, buffer, request, boost::asio::redirect_error(use_awaitable, ec));
      if (ec) co_return;
      seen.push_back({connection, std::string(request.method_string()), request.body()});
      const auto move = script(seen.back());
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
      if (move == PeerMove::answerWithoutLength) reply = "HTTP/1.1 200 OK\r\n\r\nok";
      if (move == PeerMove::answerAndClose) reply = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok";
      if (move == PeerMove::answerWithExtraBytes) reply += "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nxx";
      if (move != PeerMove::closeWithoutAnswer) {
        co_await boost::asio::async_write(*socket, boost::asio::buffer(reply), boost::asio::redirect_error(use_awaitable, ec));
      }
      if (move == PeerMove::answerWithoutLength || move == PeerMove::answerThenHangUp ||
          move == PeerMove::closeWithoutAnswer) {
        socket->close(ec);
        co_return;
      }
    }
  }

  tcp::acceptor acceptor_;
  std::vector<std::shared_ptr<tcp::socket>> sockets_;
};

TEST_F(NetTest, AKeptConnectionCarriesTheNextRequestsOfItsClientOnly) {
  ScriptedPeer peer(loop.context());
  for (const std::string method : {"POST", "POST", "GET"}) {
    HttpRequest request;
    request.method = method;
    request.url = peer.url();
    request.body = method == "POST" ? "turn" : "";
    EXPECT_EQ(run(client.send(std::move(request))).body, "ok");
  }
  EXPECT_EQ(peer.accepted, 1);
  ASSERT_EQ(peer.seen.size(), 3u);
  EXPECT_EQ(peer.seen[2].connection, 0);
  EXPECT_EQ(peer.seen[1].body, "turn");

  // Another client, with trust settings of its own, opens its own connection.
  HttpClient other(loop.executor(), clock);
  HttpRequest request;
  request.url = peer.url();
  EXPECT_EQ(run(other.send(std::move(request))).body, "ok");
  EXPECT_EQ(peer.accepted, 2);
}

TEST_F(NetTest, AReplyThatCannotBeFollowedEndsItsConnection) {
  struct Case {
    const char* name;
    PeerMove first;
    bool clientAsksToClose;
  };
  for (const auto& c : {Case{"no length", PeerMove::answerWithoutLength, false},
                        Case{"peer asks to close", PeerMove::answerAndClose, false},
                        Case{"bytes past the reply", PeerMove::answerWithExtraBytes, false},
                        Case{"peer hung up while idle", PeerMove::answerThenHangUp, false},
                        Case{"client asks to close", PeerMove::answer, true}}) {
    ScriptedPeer peer(loop.context());
    peer.script = [&](const SeenRequest& seen) { return seen.connection == 0 ? c.first : PeerMove::answer; };
    auto first = post(0, "/", "one");
    first.url = peer.url();
    if (c.clientAsksToClose) first.headers.push_back({"Connection", "close"});
    EXPECT_EQ(run(client.send(std::move(first))).body, "ok") << c.name;
    // Lets the peer's close arrive before the next request goes.
    loop.context().run_for(20ms);
    auto second = post(0, "/", "two");
    second.url = peer.url();
    EXPECT_EQ(run(client.send(std::move(second))).body, "ok") << c.name;
    EXPECT_EQ(peer.accepted, 2) << c.name;
    ASSERT_EQ(peer.seen.size(), 2u) << c.name;
    EXPECT_EQ(peer.seen[1].connection, 1) << c.name;
  }
}

TEST_F(NetTest, AKeptConnectionDroppedUnderARequestFailsAPostOnceAndRetriesAGet) {
  ScriptedPeer peer(loop.context());
  // Every second request on a connection finds it closed, as an idle limit that ran out
  // just as the request arrived would.
  peer.script = [&](const SeenRequest& seen) {
    const auto onConnection = std::count_if(peer.seen.begin(), peer.seen.end(),
                                            [&](const SeenRequest& s) { return s.connection == seen.connection; });
    return onConnection == 2 ? PeerMove::closeWithoutAnswer : PeerMove::answer;
  };
  const auto send = [&](std::string method, std::string body) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = peer.url();
    request.body = std::move(body);
    return client.send(std::move(request));
  };
  EXPECT_EQ(run(send("POST", "first")).body, "ok");
  // The server may have acted on the turn: it is not sent again.
  EXPECT_THROW(run(send("POST", "second")), HttpClientError);
  EXPECT_EQ(std::count_if(peer.seen.begin(), peer.seen.end(), [](const SeenRequest& s) { return s.body == "second"; }),
            1);

  EXPECT_EQ(run(send("GET", "")).body, "ok");
  // A GET that met the same fate goes again, once, on a new connection.
  EXPECT_EQ(run(send("GET", "")).body, "ok");
  ASSERT_EQ(peer.seen.size(), 5u);
  EXPECT_EQ(peer.seen[3].connection, 1);
  EXPECT_EQ(peer.seen[4].connection, 2);
  EXPECT_EQ(peer.accepted, 3);
}

/// Writes `requests` at once on one connection to `port` and reads replies until the
/// server closes it or `idle` passes.
awaitable<std::vector<http::response<http::string_body>>> exchangeRaw(std::uint16_t port, std::string requests,
                                                                       std::chrono::milliseconds idle) {
  beast::tcp_stream stream(co_await boost::asio::this_coro::executor);
  co_await stream.async_connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), use_awaitable);
  co_await boost::asio::async_write(stream, boost::asio::buffer(requests), use_awaitable);
  std::vector<http::response<http::string_body>> replies;
  beast::flat_buffer buffer;
  for (;;) {
    http::response<http::string_body> reply;
    boost::system::error_code ec;
    stream.expires_after(idle);
    co_await http::async_read(stream, buffer, reply, boost::asio::redirect_error(use_awaitable, ec));
    if (ec) {
      // The server's close, not the wait's end.
      EXPECT_TRUE(ec == http::error::end_of_stream || ec == boost::asio::error::connection_reset) << ec.message();
      break;
    }
    replies.push_back(std::move(reply));
  }
  co_return replies;
}

TEST_F(NetTest, ServerAnswersRequestsOfOneConnectionInTurnUntilItIsToClose) {
  LoopbackHttpServer server(loop.executor(), LoopbackHttpServerOptions{.maxRequestBytes = 1024, .idleTimeout = 300ms});
  server.bind(0);
  std::vector<std::string> handled;
  server.start([&](HttpServerRequest request) -> awaitable<HttpServerResponse> {
    handled.push_back(request.path());
    HttpServerResponse response;
    response.body = request.path() + ":" + request.body.copyOut();
    response.chunked = request.path() == "/chunked";
    co_return response;
  });
  const auto request = [](std::string path, std::string body, std::string extra = "") {
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  };

  // Sent at once: each is read off the same buffer in turn, and the kept connection ends
  // at the idle limit.
  auto replies = run(exchangeRaw(server.port(), request("/a", "1") + request("/chunked", "22") + request("/c", ""), 5s));
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].body(), "/a:1");
  EXPECT_EQ(replies[1].body(), "/chunked:22");
  EXPECT_EQ(replies[2].body(), "/c:");
  EXPECT_TRUE(replies[2].keep_alive());

  // A client's close is kept, and nothing after it is read.
  replies = run(exchangeRaw(server.port(), request("/d", "", "Connection: close\r\n") + request("/e", ""), 5s));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].keep_alive());

  // The rest of a refused body is never read as a request.
  replies = run(exchangeRaw(server.port(), request("/big", std::string(2000, 'x')) + request("/f", ""), 5s));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].result_int(), 413u);
  EXPECT_FALSE(replies[0].keep_alive());
  EXPECT_EQ(handled, (std::vector<std::string>{"/a", "/chunked", "/c", "/d"}));
  server.close();
  run(server.drained());
}

// --- HTTPS -----------------------------------------------------------------------------

struct Pem {
  std::string certificate;
  std::string key;
};

struct KeyAndCert {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~KeyAndCert() {
    EVP_PKEY_free(key);
    X509_free(cert);
  }
};

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

void makeCertificate(KeyAndCert& out, const char* commonName, const char* altNames, KeyAndCert* issuer, long serial) {
  out.key = EVP_EC_gen("P-256");
  out.cert = X509_new();
  X509_set_version(out.cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(out.cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(out.cert), 24 * 3600);
  X509_set_pubkey(out.cert, out.key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(out.cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509* issuerCert = issuer ? issuer->cert : out.cert;
  X509_set_issuer_name(out.cert, X509_get_subject_name(issuerCert));
  if (issuer == nullptr) {
    addExtension(out.cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(out.cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(out.cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(out.cert, issuerCert, NID_ext_key_usage, "serverAuth");
    addExtension(out.cert, issuerCert, NID_subject_alt_name, altNames);
  }
  X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256());
}

std::string pemOf(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return out;
}

std::string pemOf(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return out;
}

// Serves one HTTPS request with the given certificate, answering 200 "secure".
awaitable<void> serveTlsOnce(tcp::acceptor& acceptor, ssl::context& context) {
  auto socket = co_await acceptor.async_accept(use_awaitable);
  beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), context);
  try {
    co_await stream.async_handshake(ssl::stream_base::server, use_awaitable);
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    co_await http::async_read(stream, buffer, request, use_awaitable);
    http::response<http::string_body> response{http::status::ok, 11};
    response.body() = "secure";
    response.keep_alive(false);
    response.prepare_payload();
    co_await http::async_write(stream, response, use_awaitable);
  } catch (const std::exception&) {
    // The client refused the handshake.
  }
}

class HttpsTest : public NetTest {
 protected:
  void SetUp() override {
    makeCertificate(authority, "Tarvik Test Authority", nullptr, nullptr, 1);
    makeCertificate(local, "localhost", "DNS:localhost,IP:127.0.0.1", &authority, 2);
    makeCertificate(other, "other.invalid", "DNS:other.invalid", &authority, 3);
  }

  HttpResponse requestWith(KeyAndCert& leaf, HttpClient& httpClient, const std::string& host) {
    ssl::context context(ssl::context::tls_server);
    const auto chain = pemOf(leaf.cert);
    const auto key = pemOf(leaf.key);
    context.use_certificate_chain(boost::asio::buffer(chain));
    context.use_private_key(boost::asio::buffer(key), ssl::context::pem);
    tcp::acceptor acceptor(loop.context(), tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    boost::asio::co_spawn(loop.context(), serveTlsOnce(acceptor, context), [](std::exception_ptr) {});
    HttpRequest request;
    request.url = "https://" + host + ":" + std::to_string(acceptor.local_endpoint().port()) + "/";
    request.headers.push_back({"Authorization", "Bearer must-not-leak"});
    request.timeout = 10s;
    auto result = loop.runUntilComplete(httpClient.send(std::move(request)));
    loop.poll();
    return result;
  }

  KeyAndCert authority, local, other;
};

TEST_F(HttpsTest, VerifiesChainAndHostName) {
  HttpClient trusting(loop.executor(), clock,
                      HttpClientOptions{.useSystemTrust = false, .extraCertificateAuthorities = pemOf(authority.cert)});
  EXPECT_EQ(requestWith(local, trusting, "localhost").body, "secure");
  EXPECT_EQ(requestWith(local, trusting, "127.0.0.1").body, "secure");

  // Trusted authority, but the certificate names another host.
  try {
    requestWith(other, trusting, "localhost");
    FAIL() << "a certificate for another name was accepted";
  } catch (const HttpClientError& error) {
    EXPECT_NE(std::string(error.what()).find("certificate verify failed"), std::string::npos) << error.what();
    EXPECT_EQ(std::string(error.what()).find("must-not-leak"), std::string::npos);
  }

  // Right name, unknown authority.
  HttpClient systemOnly(loop.executor(), clock);
  EXPECT_THROW(requestWith(local, systemOnly, "localhost"), HttpClientError);
}

// The trust store loads with the first HTTPS request: an authority that is no
// certificate fails every HTTPS request, never a plain one or the client's construction.
TEST_F(HttpsTest, AnUnreadableAuthorityFailsHttpsRequestsOnly) {
  HttpClient broken(loop.executor(), clock,
                    HttpClientOptions{.useSystemTrust = false, .extraCertificateAuthorities = "not a certificate"});
  LoopbackHttpServer server(loop.executor());
  server.bind(0);
  server.start([](HttpServerRequest) -> awaitable<HttpServerResponse> {
    HttpServerResponse response;
    response.body = "plain";
    co_return response;
  });
  EXPECT_EQ(run(broken.send(post(server.port(), "/"))).body, "plain");
  for (int attempt = 0; attempt < 2; ++attempt) EXPECT_ANY_THROW(requestWith(local, broken, "localhost")) << attempt;
  EXPECT_EQ(run(broken.send(post(server.port(), "/"))).body, "plain");
  server.close();
  run(server.drained());
}

TEST(HttpStreamedResponse, ABodyArrivesInPiecesAndASilentServerFailsAtTheIdleLimit) {
  EventLoop loop;
  FakeClock clock(loop.context());
  HttpClient client(loop.executor(), clock);
  LoopbackHttpServer server(loop.executor());
  server.bind(0);
  std::string body;
  for (int i = 0; i < 200000; ++i) body.push_back(static_cast<char>('a' + i % 26));
  server.start([&](HttpServerRequest request) -> awaitable<HttpServerResponse> {
    HttpServerResponse response;
    response.body = body;
    response.chunked = request.path() == "/chunked";
    if (request.path() == "/stall") response.stallAfterBytes = 10;
    co_return response;
  });
  const auto base = "http://127.0.0.1:" + std::to_string(server.port());

  // Runs the task, moving the fake clock a second whenever the loop idles.
  auto drive = [&](awaitable<void> task) {
    bool done = false;
    std::exception_ptr failure;
    boost::asio::co_spawn(loop.executor(), std::move(task), [&](std::exception_ptr error) {
      failure = error;
      done = true;
    });
    while (!done) {
      if (loop.context().run_for(20ms) == 0 && !done) clock.advance(1s);
    }
    return failure;
  };
  auto readAll = [&](std::string path, std::string& into, std::optional<std::uint64_t>& length) -> awaitable<void> {
    HttpRequest request;
    request.method = "GET";
    request.url = base + path;
    auto reply = co_await client.openStream(std::move(request));
    EXPECT_EQ(reply->status(), 200);
    length = reply->contentLength();
    for (;;) {
      const auto piece = co_await reply->read();
      if (piece.empty()) break;
      into += piece;
    }
  };

  for (const std::string path : {"/chunked", "/whole"}) {
    std::string received;
    std::optional<std::uint64_t> length;
    const auto start = clock.now();
    EXPECT_EQ(drive(readAll(path, received, length)), nullptr);
    EXPECT_EQ(received, body) << path;
    EXPECT_EQ(length, path == "/whole" ? std::optional<std::uint64_t>(body.size()) : std::nullopt);
    EXPECT_LT(clock.now() - start, 30s);
  }

  std::string received;
  std::optional<std::uint64_t> length;
  const auto start = clock.now();
  const auto failure = drive(readAll("/stall", received, length));
  EXPECT_THROW(std::rethrow_exception(failure), HttpTimeoutError);
  EXPECT_EQ(received, body.substr(0, 10));
  EXPECT_GE(clock.now() - start, 30s);
  EXPECT_LT(clock.now() - start, 40s);
  server.close();
  loop.runUntilComplete(server.drained());
}

}  // namespace
}  // namespace tarvik::platform
