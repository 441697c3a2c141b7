#include "platform/net/http_client.hpp"

#include "platform/base/errors.hpp"
#include "platform/net/secret_string.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/url/parse.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace tarvik::platform {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using boost::asio::use_awaitable;

using WireBody = http::basic_string_body<char, std::char_traits<char>, WipingAllocator<char>>;
using WireFields = http::basic_fields<WipingAllocator<char>>;
using WireRequest = http::request<WireBody, WireFields>;
using WireBuffer = beast::basic_flat_buffer<WipingAllocator<char>>;

struct Target {
  bool tls = false;
  std::string host;
  std::string port;
  std::string hostHeader;
  std::string pathAndQuery;
  std::string label;  // host:port, for error texts
};

Target parseTarget(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) throw ArgumentError("url", "not an absolute URL");
  Target target;
  std::string scheme(parsed->scheme());
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme == "https") {
    target.tls = true;
  } else if (scheme != "http") {
    throw ArgumentError("url", "only http and https are supported", scheme);
  }
  if (parsed->has_userinfo()) throw ArgumentError("url", "user information is not allowed");
  target.host = parsed->host_address();
  if (target.host.empty()) throw ArgumentError("url", "no host");
  target.port = parsed->has_port() ? std::string(parsed->port()) : (target.tls ? "443" : "80");
  target.hostHeader = std::string(parsed->encoded_host_and_port());
  target.pathAndQuery = std::string(parsed->encoded_target());
  if (target.pathAndQuery.empty() || target.pathAndQuery.front() != '/') target.pathAndQuery.insert(0, "/");
  target.label = std::string(parsed->encoded_host()) + ":" + target.port;
  return target;
}

bool isIpAddress(const std::string& host) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  return !ec;
}

enum class StopReason { none, timeout, abort, closed };

struct Connection {
  Connection(boost::asio::any_io_executor executor, ssl::context& context)
      : resolver(executor), stream(executor, context) {}

  void stop(StopReason why) {
    if (reason == StopReason::none) reason = why;
    resolver.cancel();
    beast::get_lowest_layer(stream).close();
  }

  tcp::resolver resolver;
  beast::ssl_stream<beast::tcp_stream> stream;
  StopReason reason = StopReason::none;
  const char* step = "connect";
};

template <class Stream>
awaitable<HttpResponse> exchangeOver(Stream& stream, Connection& conn, const Target& target,
                                     const HttpRequest& request, std::size_t maxBody) {
  WireRequest wire;
  wire.method_string(request.method);
  wire.target(target.pathAndQuery);
  wire.version(11);
  wire.set(http::field::host, target.hostHeader);
  wire.set(http::field::user_agent, "Tarvik");
  for (const auto& header : request.headers) wire.set(header.name, header.value.view());
  wire.keep_alive(false);
  wire.body().assign(request.body.data(), request.body.size());
  wire.prepare_payload();

  conn.step = "send";
  co_await http::async_write(stream, wire, use_awaitable);

  conn.step = "receive";
  WireBuffer buffer;
  http::response_parser<WireBody, WipingAllocator<char>> parser;
  parser.header_limit(64 * 1024);
  parser.body_limit(maxBody);
  co_await http::async_read(stream, buffer, parser, use_awaitable);

  auto& reply = parser.get();
  HttpResponse response;
  response.status = static_cast<int>(reply.result_int());
  for (const auto& field : reply) {
    response.headers.push_back(HttpHeader{std::string(field.name_string()), SecretString(std::string_view(field.value().data(), field.value().size()))});
  }
  response.body = SecretString(std::string_view(reply.body().data(), reply.body().size()));
  co_return response;
}

}  // namespace

struct HttpClient::State {
  State(boost::asio::any_io_executor ex, Clock& c, HttpClientOptions o)
      : executor(std::move(ex)), clock(c), options(std::move(o)), context(ssl::context::tls_client) {
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    if (options.useSystemTrust) context.set_default_verify_paths();
    if (!options.extraCertificateAuthorities.empty()) {
      context.add_certificate_authority(boost::asio::buffer(options.extraCertificateAuthorities));
    }
    context.set_verify_mode(ssl::verify_peer);
  }

