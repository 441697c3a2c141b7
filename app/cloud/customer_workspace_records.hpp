#pragma once

// Records of the cloud replies that the customer pages, the full-stack apps and the team
// workspaces read. The decoders take the keys their callers rely on and keep nested lists
// as received; the subsystems that own these records refine them.

#include "app/cloud/cloud_json.hpp"
#include "platform/async/clock.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// One chat thread of an app. "createdAt" is validated, not kept.
struct CustomerConversation {
  std::string id;
  std::string title;
  platform::WallTime updatedAt;
  bool pinned = false;
  /// The conversation has a queued or running request.
  bool active = false;
  /// The message objects, oldest first.
  Json messages = Json::array();
  bool operator==(const CustomerConversation&) const = default;

  static CustomerConversation fromJson(const Json& object);
};

struct CustomerRemoteSession {
  std::string id;
  std::string projectId;
  std::string state;
  std::optional<std::string> waitCode;
  std::optional<long long> queuePosition;
  std::optional<std::string> previewUrl;
  std::optional<std::string> errorCode;
  bool operator==(const CustomerRemoteSession&) const = default;

  static CustomerRemoteSession fromJson(const Json& object);
};

struct CustomerRemoteTurn {
  std::string id;
  std::string projectId;
  std::optional<std::string> conversationId;
  std::string kind;
  std::string state;
  std::string instruction;
  bool cancelRequested = false;
  std::optional<std::string> errorCode;
  std::optional<std::string> resultCommit;
  std::optional<std::string> resultText;
  long long lastSeq = 0;
  /// The event objects ("seq", "kind", "payload"), in reply order.
  Json events = Json::array();
  platform::WallTime createdAt;
  bool operator==(const CustomerRemoteTurn&) const = default;

  static CustomerRemoteTurn fromJson(const Json& object);
};

struct CustomerRemoteSnapshot {
  /// The project objects, in reply order.
  Json projects = Json::array();
  std::optional<CustomerRemoteTurn> activeTurn;
  long long dailyTurnLimit = 0;
  long long dailyTurnsUsed = 0;
  std::optional<std::string> unavailableCode;
  bool operator==(const CustomerRemoteSnapshot&) const = default;

  static CustomerRemoteSnapshot fromJson(const Json& object);
};

struct CustomerRemoteHistory {
  /// The conversation objects, in reply order.
  Json conversations = Json::array();
  std::vector<CustomerRemoteTurn> turns;
  bool operator==(const CustomerRemoteHistory&) const = default;

  static CustomerRemoteHistory fromJson(const Json& object);
};

/// The knowledge documents of one app. A bad shape fails with "Invalid knowledge response".
struct CustomerKnowledge {
  std::string projectId;
  long long version = 0;
  bool canWrite = false;
  std::optional<std::string> sourceRevisionId;
  std::optional<std::string> publicUrl;
  /// The document objects, in reply order.
  Json documents = Json::array();
  bool operator==(const CustomerKnowledge&) const = default;

  static CustomerKnowledge fromJson(const Json& object);
};

/// The company AI budget. Amounts arrive as texts of micro-KRW; fails with
/// "INVALID_COMPANY_USAGE" unless the limit is positive and the other amounts are not
/// negative.
struct CustomerCompanyUsage {
  long long limitMicroKrw = 0;
  long long spentMicroKrw = 0;
  long long reservedMicroKrw = 0;
  platform::WallTime periodEnd;
  bool pricingCurrent = false;
  bool operator==(const CustomerCompanyUsage&) const = default;

  static CustomerCompanyUsage fromJson(const Json& object);
};

/// The monthly company usage report. The period and totals are checked here ("INVALID_USAGE_PERIOD",
/// "INVALID_USAGE_COUNT"); the days, actors and amounts are kept as received.
struct CustomerCompanyUsageReport {
  platform::WallTime periodStart;
  platform::WallTime periodEnd;
  platform::WallTime asOf;
  long long requests = 0;
  Json report = Json::object();
  bool operator==(const CustomerCompanyUsageReport&) const = default;

  static CustomerCompanyUsageReport fromJson(const Json& object);
};

/// The user's team-workspace catalogue. Fails with "Unknown IDE workspace schema" unless
/// "schema" is 1.
struct CustomerIdeWorkspaces {
  std::string userId;
  long long revision = 0;
  std::optional<std::string> selectedWorkspaceId;
  std::optional<std::string> createdWorkspaceId;
  /// The workspace objects, in catalogue order.
  Json workspaces = Json::array();
  bool operator==(const CustomerIdeWorkspaces&) const = default;

  static CustomerIdeWorkspaces fromJson(const Json& object);
};

/// Members and open invitations of one team workspace. Fails with "Unknown member schema"
/// unless "schema" is 1.
struct CustomerIdeMembers {
  std::string workspaceId;
  std::string workspaceName;
  std::string userId;
  std::string observedAt;
  Json members = Json::array();
  Json invitations = Json::array();
  bool operator==(const CustomerIdeMembers&) const = default;

  static CustomerIdeMembers fromJson(const Json& object);
};

/// Invitations addressed to the user. Fails with "Unknown invitation schema" unless
/// "schema" is 1.
struct CustomerIdeInvitations {
  std::string userId;
  std::string observedAt;
  Json invitations = Json::array();
  bool operator==(const CustomerIdeInvitations&) const = default;

  static CustomerIdeInvitations fromJson(const Json& object);
};

}  // namespace tarvik
