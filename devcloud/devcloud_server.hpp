#pragma once

#include "devcloud/builder.hpp"
#include "devcloud/devcloud_ai_relay.hpp"
#include "devcloud/devcloud_store.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/net/local_certificate_authority.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {
class LoopbackHttpServer;
struct HttpServerRequest;
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

class DevCloudConversations;
class DevCloudCustomerKnowledge;
class DevCloudReleases;
class DevCloudIdeMembers;
class DevCloudKnowledge;
class DevCloudIdeWorkspaces;
class DevCloudRemote;
class DevCloudUpdateFeed;
class DevCloudUsage;
class DevCloudAccount;
class DevCloudFeedback;
class DevCloudWorkspace;

struct DevCloudOptions {
  /// API port on 127.0.0.1 (0: any free port).
  std::uint16_t apiPort = 8081;
  /// Port of the web pages (sign-in page, e-mail link page) on 127.0.0.1.
  std::uint16_t webPort = 8082;
  /// The SQLite file (":memory:" keeps everything in memory).
  std::string databasePath = ":memory:";
  /// Where sign-in messages are written instead of being mailed.
  std::string outboxDirectory;
  std::chrono::seconds accessTokenLifetime{15 * 60};
  std::chrono::seconds refreshTokenLifetime{30 * 24 * 3600};
  /// Sign-in flows expire after this time.
  std::chrono::seconds loginLifetime{15 * 60};
  WallClock now = [] { return std::chrono::system_clock::now(); };
  /// The pinned icon sets, one "<prefix>/icons.json" each, served under "icons/".
  std::string iconSetsDirectory = defaultIconSetsDirectory();
  /// Where the workspace's builds run; when none is given, the AI relay's endpoint, and
  /// without one builds are refused with "builder_unavailable".
  std::shared_ptr<Builder> builder;
  /// The folder whose files are served as release artifacts under "releases/" (none
  /// when empty).
  std::string releasesDirectory;
  /// The signed update feed's folder, served under "updates/"; empty: no feed.
  std::string updateFeedDirectory;
  /// The release signing key, made there on first use; keep it out of the feed's folder.
  std::string releaseKeyPath;
  /// With an identity, the feed ("updates/") and the artifacts ("releases/") are also served
  /// over HTTPS on `feedPort`, and the feed's addresses name that server. The API port
  /// keeps serving them over plain HTTP.
  std::optional<platform::TlsServerIdentity> feedTls = std::nullopt;
  /// Port of the HTTPS feed server on 127.0.0.1 (0: any free port).
  std::uint16_t feedPort = 8083;
  /// Where AI turns are relayed; none: "customerIdeAi" answers 404.
  std::optional<AiEndpointSettings> aiEndpoint;

  /// $TARVIK_ASSETS_DIR, else the checkout's pinned assets, and "node_modules/@iconify-json".
  static std::string defaultIconSetsDirectory();
};

/// A local stand-in for the maker's cloud service: JSON over HTTP on 127.0.0.1 with the
/// service's conventions (POST to "/<endpoint>/<method>", bearer tokens, typed error
/// bodies, 401 for an expired token), the sign-in, session and analytics endpoints the
/// desktop client calls, and a web origin with a minimal sign-in page, the pages of built
/// revisions and of apps whose preview link is open ("share/<token>"). No passwords:
/// sign-in picks an account by address in the browser, or by a link from the outbox.
/// It also stands in for the icon-set API: GET "icons/<prefix>.json?icons=a,b" answers
/// the pinned set with only the icons asked for (and the aliases among them with what
/// they point at), 404 for a set that is not pinned. Release artifacts are served by GET
/// "releases/<file>" with byte ranges, and with faults that tests switch on
/// (`DevCloudReleases`). With a feed folder it serves the signed update feed under
/// "updates/" (see `DevCloudUpdateFeed`).
class DevCloudServer {
 public:
  DevCloudServer(boost::asio::any_io_executor executor, DevCloudOptions options);
  ~DevCloudServer();

  /// Binds the ports and starts serving.
  void start();
  void close();
  awaitable<void> drained();

  std::uint16_t apiPort() const;
  std::uint16_t webPort() const;
  /// "http://127.0.0.1:<api port>/"
  std::string apiBase() const;
  /// "http://127.0.0.1:<web port>/"
  std::string webOrigin() const;
  /// The HTTPS feed server's port, 0 without one.
  std::uint16_t feedPort() const;
  /// Where the feed and the artifacts are published: "https://127.0.0.1:<feed port>/" with
  /// a TLS identity, else the API address.
  std::string feedBase() const;

