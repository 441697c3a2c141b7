#pragma once

// Test support: a scripted VM service on a loopback WebSocket with an ephemeral port,
// answering from a `FakeVmApp`.

#include "app/preview_inspector/fake_vm_app.hpp"
#include "platform/async/task_set.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tarvik::testing {

class FakeVmServiceServer {
 public:
  using Socket = boost::beast::websocket::stream<boost::beast::tcp_stream>;

  FakeVmServiceServer(boost::asio::any_io_executor executor, FakeVmApp& app)
      : state_(std::make_shared<State>(executor, app)), tasks_(executor, "tarvik.test.vm_service") {
    tasks_.spawn(acceptLoop(state_, tasks_));
  }
  ~FakeVmServiceServer() { closeAll(); }

  /// The address as a run prints it.
  std::string address() const {
    return "http://127.0.0.1:" + std::to_string(state_->acceptor.local_endpoint().port()) + "/s3cr3t=/";
  }
  int connections() const { return state_->connections; }
  int ended() const { return state_->ended; }
  /// Messages sent before every reply, as a misbehaving peer might.
  void sendJunkBeforeReplies(std::vector<std::string> junk) { state_->junkBeforeReplies = std::move(junk); }

  /// The app goes away: every socket is closed from this side.
  void closeAll() {
    boost::system::error_code ignored;
    state_->acceptor.close(ignored);
    for (auto& socket : state_->sockets) boost::beast::get_lowest_layer(*socket).socket().close(ignored);
  }

 private:
  struct State {
    State(boost::asio::any_io_executor executor, FakeVmApp& app)
        : acceptor(executor, {boost::asio::ip::make_address("127.0.0.1"), 0}), app(app) {}
    boost::asio::ip::tcp::acceptor acceptor;
    FakeVmApp& app;
    std::vector<std::shared_ptr<Socket>> sockets;
    int connections = 0;
    int ended = 0;
    std::vector<std::string> junkBeforeReplies;
  };

  // `connections` outlives the loop's every resumption: the server closes the acceptor
  // before its tasks go.
  static awaitable<void> acceptLoop(std::shared_ptr<State> state, platform::TaskSet& connections) {
    for (;;) {
      boost::system::error_code error;
      auto socket = co_await state->acceptor.async_accept(boost::asio::redirect_error(boost::asio::use_awaitable, error));
      if (error || !state->acceptor.is_open()) co_return;
      ++state->connections;
      auto ws = std::make_shared<Socket>(std::move(socket));
      state->sockets.push_back(ws);
      connections.spawn(serve(state, ws));
    }
  }

  static awaitable<void> serve(std::shared_ptr<State> state, std::shared_ptr<Socket> ws) {
    boost::system::error_code error;
    co_await ws->async_accept(boost::asio::redirect_error(boost::asio::use_awaitable, error));
    while (!error) {
      boost::beast::flat_buffer buffer;
      co_await ws->async_read(buffer, boost::asio::redirect_error(boost::asio::use_awaitable, error));
      if (error) break;
      const auto request = Json::parse(boost::beast::buffers_to_string(buffer.data()));
      auto reply = state->app.answer(request["method"], request.value("params", Json::object()));
      reply["jsonrpc"] = "2.0";
      reply["id"] = request["id"];
      for (const auto& junk : state->junkBeforeReplies) {
        co_await ws->async_write(boost::asio::buffer(junk), boost::asio::redirect_error(boost::asio::use_awaitable, error));
      }
      const auto text = std::make_shared<std::string>(reply.dump());
      co_await ws->async_write(boost::asio::buffer(*text), boost::asio::redirect_error(boost::asio::use_awaitable, error));
    }
    ++state->ended;
  }

  std::shared_ptr<State> state_;
  platform::TaskSet tasks_;
};

}  // namespace tarvik::testing
