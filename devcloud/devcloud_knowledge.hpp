#pragma once

#include "devcloud/devcloud_store.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tarvik::platform {
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

/// Publication of a project's knowledge documents from the development environment
/// ("customerIdeKnowledge/<method>": "state", "prepare", "publish", "revoke").
///
/// One state per account, team workspace and project: a version counter, at most one
/// review draft (masked copy of the sent documents, a draft key, an expiry) and, while
/// public, the published snapshot and its address on the web origin. Only an enabled,
/// unblocked admin of the workspace reaches it (403 "workspace_forbidden"); the project
/// is the client's identity for it. Every change names the version it was made against and
/// is refused with 409 "knowledge_conflict" when that is stale; a prepare repeated with
/// the same request key after it succeeded answers the state it made. Needs the tables of
/// `DevCloudIdeWorkspaces` and `DevCloudIdeMembers`, which must be made first.
class DevCloudKnowledge {
 public:
  static constexpr std::chrono::minutes kDraftLifetime{30};

  /// `webOrigin` gives the origin the public addresses are made on ("http://…/").
  DevCloudKnowledge(SqliteDatabase& database, WallClock now, std::function<std::string()> webOrigin);

  /// The reply to `method` for `account`; none for a method this endpoint does not have.
  std::optional<platform::HttpServerResponse> handle(const std::string& method, const Account& account,
                                                     const nlohmann::ordered_json& body);

  /// The snapshot public under address id `publicId` (48 hexadecimal digits), for the web
  /// page; none when nothing is public there.
  std::optional<nlohmann::ordered_json> publishedSnapshot(const std::string& publicId);

 private:
  struct Row;
  Row load(const Account& account, const std::string& workspaceId, const std::string& projectId);
  void save(const Row& row);
  nlohmann::ordered_json stateJson(const Row& row) const;
  std::int64_t seconds() const;

  SqliteDatabase& database_;
  WallClock now_;
  std::function<std::string()> webOrigin_;
};

}  // namespace tarvik::devcloud