  DevCloudStore& store() { return store_; }
  /// Creates the account as an administrator (or makes it one) holding an admin team
  /// workspace, selected unless it has chosen one.
  Account ensureAdmin(const std::string& email);
  /// Team workspaces and memberships, for seeding.
  DevCloudIdeWorkspaces& ideWorkspaces() { return *ideWorkspaces_; }
  /// The customers' apps, for seeding.
  DevCloudWorkspace& workspace() { return *workspace_; }
  /// Members and invitations of team workspaces, for seeding.
  DevCloudIdeMembers& ideMembers() { return *ideMembers_; }
  /// The company's AI usage and its budget, for the operator and tests.
  DevCloudUsage& usage() { return *usage_; }
  /// Full-stack apps and their sessions; its settings are the operator's.
  DevCloudRemote& remote() { return *remote_; }
  /// The release artifacts and the faults switched on for them.
  DevCloudReleases& releases() { return *releases_; }
  /// The AI relay; its endpoint may be set again while serving.
  DevCloudAiRelay& aiRelay() { return *aiRelay_; }
  /// The signed update feed; throws `StateError` when no feed folder is configured.
  DevCloudUpdateFeed& updateFeed();
  /// How many requests reached "<endpoint>/<method>".
  int requests(std::string_view endpointAndMethod) const;

 private:
  awaitable<platform::HttpServerResponse> serveApi(platform::HttpServerRequest request);
  awaitable<platform::HttpServerResponse> serveWeb(platform::HttpServerRequest request);
  platform::HttpServerResponse handleApi(const platform::HttpServerRequest& request);
  /// Token refresh and the desktop's sign-in flows; none for another endpoint.
  std::optional<platform::HttpServerResponse> handleSignIn(const std::string& endpoint, const std::string& method,
                                                           const nlohmann::ordered_json& body);
  platform::HttpServerResponse finishLogin(const LoginFlow& flow, const std::string& verifier, std::int64_t now);
  platform::HttpServerResponse handleAnalytics(const std::string& method, const nlohmann::ordered_json& body,
                                               const std::optional<std::string>& accountId);
  /// The endpoints of a signed-in account, reached with its bearer token.
  platform::HttpServerResponse handleAccountApi(const std::string& endpoint, const std::string& method,
                                                const nlohmann::ordered_json& body, const Account& account,
                                                const std::string& bearer);
  platform::HttpServerResponse handleWeb(const platform::HttpServerRequest& request);
  /// The pages anyone may open: the base app, built previews, shared links, published
  /// knowledge; none for another path.
  std::optional<platform::HttpServerResponse> handlePublishedPage(const platform::HttpServerRequest& request,
                                                                  const std::string& path);
  /// The sign-in pages of the browser and e-mail flows; none for another path.
  std::optional<platform::HttpServerResponse> handleWebSignIn(const platform::HttpServerRequest& request,
                                                              const std::string& path);
  /// "updates/" and "releases/"; none for other paths.
  std::optional<platform::HttpServerResponse> handleFeed(const platform::HttpServerRequest& request);
  platform::HttpServerResponse handleIconSet(const platform::HttpServerRequest& request, const std::string& file);
  void writeOutbox(const std::string& email, const std::string& token, const std::string& state);

  DevCloudOptions options_;
  DevCloudStore store_;
  std::unique_ptr<platform::LoopbackHttpServer> api_;
  std::unique_ptr<platform::LoopbackHttpServer> web_;
  std::unique_ptr<platform::LoopbackHttpServer> feed_;
  std::map<std::string, int, std::less<>> requestCounts_;
  /// Pinned icon sets read so far, by prefix.
  std::map<std::string, std::shared_ptr<const nlohmann::ordered_json>, std::less<>> iconSets_;
  std::unique_ptr<DevCloudWorkspace> workspace_;
  std::unique_ptr<DevCloudConversations> conversations_;
  std::unique_ptr<DevCloudIdeWorkspaces> ideWorkspaces_;
  std::unique_ptr<DevCloudIdeMembers> ideMembers_;
  std::unique_ptr<DevCloudKnowledge> knowledge_;
  std::unique_ptr<DevCloudCustomerKnowledge> customerKnowledge_;
  std::unique_ptr<DevCloudUsage> usage_;
  std::unique_ptr<DevCloudAccount> account_;
  std::unique_ptr<DevCloudFeedback> feedback_;
  std::unique_ptr<DevCloudRemote> remote_;
  std::unique_ptr<DevCloudReleases> releases_;
  std::unique_ptr<DevCloudUpdateFeed> updateFeed_;
  std::unique_ptr<DevCloudAiRelay> aiRelay_;
};

}  // namespace tarvik::devcloud
