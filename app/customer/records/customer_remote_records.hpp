#pragma once

// Records of the full-stack remote app replies. Each parser reads every member before the
// record is built: a reply is taken whole or refused whole (`CustomerTypeError` for a
// missing or mistyped member, `FormatError` for a time that does not parse).

#include "app/contracts/json.hpp"
#include "app/contracts/wire/iso_time.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

struct CustomerRemoteSession {
  std::string id;
  std::string projectId;
  /// "requested", "provisioning", "ready", "suspended", "stopping", "stopped" or "failed".
  std::string state;
  /// "HOST_UNAVAILABLE" or "CAPACITY_FULL" while the session waits for a host.
  std::optional<std::string> waitCode;
  std::optional<std::int64_t> queuePosition;
  std::optional<std::string> previewUrl;
  std::optional<std::string> errorCode;

  bool ready() const { return state == "ready"; }
  bool suspended() const { return state == "suspended"; }
  bool starting() const { return state == "requested" || state == "provisioning"; }
  bool ended() const { return state == "stopping" || state == "stopped" || state == "failed"; }
  bool operator==(const CustomerRemoteSession&) const = default;

  static CustomerRemoteSession fromJson(const Json& object);
};

struct CustomerRemoteProject {
  std::string id;
  std::string name;
  /// "creating", "ready" or "failed".
  std::string state;
  std::optional<std::string> headCommit;
  std::optional<CustomerRemoteSession> session;

  bool creating() const { return state == "creating"; }
  bool operator==(const CustomerRemoteProject&) const = default;

  static CustomerRemoteProject fromJson(const Json& object);
};

struct CustomerRemoteConversation {
  std::string id;
  std::string title;
  bool operator==(const CustomerRemoteConversation&) const = default;

  static CustomerRemoteConversation fromJson(const Json& object);
};

struct CustomerRemoteTurnEvent {
  std::int64_t seq = 0;
  /// "status" (a progress line), "text" (answer text) or another kind that is kept, not shown.
  std::string kind;
  std::string payload;
  bool operator==(const CustomerRemoteTurnEvent&) const = default;

  static CustomerRemoteTurnEvent fromJson(const Json& object);
};

struct CustomerRemoteTurn {
  std::string id;
  std::string projectId;
  std::optional<std::string> conversationId;
  /// "create", "revert" or an instruction turn.
  std::string kind;
  /// "queued", "running", "succeeded", "failed" or "cancelled".
  std::string state;
  std::string instruction;
  bool cancelRequested = false;
  std::optional<std::string> errorCode;
  std::optional<std::string> resultCommit;
  std::optional<std::string> resultText;
  std::int64_t lastSeq = 0;
  std::vector<CustomerRemoteTurnEvent> events;
  Microseconds createdAt{};

  bool active() const { return state == "queued" || state == "running"; }
  bool succeeded() const { return state == "succeeded"; }
  bool failed() const { return state == "failed"; }
  bool cancelled() const { return state == "cancelled"; }
  /// The payloads of the "status" events, in event order.
  std::vector<std::string> progress() const;
  /// The trimmed result text, else the last non-blank "text" event trimmed, else none.
  std::optional<std::string> answer() const;
  /// This turn with the fields of `newer` and the events of both: an event whose sequence
  /// number is already held keeps the held payload; the result is ordered by sequence number.
  CustomerRemoteTurn merged(const CustomerRemoteTurn& newer) const;
  bool operator==(const CustomerRemoteTurn&) const = default;

  static CustomerRemoteTurn fromJson(const Json& object);
};

/// Reply of "snapshot" and "deleteProject".
struct CustomerRemoteSnapshot {
  std::vector<CustomerRemoteProject> projects;
  std::optional<CustomerRemoteTurn> activeTurn;
  std::int64_t dailyTurnLimit = 0;
  std::int64_t dailyTurnsUsed = 0;
  std::optional<std::string> unavailableCode;

  /// Turns left today, within 0 and the limit.
  std::int64_t dailyTurnsLeft() const;
  bool operator==(const CustomerRemoteSnapshot&) const = default;

  static CustomerRemoteSnapshot fromJson(const Json& object);
};

/// Reply of "history".
struct CustomerRemoteHistory {
  std::vector<CustomerRemoteConversation> conversations;
  /// In reply order: the thread shows them so, the saved points in reverse.
  std::vector<CustomerRemoteTurn> turns;
  bool operator==(const CustomerRemoteHistory&) const = default;

  static const CustomerRemoteHistory& empty();
  static CustomerRemoteHistory fromJson(const Json& object);
};

}  // namespace tarvik
