#pragma once

// Test support: an agent runtime whose sessions hold each turn open until the test ends
// it, so that a conversation stays "responding" while the test looks at it.

#include "app/contracts/agent_runtime.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/shared_result.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarvik::testing {

/// A session whose turns last until `turnGate` is set or the turn is cancelled; the test
/// raises its events with `emit`. A new turn waits on the gate the test last put there.
class HeldAgentSession final : public AgentSession {
 public:
  /// Set it to end the running turn; emplace a fresh one before the next turn to hold that
  /// one too. Without a gate a turn ends at once.
  std::optional<platform::SharedResult<void>> turnGate{std::in_place};

  awaitable<void> send(UserTurn) override {
    if (turnGate) {
      auto gate = *turnGate;
      co_await gate.get();
    }
  }
  platform::Broadcast<AgentEvent>& events() override { return events_; }
  awaitable<void> cancel() override {
    if (turnGate && !turnGate->isReady()) turnGate->set();
    co_return;
  }
  awaitable<void> dispose() override {
    if (!disposed_) {
      disposed_ = true;
      events_.emit(TransportClosed{});
      events_.close();
    }
    co_return;
  }
  void emit(AgentEvent event) { events_.emit(std::move(event)); }

 private:
  platform::Broadcast<AgentEvent> events_;
  bool disposed_ = false;
};

/// Offers `providers` and starts `HeldAgentSession`s, keeping a pointer to each (the host
/// owns them; a pointer is good until its session is disposed and destroyed).
class HeldAgentRuntime final : public AgentRuntime {
 public:
  std::vector<AgentProvider> providers{AgentProvider{"tarvik", "Tarvik AI"}};
  std::vector<HeldAgentSession*> sessions;

  awaitable<std::vector<AgentProvider>> describeProviders() override { co_return providers; }
  awaitable<std::unique_ptr<AgentSession>> startSession(SessionRequest) override {
    auto session = std::make_unique<HeldAgentSession>();
    sessions.push_back(session.get());
    co_return std::unique_ptr<AgentSession>(std::move(session));
  }
};

}  // namespace tarvik::testing
