#pragma once

#include "app/agent/llm_provider.hpp"
#include "app/contracts/ide_ai_client.hpp"

namespace tarvik {

/// The agent's model over the cloud AI service: one IDE-AI turn of purpose `agent` per
/// model round, the whole conversation each time.
class ServerLlmProvider final : public LlmProvider {
 public:
  explicit ServerLlmProvider(IdeAiClient& client) : client_(client) {}

  const std::string& id() const override { return id_; }
  const std::string& label() const override { return label_; }

  /// Throws the client's `IdeAiFailure` unchanged, and `LlmProviderFailure` for tool
  /// arguments that are not a JSON object in a reply that was not cut off.
  awaitable<LlmTurnResult> runTurn(platform::CancelSignal stop, LlmTurnRequest request) override;

  /// Consecutive messages of one side become one IDE-AI message; messages with no parts
  /// (blank text, no calls) are left out.
  static std::vector<IdeAiMessage> encodeMessages(const std::vector<LlmMessage>& messages);

 private:
  IdeAiClient& client_;
  std::string id_ = "tarvik";
  std::string label_ = "Tarvik AI";
};

}  // namespace tarvik
