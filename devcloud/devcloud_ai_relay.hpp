#pragma once

#include "devcloud/devcloud_store.hpp"
#include "platform/async/awaitable.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace tarvik::platform {
struct HttpServerRequest;
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

/// The OpenAI-compatible chat-completions endpoint that devcloud relays AI work to.
struct AiEndpointSettings {
  /// The full URL of the chat-completions method, such as "http://127.0.0.1:9000/v1/chat/completions".
  std::string url;
  std::string model;
  /// A file holding the API key alone; it must be a regular file that only its owner may
  /// read or write (mode 0600 or stricter). Empty: the endpoint takes no key.
  std::string keyFile;
  /// Stays under the desktop client's own 300 s limit.
  std::chrono::milliseconds timeout = std::chrono::seconds(240);
  /// Tokens the company may use per Korean calendar month; none: no limit.
  std::optional<std::int64_t> monthlyTokenBudget;
};

/// One chat-completions answer read back into the service's reply shape.
struct AiCompletion {
  /// {"text", "toolCalls", "stopReason"}.
  nlohmann::ordered_json reply;
  std::int64_t inputTokens = 0;
  std::int64_t outputTokens = 0;
};

/// Why a call of the endpoint brought no usable answer.
struct AiEndpointFailure {
  int status = 502;
  /// The service's error code for the client, e.g. "IDE_AI_RATE_LIMITED".
  std::string code;
};

/// devcloud's AI: "customerIdeAi/turn" and the AI builder both go through it. The address
/// and key of the endpoint never reach a client, a reply or the log.
class DevCloudAiRelay {
 public:
  DevCloudAiRelay(boost::asio::any_io_executor executor, DevCloudStore& store, WallClock now);
  ~DevCloudAiRelay();

  /// Reads the key file at once; throws `std::runtime_error` (naming the file, never its
  /// content) when it is missing, empty or open to others. None: AI is unavailable.
  void configure(std::optional<AiEndpointSettings> settings);
  bool isConfigured() const;

  /// The whole "customerIdeAi/turn" method: bearer, replay, shape, limits, budget, relay.
  awaitable<platform::HttpServerResponse> serveTurn(platform::HttpServerRequest request);

  /// Posts one chat-completions request (the model is filled in here).
  awaitable<std::variant<AiCompletion, AiEndpointFailure>> complete(nlohmann::ordered_json chatRequest);

  /// The endpoint's request for a turn that has passed the checks; `ArgumentError` for
  /// one without the turn's shape.
  static nlohmann::ordered_json chatRequestOf(const nlohmann::ordered_json& turn);
  /// The service's reply for an endpoint answer; none when it is not a usable completion.
  static std::optional<AiCompletion> completionOf(const nlohmann::ordered_json& answer);
  /// The code for a turn body that breaks the turn's shape ("IDE_AI_INVALID_REQUEST") or
  /// limits ("IDE_AI_INPUT_TOO_LARGE"); none when it is sound.
  static std::optional<std::string> checkTurn(const nlohmann::ordered_json& turn);

  /// Records a completed call's tokens for the account.
  void recordUsage(const std::string& accountId, std::int64_t inputTokens, std::int64_t outputTokens);
  /// True when the company has used its monthly token budget.
  bool overBudget();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::devcloud
