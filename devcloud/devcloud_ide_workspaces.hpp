#pragma once

#include "devcloud/devcloud_store.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tarvik::platform {
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

/// 24 random bytes as 48 lower-case hexadecimal digits: the form of workspace and
/// invitation ids.
std::string newIdeWorkspaceId();
/// True for exactly 48 characters of [0-9a-f].
bool isIdeWorkspaceIdText(const std::string& text);

/// Team workspaces ("customerIdeWorkspace/<method>"): which workspaces an account belongs
/// to, with which role, and which one it has selected. Every account gets a default
/// workspace of its own on first use. A switch names the selection revision the client
/// holds and is refused with 409 when it is stale; a create repeated with the same request
/// key returns the workspace it made the first time. Replies are the catalogue form of the
/// desktop client (schema 1).
class DevCloudIdeWorkspaces {
 public:
  DevCloudIdeWorkspaces(SqliteDatabase& database, WallClock now);

  /// The reply to `method` for `account`; none for a method this endpoint does not have.
  std::optional<platform::HttpServerResponse> handle(const std::string& method, const Account& account,
                                                     const nlohmann::ordered_json& body);

  // Seeding for tests and the operator.

  /// Makes a workspace with `ownerId` as its administrator; gives its id.
  std::string seedWorkspace(const std::string& name, const std::string& ownerId);
  /// Adds or updates a membership: `role` is "admin" or "customer".
  void seedMembership(const std::string& workspaceId, const std::string& accountId, const std::string& role,
                      bool enabled = true);
  void removeMembership(const std::string& workspaceId, const std::string& accountId);
  /// Makes sure `account` is an enabled admin of at least one workspace (its default one
  /// when it is of none) and, when it has selected nothing yet, selects that workspace; gives
  /// its id. The development environment's gate then lets an administrator in at once.
  std::string ensureAdminWorkspace(const Account& account);
  /// The catalogue `account` would be answered with now (its default workspace made).
  nlohmann::ordered_json catalogueFor(const Account& account);
  /// The workspace `account` works in now: its selection while it is still a member, else
  /// its default workspace (made on first use).
  std::string currentWorkspace(const Account& account);
  /// The account's own workspace, made on first use. Its owner is its administrator when
  /// the account is one, else a customer in it like in any other.
  std::string defaultWorkspace(const Account& account);
  /// True when `accountId` is an enabled member of `workspaceId`.
  bool isMember(const std::string& workspaceId, const std::string& accountId);

 private:
  std::string ensureDefault(const Account& account);
  std::int64_t seconds() const;

  SqliteDatabase& database_;
  WallClock now_;
};

}  // namespace tarvik::devcloud
