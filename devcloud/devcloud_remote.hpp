#pragma once

#include "devcloud/builder.hpp"
#include "devcloud/devcloud_store.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::platform {
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

/// How the stand-in host of full-stack sessions behaves; the operator's and the tests' knobs.
struct DevCloudRemoteSettings {
  /// Off: the snapshot names "REMOTE_UNAVAILABLE" and only reading and deleting apps work.
  bool enabled = true;
  /// Off: the host is under maintenance and starting sessions wait with "HOST_UNAVAILABLE".
  bool hostAvailable = true;
  /// Sessions of all accounts that may be provisioning or ready at once; the others wait
  /// with "CAPACITY_FULL" and a place in the queue.
  int capacity = 4;
  std::int64_t dailyTurnLimit = 30;
  std::int64_t projectLimit = 3;
  std::chrono::seconds requestedFor{1};
  std::chrono::seconds provisioningFor{2};
  /// A ready session without a running turn for this long is suspended.
  std::chrono::seconds idleTimeout{30 * 60};
};

/// Full-stack apps with server-side agent sessions ("customerRemote/<method>").
///
/// Each account has at most one live session (requested, provisioning or ready) at a time;
/// it moves on by the server's clock, waits while the host is away or full, and is
/// suspended when idle. Turns are numbered event streams ("status" lines, the answer as
/// "text") over jobs of the builder port: an app's first turn builds it, instruction
/// turns run once its session is ready, and a revert moves the app back to one of its
/// commits at once. One turn of an account runs at a time, and instruction turns count
/// against a daily limit by Korean day. A request key repeated by the same account answers
/// with the session or turn it made the first time. Create and instruction turns count as
/// the account's AI requests in `DevCloudUsage`'s table, so that store must be made first.
class DevCloudRemote {
 public:
  DevCloudRemote(SqliteDatabase& database, WallClock now, std::shared_ptr<Builder> builder,
                 std::function<std::string()> webOrigin);
  ~DevCloudRemote();

  /// The reply to `method` for `account`; none for a method this endpoint does not have.
  std::optional<platform::HttpServerResponse> handle(const std::string& method, const Account& account,
                                                     const nlohmann::ordered_json& body);

  const DevCloudRemoteSettings& settings() const;
  void setSettings(DevCloudRemoteSettings settings);

  /// The app of a ready session with a preview address "remote/<session id>/"; none
  /// otherwise.
  std::optional<std::string> previewAppName(const std::string& sessionId);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::devcloud
