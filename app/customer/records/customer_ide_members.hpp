#pragma once

// Members and invitations of team workspaces, as an admin and an invitee see them. Every
// record checks its rules when it is built and refuses a reply whole (`FormatError` with
// the rule's message, `CustomerTypeError` for a missing or mistyped member).

#include "app/contracts/json.hpp"
#include "app/contracts/wire/iso_time.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

/// The permissions every member has, in the order the members page lists them, with their
/// labels.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kIdeMemberPermissions{{
    {"builder", "말로 만들기 · 다듬기"},
    {"code", "코드 편집 · 터미널"},
    {"agent", "에이전트 · 이어받기"},
    {"deploy", "스테이징 · 운영 배포"},
    {"members", "멤버 · 권한 관리"},
}};

/// An app that a customer member shared with the workspace.
struct CustomerIdeMemberProject {
  std::string id;
  std::string name;

  static CustomerIdeMemberProject fromJson(const Json& object);
};

struct CustomerIdeMember {
  std::string userId;
  /// "admin" or "customer".
  std::string role;
  /// The admin switch "사용".
  bool enabled = false;
  /// Set by the service; a blocked member counts as not in use.
  bool blocked = false;
  /// Optimistic-concurrency version, sent back with a change.
  std::int64_t version = 0;
  std::string name;
  std::string email;
  std::string businessName;
  std::optional<Microseconds> lastSeenAt;
  /// Exactly the keys of `kIdeMemberPermissions`.
  std::map<std::string, bool> permissions;
  std::vector<CustomerIdeMemberProject> projects;

  std::string roleLabel() const;
  int enabledPermissions() const;

  static CustomerIdeMember fromJson(const Json& object);
};

struct CustomerIdeInvitation {
  /// 48 lower-case hexadecimal digits; sent back as "invitationKey".
  std::string id;
  std::string workspaceId;
  std::string email;
  /// The role the invitee will get.
  std::string role;
  Microseconds createdAt{};
  /// Strictly after `createdAt`.
  Microseconds expiresAt{};
  /// Sent back as "expectedVersion".
  std::int64_t version = 0;
  /// "pending", "sent" or "failed": the state of the invitation e-mail.
  std::string deliveryState;
  std::optional<std::string> workspaceName;

  /// Expired from the instant `expiresAt` itself.
  bool expired(Microseconds now) const { return now >= expiresAt; }
  /// Whole days left, rounded up; 0 once expired.
  std::int64_t daysLeft(Microseconds now) const;

  static CustomerIdeInvitation fromJson(const Json& object);
};

/// The member snapshot of one team workspace, taken for an admin who may manage members.
struct CustomerIdeMembers {
  std::string workspaceId;
  std::string workspaceName;
  /// The admin who asked for the snapshot.
  std::string userId;
  Microseconds observedAt{};
  std::vector<CustomerIdeMember> members;
  std::vector<CustomerIdeInvitation> invitations;

  const CustomerIdeMember* find(std::string_view userId) const;

  static CustomerIdeMembers fromJson(const Json& object);
};

/// The invitations addressed to the signed-in user's e-mail.
struct CustomerIdeInvitations {
  std::string userId;
  Microseconds observedAt{};
  std::vector<CustomerIdeInvitation> invitations;

  static CustomerIdeInvitations fromJson(const Json& object);
};

}  // namespace tarvik
