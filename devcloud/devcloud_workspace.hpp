#pragma once

#include "devcloud/builder.hpp"
#include "devcloud/devcloud_store.hpp"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::platform {
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

/// The customer workspace endpoints ("customerWorkspace/<method>"): the account's apps with
/// their revisions and files, builds through the builder port, preview links and deletion.
/// A repeated request key returns the job or app that the first request made.
class DevCloudWorkspace {
 public:
  DevCloudWorkspace(SqliteDatabase& database, WallClock now, std::shared_ptr<Builder> builder,
                    std::function<std::string()> webOrigin);
  ~DevCloudWorkspace();

  /// The reply to `method` for `account`; none for a method this endpoint does not have.
  std::optional<platform::HttpServerResponse> handle(const std::string& method, const Account& account,
                                                     const nlohmann::ordered_json& body);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::devcloud
