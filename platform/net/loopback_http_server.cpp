#include "platform/net/loopback_http_server.hpp"

#include "platform/async/cancelled.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "platform/net/wire_body.hpp"

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarvik::platform {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using boost::asio::use_awaitable;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

using WireBody = platform::detail::WireBody;
using WireFields = http::basic_fields<WipingAllocator<char>>;
using WireBuffer = beast::basic_flat_buffer<WipingAllocator<char>>;

constexpr std::size_t kReadBufferBytes = 64 * 1024;

}  // namespace

std::string HttpServerRequest::path() const {
  auto parsed = boost::urls::parse_origin_form(target);
  if (!parsed) return {};
  return std::string(parsed->path());
}

std::optional<std::string> HttpServerRequest::queryParameter(std::string_view name) const {
  auto parsed = boost::urls::parse_origin_form(target);
  if (!parsed) return std::nullopt;
  for (const auto& param : parsed->params()) {
    if (param.key == name) return param.has_value ? param.value : std::string();
  }
  return std::nullopt;
}

struct LoopbackHttpServer::State : std::enable_shared_from_this<State> {
  State(boost::asio::any_io_executor ex, LoopbackHttpServerOptions o)
      : executor(std::move(ex)), options(std::move(o)), acceptor(executor) {
    if (options.tls) {
      tlsContext.emplace(ssl::context::tls_server);
      tlsContext->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                              ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
      tlsContext->use_certificate_chain(boost::asio::buffer(options.tls->certificateChainPem));
      tlsContext->use_private_key(boost::asio::buffer(options.tls->privateKeyPem.data(), options.tls->privateKeyPem.size()),
                                  ssl::context::pem);
      // The context holds the key now; drop this copy.
      options.tls.reset();
    }
  }

  struct Connection {
    // Exactly one of the two, by the server's kind.
    std::shared_ptr<beast::tcp_stream> plain;
    std::shared_ptr<TlsStream> secure;
    boost::asio::cancellation_signal signal;

    beast::tcp_stream& lowest() { return plain ? *plain : beast::get_lowest_layer(*secure); }
  };

  boost::asio::any_io_executor executor;
  LoopbackHttpServerOptions options;
  std::optional<ssl::context> tlsContext;
  tcp::acceptor acceptor;
  Handler handler;
  bool started = false;
  bool closed = false;
  bool accepting = false;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::unique_ptr<Connection>> connections;
  WaitList drainWaiters;
  WaitList idleWaiters;

  void connectionEnded(std::uint64_t id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    // A cancellation emitted from outside the loop may still be queued against this
    // signal: let it run first.
    boost::asio::post(executor, [connection = std::move(it->second)] {});
    connections.erase(it);
    if (connections.empty()) {
      idleWaiters.notifyAll();
      if (!accepting) drainWaiters.notifyAll();
    }
  }
};

