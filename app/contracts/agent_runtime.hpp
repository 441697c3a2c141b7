#pragma once

#include "app/contracts/agent_request.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

enum class AgentBackendKind {
  /// The in-process agent over the cloud AI service.
  tarvikAgent,
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::AgentBackendKind> {
  static constexpr std::string_view type = "AgentBackendKind";
  static constexpr std::array<std::string_view, 1> values{"tarvikAgent"};
};

namespace tarvik {

struct AgentProvider {
  std::string id{};
  std::string label{};
  AgentBackendKind kind = AgentBackendKind::tarvikAgent;
  /// May be empty.
  std::string model{};

  bool operator==(const AgentProvider&) const = default;
  /// "AgentProvider(" id ", " kind ")".
  std::string toString() const {
    return "AgentProvider(" + id + ", " + std::string(platform::enumValueName(kind)) + ")";
  }
};

inline std::ostream& operator<<(std::ostream& out, const AgentProvider& p) { return out << p.toString(); }

struct SessionRequest {
  /// The id of a provider that `describeProviders` offered.
  std::string providerId{};
  bool operator==(const SessionRequest&) const = default;
};

/// What the user says, with any context the caller prepends.
struct UserTurn {
  std::string text{};
  /// Always empty in this system.
  std::vector<std::string> attachments{};
  bool operator==(const UserTurn&) const = default;
};

/// A piece of assistant text. Deltas with the same `messageId` form one message, appended
/// in arrival order.
struct MessageDelta {
  std::string text{};
  std::string messageId{};
  bool operator==(const MessageDelta&) const = default;
};

/// The agent finished the turn: the model answered without asking for tools.
struct TurnEnded {
  bool operator==(const TurnEnded&) const = default;
};

/// The session cannot go on: its backend failed, the turn hit the session's limit of model
/// calls, or the session was disposed.
struct TransportClosed {
  bool operator==(const TransportClosed&) const = default;
};

/// What a session emits. Requests are shared objects: the host settles the very object the
/// session raised.
using AgentEvent = std::variant<MessageDelta, TurnEnded, TransportClosed, std::shared_ptr<FileReadRequested>,
                                std::shared_ptr<FileEditRequested>, std::shared_ptr<CommandRequested>,
                                std::shared_ptr<PermissionRequested>>;

/// One conversational agent session.
class AgentSession {
 public:
  virtual ~AgentSession() = default;

  /// Completes when the turn has been processed. One turn at a time: sending while a turn
  /// runs, or after `dispose`, throws `StateError`.
  virtual awaitable<void> send(UserTurn turn) = 0;
  virtual platform::Broadcast<AgentEvent>& events() = 0;
  /// Stops the running turn and fails every pending request with `refused`.
  virtual awaitable<void> cancel() = 0;
  /// Ends the session: pending requests fail with `hostFailure`, `TransportClosed` is
  /// emitted and the event stream closes. Calling it again does nothing.
  virtual awaitable<void> dispose() = 0;
};

/// A backend that runs agent sessions.
class AgentRuntime {
 public:
  virtual ~AgentRuntime() = default;
  virtual awaitable<std::vector<AgentProvider>> describeProviders() = 0;
  /// A provider id the runtime does not offer throws `ArgumentError` naming "providerId".
  virtual awaitable<std::unique_ptr<AgentSession>> startSession(SessionRequest request) = 0;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::AgentProvider> {
  std::size_t operator()(const tarvik::AgentProvider& p) const {
    return tarvik::platform::hashOf(p.id, p.label, p.kind, p.model);
  }
};
template <>
struct std::hash<tarvik::MessageDelta> {
  std::size_t operator()(const tarvik::MessageDelta& d) const { return tarvik::platform::hashOf(d.text, d.messageId); }
};
template <>
struct std::hash<tarvik::TurnEnded> {
  std::size_t operator()(const tarvik::TurnEnded&) const { return 0x7e11; }
};
template <>
struct std::hash<tarvik::TransportClosed> {
  std::size_t operator()(const tarvik::TransportClosed&) const { return 0x7c1d; }
};