  boost::asio::any_io_executor executor;
  Clock& clock;
  HttpClientOptions options;
  ssl::context context;
  bool closed = false;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::weak_ptr<Connection>> active;
};

HttpClient::HttpClient(boost::asio::any_io_executor executor, Clock& clock, HttpClientOptions options)
    : state_(std::make_shared<State>(std::move(executor), clock, std::move(options))) {}

HttpClient::~HttpClient() { close(); }

void HttpClient::close() {
  if (state_->closed) return;
  state_->closed = true;
  auto active = std::move(state_->active);
  state_->active.clear();
  for (auto& [id, weak] : active) {
    if (auto conn = weak.lock()) conn->stop(StopReason::closed);
  }
}

bool HttpClient::isClosed() const { return state_->closed; }

awaitable<HttpResponse> HttpClient::send(HttpRequest request, std::optional<CancelSignal> abort) {
  auto state = state_;
  const Target target = parseTarget(request.url);
  if (state->closed) throw HttpClientError("HTTP client is closed (" + target.label + ")");
  if (request.timeout <= Duration::zero()) throw ArgumentError("timeout", "must be positive");

  auto conn = std::make_shared<Connection>(state->executor, state->context);
  const auto id = state->nextId++;
  state->active.emplace(id, conn);
  std::weak_ptr<Connection> weak = conn;
  auto timer = state->clock.callAfter(request.timeout, [weak] {
    if (auto c = weak.lock()) c->stop(StopReason::timeout);
  });
  Subscription abortSubscription;
  if (abort) {
    abortSubscription = abort->onCancel([weak] {
      if (auto c = weak.lock()) c->stop(StopReason::abort);
    });
  }

  std::optional<HttpResponse> response;
  std::optional<boost::system::error_code> failure;
  try {
    if (conn->reason != StopReason::none) throw boost::system::system_error(boost::asio::error::operation_aborted);
    conn->step = "resolve";
    auto endpoints = co_await conn->resolver.async_resolve(target.host, target.port, use_awaitable);
    conn->step = "connect";
    co_await beast::get_lowest_layer(conn->stream).async_connect(endpoints, use_awaitable);
    if (target.tls) {
      conn->step = "TLS handshake";
      if (!isIpAddress(target.host)) SSL_set_tlsext_host_name(conn->stream.native_handle(), target.host.c_str());
      conn->stream.set_verify_mode(ssl::verify_peer);
      conn->stream.set_verify_callback(ssl::host_name_verification(target.host));
      co_await conn->stream.async_handshake(ssl::stream_base::client, use_awaitable);
      response = co_await exchangeOver(conn->stream, *conn, target, request, state->options.maxResponseBytes);
    } else {
      response = co_await exchangeOver(conn->stream.next_layer(), *conn, target, request,
                                       state->options.maxResponseBytes);
    }
  } catch (const boost::system::system_error& error) {
    failure = error.code();
  }
  timer.cancel();
  abortSubscription.cancel();
  state->active.erase(id);
  const auto reason = conn->reason;
  const std::string step = conn->step;
  std::string verifyDetail;
  if (failure && target.tls && step == "TLS handshake") {
    const long verify = SSL_get_verify_result(conn->stream.native_handle());
    if (verify != X509_V_OK) verifyDetail = X509_verify_cert_error_string(verify);
  }
  {
    boost::system::error_code ignored;
    beast::get_lowest_layer(conn->stream).socket().close(ignored);
  }

  switch (reason) {
    case StopReason::timeout:
      throw HttpTimeoutError("Request to " + target.label + " timed out");
    case StopReason::abort:
      throw HttpAbortedError("Request to " + target.label + " was aborted");
    case StopReason::closed:
      throw HttpClientError("HTTP client closed during the request to " + target.label);
    case StopReason::none:
      break;
  }
  if (failure) {
    std::string detail = failure->message();
    if (*failure == http::error::body_limit) detail = "reply body too large";
    if (!verifyDetail.empty()) detail = "certificate verify failed: " + verifyDetail;
    throw HttpClientError(step + " with " + target.label + " failed: " + detail);
  }
  co_return std::move(*response);
}

}  // namespace tarvik::platform