namespace {

/// Writes `response`; `keepAlive` false (or the response's own "Connection: close")
/// ends the connection after it. Returns whether the connection may carry another request.
template <class Stream>
awaitable<bool> writeResponse(Stream& stream, const HttpServerResponse& response, std::chrono::milliseconds idle,
                              bool keepAlive) {
  auto& lowest = beast::get_lowest_layer(stream);
  http::response<WireBody, WireFields> wire;
  wire.version(11);
  wire.result(static_cast<unsigned>(response.status));
  for (const auto& header : response.headers) wire.set(header.name, header.value.view());
  // A stalled reply never ends, so nothing can follow it.
  keepAlive = keepAlive && wire.keep_alive() && !response.stallAfterBytes;
  wire.keep_alive(keepAlive);
  wire.body().assign(response.body.data(), response.body.size());
  if (response.chunked && !response.stallAfterBytes) {
    wire.chunked(true);
  } else {
    wire.prepare_payload();
  }
  lowest.expires_after(idle);
  if (response.stallAfterBytes) {
    http::response_serializer<WireBody, WireFields> serializer(wire);
    co_await http::async_write_header(stream, serializer, use_awaitable);
    const auto sent = std::min(*response.stallAfterBytes, response.body.size());
    co_await boost::asio::async_write(stream, boost::asio::buffer(response.body.data(), sent), use_awaitable);
    lowest.expires_never();
    char byte = 0;
    boost::system::error_code ended;
    co_await stream.async_read_some(boost::asio::buffer(&byte, 1), boost::asio::redirect_error(use_awaitable, ended));
    co_return false;
  }
  // The limit is on a stalled peer, not on the whole reply: a large body read slowly
  // keeps its connection as long as every piece is taken within the limit.
  http::response_serializer<WireBody, WireFields> serializer(wire);
  while (!serializer.is_done()) {
    lowest.expires_after(idle);
    co_await http::async_write_some(stream, serializer, use_awaitable);
  }
  if (keepAlive) co_return true;
  boost::system::error_code ignored;
  lowest.socket().shutdown(tcp::socket::shutdown_send, ignored);
  co_return false;
}

/// Reads one request off the connection; none when the peer went or fell silent, or
/// when a refusal (413, 400) was answered and the connection is to close: the rest of a
/// refused request was never read, so nothing after it can be framed.
template <class Stream>
awaitable<std::optional<HttpServerRequest>> readRequest(Stream& stream, WireBuffer& buffer,
                                                        const LoopbackHttpServerOptions& options, bool& keepAlive) {
  auto& lowest = beast::get_lowest_layer(stream);
  http::request_parser<WireBody, WipingAllocator<char>> parser;
  parser.header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(options.maxRequestBytes, 16 * 1024)));
  parser.body_limit(options.maxRequestBytes);
  lowest.expires_after(options.idleTimeout);

  std::optional<int> refusal;
  try {
    co_await http::async_read_header(stream, buffer, parser, use_awaitable);
    if (options.plainBody) {
      auto& head = parser.get();
      const HttpServerRequest named{std::string(head.method_string()), std::string(head.target()), {}, {}};
      // Before the body's first byte: the body is made as it starts.
      if (options.plainBody(named.method, named.path())) {
        head.body() = SecretString::Storage(WipingAllocator<char>(BufferWiping::plain));
      }
    }
    co_await http::async_read(stream, buffer, parser, use_awaitable);
  } catch (const boost::system::system_error& error) {
    const auto code = error.code();
    if (code == http::error::body_limit || code == http::error::header_limit || code == http::error::buffer_overflow) {
      refusal = 413;
    } else if (code == beast::error::timeout || code == http::error::end_of_stream ||
               code == boost::asio::error::operation_aborted || code == boost::asio::error::eof ||
               code == boost::asio::error::connection_reset) {
      co_return std::nullopt;
    } else {
      refusal = 400;
    }
  }
  if (refusal) {
    HttpServerResponse response;
    response.status = *refusal;
    co_await writeResponse(stream, response, options.idleTimeout, false);
    co_return std::nullopt;
  }

  auto& wire = parser.get();
  keepAlive = wire.keep_alive();
  HttpServerRequest request;
  request.method = std::string(wire.method_string());
  request.target = std::string(wire.target());
  for (const auto& field : wire) {
    request.headers.push_back(HttpHeader{std::string(field.name_string()), SecretString(std::string_view(field.value().data(), field.value().size()))});
  }
  request.body = SecretString(std::move(wire.body()));
  lowest.expires_never();
  co_return request;
}

/// Serves requests one after another on one connection (HTTP/1.1 keeps it open unless a
/// side asks to close), until the peer goes, stays idle past the limit, or a reply ends it.
template <class Stream>
awaitable<void> serveConnection(std::shared_ptr<LoopbackHttpServer::State> state, std::shared_ptr<Stream> stream) {
  const auto& options = state->options;
  auto& lowest = beast::get_lowest_layer(*stream);
  if constexpr (std::is_same_v<Stream, TlsStream>) {
    lowest.expires_after(options.idleTimeout);
    boost::system::error_code refused;
    co_await stream->async_handshake(ssl::stream_base::server, boost::asio::redirect_error(use_awaitable, refused));
    if (refused) co_return;
  }
  // Beast reads into the buffer's free space, 512 bytes at a time while it has no more:
  // room for larger reads keeps a megabyte body from taking thousands of them. It lives
  // as long as the connection: it may hold the start of the next request.
  WireBuffer buffer;
  buffer.reserve(std::min<std::size_t>(options.maxRequestBytes, kReadBufferBytes));

  for (;;) {
    bool keepAlive = false;
    auto request = co_await readRequest(*stream, buffer, options, keepAlive);
    if (!request) co_return;

    HttpServerResponse response;
    std::exception_ptr failure;
    try {
      response = co_await state->handler(std::move(*request));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (isCancellation(failure) || state->closed) co_return;
      logError("tarvik.net.server", "request handler failed: " + errorText(failure));
      response = HttpServerResponse{};
      response.status = 500;
    }
    if (state->closed) co_return;
    const bool again = co_await writeResponse(*stream, response, options.idleTimeout, keepAlive);
    if (!again || state->closed) co_return;
  }
}

