#pragma once

#include "app/agent/llm_message.hpp"
#include "app/contracts/agent_runtime.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/cancel_signal.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tarvik {

/// A model that answers agent turns; knows nothing of the agent's tools or files.
class LlmProvider {
 public:
  virtual ~LlmProvider() = default;
  virtual const std::string& id() const = 0;
  virtual const std::string& label() const = 0;
  AgentProvider describe() const { return AgentProvider{id(), label(), AgentBackendKind::tarvikAgent, ""}; }
  /// Firing `stop` aborts the call.
  virtual awaitable<LlmTurnResult> runTurn(platform::CancelSignal stop, LlmTurnRequest request) = 0;
};

/// The providers a runtime offers: never empty, ids unique.
class LlmProviderRegistry {
 public:
  /// `ArgumentError` named "providers" when empty or when two share an id.
  explicit LlmProviderRegistry(std::vector<std::shared_ptr<LlmProvider>> providers);

  std::shared_ptr<LlmProvider> byId(const std::string& id) const;
  std::vector<AgentProvider> describe() const;
  const std::vector<std::shared_ptr<LlmProvider>>& providers() const { return providers_; }

 private:
  std::vector<std::shared_ptr<LlmProvider>> providers_;
};

}  // namespace tarvik
