#pragma once

#include "devcloud/devcloud_store.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace tarvik::platform {
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

/// The chat threads of an app ("customerConversation/<method>"). A conversation's messages
/// are the builds submitted with its id: their state follows the build job and a successful
/// one names the revision it produced. Ids are made by the client; creating an id that
/// exists returns the existing conversation.
class DevCloudConversations {
 public:
  DevCloudConversations(SqliteDatabase& database, WallClock now);

  /// The reply to `method` for `account`; none for a method this endpoint does not have.
  std::optional<platform::HttpServerResponse> handle(const std::string& method, const Account& account,
                                                     const nlohmann::ordered_json& body);

 private:
  SqliteDatabase& database_;
  WallClock now_;
};

}  // namespace tarvik::devcloud
