#pragma once

#include "devcloud/devcloud_store.hpp"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>

namespace tarvik::platform {
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

/// Members and invitations of team workspaces ("customerIdeMembers/<method>"), over the
/// workspaces and memberships of `DevCloudIdeWorkspaces` (which must be made first: it
/// owns their tables).
///
/// Only an enabled, unblocked admin of a workspace reads or changes its members. Every
/// change names the version it was made against and is refused with 409 when that version
/// is stale; the last active admin can be neither demoted nor switched off. An invitation
/// lasts seven days; its e-mail goes through `Mailer` and its delivery state records how
/// that went. An invite repeated with the same request key answers without inviting again.
/// The invitee sees open invitations to their address ("invitationsForMe") and joins by
/// accepting one.
class DevCloudIdeMembers {
 public:
  /// Sends one message; throws when it cannot. Null leaves invitations "pending".
  using Mailer = std::function<void(const std::string& to, const std::string& subject, const std::string& body)>;

  DevCloudIdeMembers(SqliteDatabase& database, WallClock now, Mailer mailer);

  /// The reply to `method` for `account`; none for a method this endpoint does not have.
  std::optional<platform::HttpServerResponse> handle(const std::string& method, const Account& account,
                                                     const nlohmann::ordered_json& body);

  /// Seeding: a blocked member counts as not in use and cannot be changed.
  void setBlocked(const std::string& workspaceId, const std::string& accountId, bool blocked);

 private:
  nlohmann::ordered_json snapshot(const Account& viewer, const std::string& workspaceId);
  nlohmann::ordered_json invitationJson(const SqliteStatement& row) const;
  std::optional<platform::HttpServerResponse> refuseUnlessAdmin(const Account& account, const nlohmann::ordered_json& body,
                                                                std::string& workspaceId);
  void deliver(const std::string& invitationId);
  std::chrono::system_clock::time_point now() const { return now_(); }
  std::int64_t seconds() const;

  platform::HttpServerResponse invite(const Account& account, const std::string& workspaceId,
                                      const nlohmann::ordered_json& body);
  platform::HttpServerResponse changeInvitation(const std::string& method, const Account& account,
                                                const std::string& workspaceId, const nlohmann::ordered_json& body);
  platform::HttpServerResponse setMember(const Account& account, const std::string& workspaceId,
                                         const nlohmann::ordered_json& body);
  platform::HttpServerResponse invitationsFor(const Account& account);
  platform::HttpServerResponse accept(const Account& account, const nlohmann::ordered_json& body);

  SqliteDatabase& database_;
  WallClock now_;
  Mailer mailer_;
};

}  // namespace tarvik::devcloud
