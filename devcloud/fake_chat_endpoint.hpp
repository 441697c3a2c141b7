#pragma once

// A scripted OpenAI-compatible chat-completions endpoint on loopback, for tests and
// benchmarks of the AI relay.

#include "platform/net/loopback_http_server.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::devcloud::testing {

class FakeChatEndpoint {
 public:
  struct Step {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
  };

  explicit FakeChatEndpoint(boost::asio::any_io_executor executor)
      : executor_(executor),
        server_(executor, platform::LoopbackHttpServerOptions{.maxRequestBytes = 32 * 1024 * 1024,
                                                              .idleTimeout = std::chrono::seconds(30)}) {
    server_.bind(0);
    server_.start([this](platform::HttpServerRequest request) { return serve(std::move(request)); });
  }
  ~FakeChatEndpoint() { server_.close(); }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()) + "/v1/chat/completions"; }
  void close() { server_.close(); }
  platform::LoopbackHttpServer& server() { return server_; }

  /// A completion with this message content, tool calls ({id, name, arguments}) and finish reason.
  static Step completion(const nlohmann::ordered_json& content, nlohmann::ordered_json toolCalls = nullptr,
                         const std::string& finish = "stop", int promptTokens = 11, int completionTokens = 7) {
    nlohmann::ordered_json message{{"role", "assistant"}, {"content", content}};
    if (!toolCalls.is_null()) {
      nlohmann::ordered_json calls = nlohmann::ordered_json::array();
      for (const auto& c : toolCalls) {
        calls.push_back({{"id", c["id"]},
                         {"type", "function"},
                         {"function", {{"name", c["name"]}, {"arguments", c["arguments"]}}}});
      }
      message["tool_calls"] = std::move(calls);
    }
    nlohmann::ordered_json body{
        {"id", "chatcmpl-1"},
        {"object", "chat.completion"},
        {"choices", {{{"index", 0}, {"message", std::move(message)}, {"finish_reason", finish}}}},
        {"usage", {{"prompt_tokens", promptTokens}, {"completion_tokens", completionTokens}}}};
    return Step{200, body.dump()};
  }

  std::deque<Step> script;
  /// Answers a request (its JSON body) once the script has run out; none: "ok".
  std::function<Step(const nlohmann::ordered_json&)> respond;
  /// What each request carried: its JSON body, as read and as sent, and its Authorization header.
  std::vector<nlohmann::ordered_json> requests;
  std::vector<std::string> bodies;
  std::vector<std::string> authorizations;
  /// Keep no copies (for benchmarks).
  bool record = true;

 private:
  awaitable<platform::HttpServerResponse> serve(platform::HttpServerRequest request) {
    if (record) {
      requests.push_back(nlohmann::ordered_json::parse(request.body.view(), nullptr, false));
      bodies.emplace_back(request.body.view());
      authorizations.push_back(std::string(request.header("authorization").value_or("")));
    }
    Step step;
    if (!script.empty()) {
      step = std::move(script.front());
      script.pop_front();
    } else if (respond) {
      step = respond(nlohmann::ordered_json::parse(request.body.view(), nullptr, false));
    } else {
      step = completion("ok");
    }
    if (step.delay.count() > 0) {
      boost::asio::steady_timer timer(executor_, step.delay);
      co_await timer.async_wait(boost::asio::use_awaitable);
    }
    platform::HttpServerResponse response;
    response.status = step.status;
    response.headers.push_back({"Content-Type", "application/json"});
    response.body = step.body;
    co_return response;
  }

  boost::asio::any_io_executor executor_;
  platform::LoopbackHttpServer server_;
};

}  // namespace tarvik::devcloud::testing
