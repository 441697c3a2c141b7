#pragma once

#include "app/agent/server_llm_provider.hpp"
#include "app/contracts/ide_ai_client.hpp"
#include "platform/net/http_client.hpp"

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::testing {

/// An IDE-AI transport that answers from a script, one step per turn. A step may hold the
/// turn until its cancel signal fires, or throw. The requests are kept.
class ScriptedIdeAiTransport final : public IdeAiTransport {
 public:
  struct Step {
    nlohmann::ordered_json reply{};
    std::optional<IdeAiFailureKind> failure{};
    /// Waits for the cancel signal, then fails `offline`.
    bool holdUntilCancelled = false;
  };

  std::deque<Step> script;
  /// Answers once the script is used up.
  std::function<Step()> fallback;
  std::vector<nlohmann::ordered_json> requests;

  awaitable<nlohmann::ordered_json> turn(platform::CancelSignal cancel, nlohmann::ordered_json request,
                                         std::string) override {
    requests.push_back(std::move(request));
    Step step;
    if (!script.empty()) {
      step = std::move(script.front());
      script.pop_front();
    } else if (fallback) {
      step = fallback();
    } else {
      throw IdeAiFailure(IdeAiFailureKind::failed);
    }
    if (step.holdUntilCancelled) {
      co_await cancel.wait();
      throw IdeAiFailure(IdeAiFailureKind::offline);
    }
    if (step.failure) throw IdeAiFailure(*step.failure);
    co_return step.reply;
  }
};

inline nlohmann::ordered_json call(std::string id, std::string name, std::string inputJson) {
  return nlohmann::ordered_json{{"id", std::move(id)}, {"name", std::move(name)}, {"inputJson", std::move(inputJson)}};
}

inline ScriptedIdeAiTransport::Step reply(std::string text, std::vector<nlohmann::ordered_json> calls = {},
                                          std::string stopReason = "") {
  if (stopReason.empty()) stopReason = calls.empty() ? "end_turn" : "tool_use";
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (auto& c : calls) list.push_back(std::move(c));
  return {nlohmann::ordered_json{{"text", std::move(text)}, {"toolCalls", std::move(list)}, {"stopReason", stopReason}}};
}

inline ScriptedIdeAiTransport::Step failure(IdeAiFailureKind kind) { return {{}, kind}; }

/// Posts turns to devcloud's "customerIdeAi/turn" and maps refusals as the desktop does.
class HttpTurnTransport final : public IdeAiTransport {
 public:
  HttpTurnTransport(platform::HttpClient& client, std::string url, std::string token)
      : client_(client), url_(std::move(url)), token_(std::move(token)) {}

  awaitable<nlohmann::ordered_json> turn(platform::CancelSignal, nlohmann::ordered_json request, std::string key) override {
    platform::HttpRequest http;
    http.url = url_;
    http.timeout = std::chrono::seconds(20);
    http.headers.push_back({"Content-Type", "application/json"});
    http.headers.push_back({"Authorization", "Bearer " + token_});
    http.body = nlohmann::ordered_json{{"requestKey", std::move(key)}, {"request", std::move(request)}}.dump();
    auto reply = co_await client_.send(std::move(http));
    const auto body = nlohmann::ordered_json::parse(reply.body.view(), nullptr, false);
    if (reply.status == 200) co_return body;
    const auto code = body.is_object() ? body.value("data", nlohmann::ordered_json::object()).value("code", "") : "";
    if (!code.empty()) throw IdeAiFailure(ideAiFailureKindFromCode(code));
    throw IdeAiFailure(reply.status == 404 ? IdeAiFailureKind::unavailable : IdeAiFailureKind::failed);
  }

 private:
  platform::HttpClient& client_;
  std::string url_;
  std::string token_;
};

}  // namespace tarvik::testing
