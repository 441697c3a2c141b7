#include "app/preview_inspector/vm_service_client.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/ignore_failure.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>

namespace tarvik {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::asio::use_awaitable;
using boost::asio::ip::tcp;
using Json = nlohmann::json;

/// Reply of one request: the "result" object, or the error to throw.
struct VmReply {
  Json result;
  std::exception_ptr error;
};

class WebSocketVmServiceClient final : public VmServiceClient,
                                       public std::enable_shared_from_this<WebSocketVmServiceClient> {
 public:
  explicit WebSocketVmServiceClient(boost::asio::any_io_executor executor)
      : ws_(executor), reader_(executor, "tarvik.preview_inspector") {}

  awaitable<void> open(std::string uri) {
    const auto parsed = boost::urls::parse_uri(uri);
    if (!parsed) throw std::invalid_argument("not an address");
    const std::string host(parsed->host_address());
    const std::string port(parsed->port());
    std::string target(parsed->encoded_path());
    if (target.empty()) target = "/";
    tcp::resolver resolver(ws_.get_executor());
    auto endpoints = co_await resolver.async_resolve(host, port, use_awaitable);
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
    co_await beast::get_lowest_layer(ws_).async_connect(endpoints, use_awaitable);
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    ws_.read_message_max(64 * 1024 * 1024);
    const std::string hostHeader = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
    co_await ws_.async_handshake(hostHeader, target, use_awaitable);
    // The read loop keeps the client alive until its socket closes, by `close` or by the peer.
    reader_.spawn(readLoop(shared_from_this()));
  }

  awaitable<std::vector<VmIsolateRef>> getVm() override {
    auto reply = co_await request("getVM", Json::object());
    std::vector<VmIsolateRef> isolates;
    if (auto it = reply.find("isolates"); it != reply.end() && it->is_array()) {
      for (const auto& isolate : *it) {
        if (!isolate.is_object()) continue;
        isolates.push_back({isolate.value("id", ""), isolate.value("name", "")});
      }
    }
    co_return isolates;
  }

  awaitable<VmIsolateInfo> getIsolate(std::string isolateId) override {
    Json params{{"isolateId", isolateId}};
    auto reply = co_await request("getIsolate", std::move(params));
    VmIsolateInfo info{reply.value("id", isolateId), {}};
    if (auto it = reply.find("extensionRPCs"); it != reply.end() && it->is_array()) {
      for (const auto& name : *it) {
        if (name.is_string()) info.extensionRpcs.push_back(name.get<std::string>());
      }
    }
    co_return info;
  }

  awaitable<void> streamListen(std::string streamId) override {
    Json params{{"streamId", streamId}};
    co_await request("streamListen", std::move(params));
  }

  awaitable<std::string> callServiceExtension(std::string method, std::string isolateId,
                                              VmServiceArguments arguments) override {
    Json params = Json::object();
    params["isolateId"] = isolateId;
    for (auto& [key, value] : arguments) params[key] = value;
    auto reply = co_await request(std::move(method), std::move(params));
    co_return reply.dump();
  }

  platform::Subscription listenEvents(std::function<void(const VmServiceEvent&)> onEvent) override {
    return events_.listen(std::move(onEvent));
  }

  platform::Subscription listenDone(std::function<void()> onDone) override {
    if (ended_) return {};
    return done_.listen([onDone = std::move(onDone)](const bool&) { onDone(); });
  }

  awaitable<void> close() override {
    if (ended_ || closing_) co_return;
    closing_ = true;
    auto self = shared_from_this();
    auto closing = [self]() -> awaitable<void> {
      boost::system::error_code ignored;
      co_await self->ws_.async_close(websocket::close_code::normal,
                                     boost::asio::redirect_error(use_awaitable, ignored));
    };
    co_await self->writes_.run("write", std::move(closing));
    // The peer may never answer the close frame: end the read loop either way.
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  awaitable<Json> request(std::string method, Json params) {
    if (ended_) throw VmServiceRpcError(-32000, std::string(kVmServiceConnectionDisposed));
    auto self = shared_from_this();
    const std::string id = std::to_string(++nextId_);
    platform::SharedResult<VmReply> reply;
    pending_.emplace(id, reply);
    auto text = std::make_shared<std::string>(
        Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}.dump());
    try {
      auto writing = [self, text]() -> awaitable<void> {
        co_await self->ws_.async_write(boost::asio::buffer(*text), use_awaitable);
      };
      co_await self->writes_.run("write", std::move(writing));
    } catch (...) {
      self->pending_.erase(id);
      throw VmServiceRpcError(-32000, std::string(kVmServiceConnectionDisposed));
    }
    auto answer = co_await reply.get();
    if (answer.error) std::rethrow_exception(answer.error);
    co_return std::move(answer.result);
  }

  static awaitable<void> readLoop(std::shared_ptr<WebSocketVmServiceClient> self) {
    beast::flat_buffer buffer;
    for (;;) {
      boost::system::error_code error;
      co_await self->ws_.async_read(buffer, boost::asio::redirect_error(use_awaitable, error));
      if (error) break;
      auto message = Json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
      buffer.consume(buffer.size());
      // A message of a shape we do not know is passed over, never fatal to the connection.
      try {
        if (message.is_object()) self->dispatch(message);
      } catch (const nlohmann::json::exception&) {
        platform::ignoreFailure("tarvik.preview_inspector", "a message of a shape we do not know is passed over");
      }
    }
    self->end();
  }

  void dispatch(const Json& message) {
    if (message.contains("id") && !message.contains("method")) {
      const auto& idValue = message["id"];
      const std::string id = idValue.is_string() ? idValue.get<std::string>() : idValue.dump();
      auto it = pending_.find(id);
      if (it == pending_.end()) return;
      auto reply = it->second;
      pending_.erase(it);
      VmReply out;
      try {
        if (auto error = message.find("error"); error != message.end() && error->is_object()) {
          out.error = std::make_exception_ptr(
              VmServiceRpcError(error->value("code", 0), error->value("message", std::string("RPC error"))));
        } else {
          out.result = message.value("result", Json::object());
          if (out.result.is_object() && out.result.value("type", "") == "Sentinel") {
            out.error = std::make_exception_ptr(VmServiceSentinel(out.result.value("kind", "")));
          }
        }
      } catch (const nlohmann::json::exception&) {
        out = VmReply{{}, std::make_exception_ptr(VmServiceRpcError(-32700, "malformed reply"))};
      }
      reply.set(std::move(out));
      return;
    }
    if (message.value("method", "") != "streamNotify") return;
    const auto params = message.value("params", Json::object());
    const auto event = params.value("event", Json::object());
    if (!event.is_object()) return;
    VmServiceEvent out;
    out.streamId = params.value("streamId", "");
    out.kind = event.value("kind", "");
    if (auto kind = event.find("extensionKind"); kind != event.end() && kind->is_string()) {
      out.extensionKind = kind->get<std::string>();
    }
    if (auto rpc = event.find("extensionRPC"); rpc != event.end() && rpc->is_string()) {
      out.extensionRpc = rpc->get<std::string>();
    }
    events_.emit(out);
  }

  void end() {
    if (ended_) return;
    ended_ = true;
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, reply] : pending) {
      reply.set(VmReply{{}, std::make_exception_ptr(
                                VmServiceRpcError(-32000, std::string(kVmServiceConnectionDisposed)))});
    }
    done_.emit(true);
    done_.close();
    events_.close();
  }

  websocket::stream<beast::tcp_stream> ws_;
  platform::SerialLane writes_;
  std::map<std::string, platform::SharedResult<VmReply>> pending_;
  platform::Broadcast<VmServiceEvent> events_;
  platform::Broadcast<bool> done_;
  std::uint64_t nextId_ = 0;
  bool ended_ = false;
  bool closing_ = false;
  platform::TaskSet reader_;
};

}  // namespace

awaitable<std::shared_ptr<VmServiceClient>> openWebSocketVmServiceClient(boost::asio::any_io_executor executor,
                                                                        std::string uri) {
  auto client = std::make_shared<WebSocketVmServiceClient>(executor);
  co_await client->open(std::move(uri));
  co_return client;
}

}  // namespace tarvik
