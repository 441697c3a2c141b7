#pragma once

#include "devcloud/builder.hpp"
#include "devcloud/devcloud_store.hpp"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace tarvik::platform {
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

class DevCloudIdeWorkspaces;

/// True when `accountId` may open app `projectId`: it is a member of the team workspace the
/// app belongs to (an app made before apps belonged to workspaces: it made the app).
bool customerCanUseProject(SqliteDatabase& database, const std::string& projectId, const std::string& accountId);

/// The customer workspace endpoints ("customerWorkspace/<method>"): the apps of the team
/// workspace the account works in now, with their revisions and files, builds through the
/// builder port, preview links and deletion. An app belongs to the workspace it was made
/// in, and every member of that workspace sees and changes it. A repeated request key
/// returns the job or app that the first request made.
class DevCloudWorkspace {
 public:
  /// `workspaces` tells which workspace an account works in; it must outlive this.
  DevCloudWorkspace(SqliteDatabase& database, WallClock now, std::shared_ptr<Builder> builder,
                    DevCloudIdeWorkspaces& workspaces, std::function<std::string()> webOrigin);
  ~DevCloudWorkspace();

  /// The reply to `method` for `account`; none for a method this endpoint does not have.
  std::optional<platform::HttpServerResponse> handle(const std::string& method, const Account& account,
                                                     const nlohmann::ordered_json& body);

  /// Where on the web origin the preview page of a revision is: this, the revision's id
  /// and "/". An app's `previewUrl` names the page of its current revision.
  static constexpr const char* kPreviewPath = "customer/preview/";
  /// The preview page of a revision the builder made; none for any other. The revision's
  /// id is the page's only key: it is random and known only to the app's owner.
  std::optional<std::string> previewPage(const std::string& revisionId);

  /// Where on the web origin an app's preview link leads: this and the link's token. An
  /// app's `shareUrl` is that address while the link is open.
  static constexpr const char* kSharePath = "share/";
  /// An open link to an app whose current revision the builder made: that revision's page.
  struct SharedRevision {
    std::string page;
  };
  /// An open link to an app still at its base revision, which shows the base app's page.
  struct SharedBaseApp {};
  /// The link's time ran out.
  struct ShareExpired {};
  /// No app has this link open (never made, closed, or its app deleted).
  struct ShareNotFound {};
  using SharedPage = std::variant<SharedRevision, SharedBaseApp, ShareExpired, ShareNotFound>;
  /// What the preview link with `token` shows; it needs no sign-in.
  SharedPage sharedPage(const std::string& token);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::devcloud