awaitable<void> acceptLoop(std::shared_ptr<LoopbackHttpServer::State> state) {
  while (!state->closed) {
    tcp::socket socket(state->executor);
    boost::system::error_code ec;
    co_await state->acceptor.async_accept(socket, boost::asio::redirect_error(use_awaitable, ec));
    if (ec) {
      if (state->closed || ec == boost::asio::error::operation_aborted) break;
      continue;
    }
    if (state->closed) break;
    const auto id = state->nextId++;
    auto connection = std::make_unique<LoopbackHttpServer::State::Connection>();
    auto slot = connection->signal.slot();
    // A connection that breaks ends only itself; what its handler threw was logged as it
    // was served.
    auto ended = [state, id](std::exception_ptr) { state->connectionEnded(id); };
    if (state->tlsContext) {
      connection->secure = std::make_shared<TlsStream>(std::move(socket), *state->tlsContext);
      auto stream = connection->secure;
      state->connections.emplace(id, std::move(connection));
      spawnWithCompletion(state->executor, serveConnection(state, stream), slot, std::move(ended));
    } else {
      connection->plain = std::make_shared<beast::tcp_stream>(std::move(socket));
      auto stream = connection->plain;
      state->connections.emplace(id, std::move(connection));
      spawnWithCompletion(state->executor, serveConnection(state, stream), slot, std::move(ended));
    }
  }
  state->accepting = false;
  if (state->connections.empty()) state->drainWaiters.notifyAll();
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(boost::asio::any_io_executor executor, LoopbackHttpServerOptions options)
    : state_(std::make_shared<State>(std::move(executor), std::move(options))) {}

LoopbackHttpServer::~LoopbackHttpServer() { close(); }

void LoopbackHttpServer::bind(std::uint16_t port) {
  if (state_->acceptor.is_open()) throw StateError("SERVER_ALREADY_BOUND");
  const tcp::endpoint endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), port);
  tcp::acceptor acceptor(state_->executor);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  state_->acceptor = std::move(acceptor);
}

std::uint16_t LoopbackHttpServer::port() const {
  boost::system::error_code ec;
  auto endpoint = state_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void LoopbackHttpServer::start(Handler handler) {
  if (!state_->acceptor.is_open()) throw StateError("SERVER_NOT_BOUND");
  if (state_->started) throw StateError("SERVER_ALREADY_STARTED");
  state_->started = true;
  state_->accepting = true;
  state_->handler = std::move(handler);
  spawnWithCompletion(state_->executor, acceptLoop(state_), [state = state_](std::exception_ptr error) {
    if (!error || isCancellation(error)) return;
    // The server takes no new connections; those open still end normally.
    logError("tarvik.net.server", "accept loop failed: " + errorText(error));
    state->accepting = false;
    if (state->connections.empty()) state->drainWaiters.notifyAll();
  });
}

void LoopbackHttpServer::close() {
  auto state = state_;
  if (state->closed) return;
  state->closed = true;
  boost::system::error_code ignored;
  state->acceptor.close(ignored);
  for (auto& [id, connection] : state->connections) {
    connection->lowest().socket().close(ignored);
    connection->signal.emit(boost::asio::cancellation_type::terminal);
  }
  if (!state->started && state->connections.empty()) state->drainWaiters.notifyAll();
}

bool LoopbackHttpServer::isClosed() const { return state_->closed; }

awaitable<void> LoopbackHttpServer::drained() {
  auto state = state_;
  while (state->accepting || !state->connections.empty()) co_await state->drainWaiters.wait();
}

awaitable<void> LoopbackHttpServer::idle() {
  auto state = state_;
  while (!state->connections.empty()) co_await state->idleWaiters.wait();
}

std::size_t LoopbackHttpServer::openConnections() const { return state_->connections.size(); }

}  // namespace tarvik::platform
