#pragma once

#include "app/agent/agent_tools.hpp"
#include "app/agent/llm_provider.hpp"
#include "app/contracts/agent_runtime.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/async/clock.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The in-process agent: for each user turn it asks the model, raises each tool call as an
/// agent request for the host, feeds the results back and asks again, up to 32 rounds. It
/// never touches files or processes itself.
///
/// The owner must `dispose` (and let a running `send` return) before destroying it.
class TarvikAgentSession final : public AgentSession {
 public:
  static constexpr int kRoundLimit = 32;

  TarvikAgentSession(std::shared_ptr<LlmProvider> provider, platform::Clock& clock,
                     std::vector<platform::Duration> retryDelays);
  ~TarvikAgentSession() override;

  awaitable<void> send(UserTurn turn) override;
  platform::Broadcast<AgentEvent>& events() override { return events_; }
  awaitable<void> cancel() override;
  awaitable<void> dispose() override;

  /// The whole conversation so far.
  const std::vector<LlmMessage>& history() const { return history_; }
  bool isBusy() const { return busy_; }

 private:
  awaitable<void> runTurn(std::uint64_t generation, std::string text);
  awaitable<std::optional<LlmTurnResult>> modelStep(std::uint64_t generation, platform::CancelSignal stop);
  ToolResultSink dispatch(const LlmToolCall& call);
  bool isCurrent(std::uint64_t generation) const { return !closed_ && generation == generation_; }
  void emit(const AgentEvent& event);
  struct Pending;
  template <class Request>
  void raise(Pending& entry, std::shared_ptr<Request> request);
  void failPending(AgentRequestErrorCode code, const std::string& message);

  std::shared_ptr<LlmProvider> provider_;
  platform::Clock& clock_;
  const std::vector<platform::Duration> retryDelays_;
  platform::Broadcast<AgentEvent> events_;
  bool eventsOpen_ = true;
  std::vector<LlmMessage> history_;
  std::optional<platform::CancelSignal> stop_;
  std::uint64_t requestCounter_ = 0;
  std::uint64_t generation_ = 0;
  bool busy_ = false;
  bool closed_ = false;
  struct Pending {
    ToolResultSink sink;
    /// Fails the raised request itself, so that a host checking `isSettled` stops too.
    std::function<void(const AgentRequestError&)> failRequest{};
  };
  std::map<std::string, Pending> pending_;
};

/// The application's agent runtime: the providers of its registry, sessions over them.
class TarvikAgentRuntime final : public AgentRuntime {
 public:
  TarvikAgentRuntime(LlmProviderRegistry registry, platform::Clock& clock)
      : registry_(std::move(registry)), clock_(clock) {}

  awaitable<std::vector<AgentProvider>> describeProviders() override;
  awaitable<std::unique_ptr<AgentSession>> startSession(SessionRequest request) override;

  static std::vector<platform::Duration> defaultRetryDelays() {
    return {std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(10)};
  }

 private:
  LlmProviderRegistry registry_;
  platform::Clock& clock_;
};

}  // namespace tarvik
