#include "devcloud/devcloud_server.hpp"

#include "devcloud/devcloud_account.hpp"
#include "devcloud/devcloud_ai_builder.hpp"
#include "devcloud/devcloud_conversations.hpp"
#include "devcloud/devcloud_customer_knowledge.hpp"
#include "devcloud/devcloud_feedback.hpp"
#include "devcloud/devcloud_ide_members.hpp"
#include "devcloud/devcloud_ide_workspaces.hpp"
#include "devcloud/devcloud_knowledge.hpp"
#include "devcloud/devcloud_outbox.hpp"
#include "devcloud/devcloud_releases.hpp"
#include "devcloud/devcloud_remote.hpp"
#include "devcloud/devcloud_replies.hpp"
#include "devcloud/devcloud_update_feed.hpp"
#include "devcloud/devcloud_usage.hpp"
#include "devcloud/devcloud_workspace.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "platform/base/overloaded.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/parse_query.hpp>
#include <boost/url/url.hpp>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace tarvik::devcloud {

namespace {

using platform::HttpServerRequest;
using platform::HttpServerResponse;

constexpr std::string_view kLogger = "devcloud";

HttpServerResponse unauthorized() {
  return jsonResponse(401, Json{{"className", "serverpod.NotAuthenticated"}, {"message", "not authenticated"}});
}

HttpServerResponse htmlResponse(int status, const std::string& html) {
  HttpServerResponse response;
  response.status = status;
  response.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  response.headers.push_back({"Cache-Control", "no-store"});
  response.headers.push_back({"Referrer-Policy", "no-referrer"});
  response.headers.push_back({"X-Content-Type-Options", "nosniff"});
  response.headers.push_back({"X-Frame-Options", "DENY"});
  response.body = html;
  return response;
}

HttpServerResponse redirect(const std::string& location) {
  HttpServerResponse response;
  response.status = 303;
  response.headers.push_back({"Location", location});
  response.headers.push_back({"Cache-Control", "no-store"});
  response.headers.push_back({"Referrer-Policy", "no-referrer"});
  return response;
}

std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
         htmlEscaped(title) +
         " · devcloud</title><style>body{font:15px/1.5 system-ui,sans-serif;max-width:420px;margin:64px auto;"
         "padding:0 16px}input,button{font:inherit;padding:8px;width:100%;margin:6px 0}a{display:block;"
         "margin:8px 0}</style></head><body><h1>" +
         htmlEscaped(title) + "</h1>" + body + "</body></html>";
}

/// Published documents ({"projectName", "documents": [{"title", "content"}]}) as a page;
/// 404 when nothing is public.
HttpServerResponse publishedDocumentsPage(const std::optional<Json>& published) {
  if (!published) return htmlResponse(404, page("공개된 문서가 없어요", "<p>게시가 취소되었거나 주소가 틀렸어요.</p>"));
  std::string body;
  for (const auto& document : (*published)["documents"]) {
    body += "<section><h2>" + htmlEscaped(document["title"].get<std::string>()) + "</h2><pre>" +
            htmlEscaped(document["content"].get<std::string>()) + "</pre></section>";
  }
  return htmlResponse(200, page((*published)["projectName"].get<std::string>(), body));
}

bool isEmailAddress(const std::string& text) {
  static const std::regex pattern(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
  return text.size() <= 320 && std::regex_match(text, pattern);
}

bool isSecretShape(const std::string& text) {
  if (text.size() != 43) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

// The client's loopback return address: plain HTTP on 127.0.0.1 with a port, the callback
// path and nothing else, so that codes are never sent anywhere but back to this machine.
bool isLoopbackReturn(const std::string& text) {
  auto parsed = boost::urls::parse_absolute_uri(text);
  return parsed && parsed->scheme() == "http" && parsed->host() == "127.0.0.1" && parsed->has_port() &&
         !parsed->has_userinfo() && !parsed->has_query() && !parsed->has_fragment() &&
         parsed->path() == "/customer-auth/callback";
}

std::string challengeOf(const std::string& verifier) {
  const auto digest = platform::sha256(verifier);
  char encoded[64];
  sodium_bin2base64(encoded, sizeof encoded, digest.data(), digest.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return encoded;
}

bool verifierMatches(const std::string& verifier, const std::string& challenge) {
  const auto computed = challengeOf(verifier);
  return computed.size() == challenge.size() &&
         sodium_memcmp(computed.data(), challenge.data(), computed.size()) == 0;
}

Json tokenReply(const IssuedTokens& tokens) {
  return Json{{"token", tokens.accessToken},
              {"refreshToken", tokens.refreshToken},
              {"authUserId", tokens.accountId},
              {"tokenExpiresAt", isoTime(tokens.accessExpiresAt)},
              {"refreshTokenExpiresAt", isoTime(tokens.refreshExpiresAt)}};
}

std::optional<std::string> formField(const HttpServerRequest& request, std::string_view name) {
  auto query = boost::urls::parse_query(request.body.view());
  if (!query) return std::nullopt;
  for (auto it = query->begin(); it != query->end(); ++it) {
    const auto param = *it;
    boost::urls::encoding_opts options;
    options.space_as_plus = true;
    if (param.key.decode(options) == name) return param.has_value ? param.value.decode(options) : std::string();
  }
  return std::nullopt;
}

std::optional<std::string> bearerOf(const HttpServerRequest& request) {
  auto header = request.header("authorization");
  if (!header || header->rfind("Bearer ", 0) != 0) return std::nullopt;
  return std::string(header->substr(7));
}

}  // namespace

platform::HttpServerResponse jsonResponse(int status, const Json& body) {
  HttpServerResponse response;
  response.status = status;
  response.headers.push_back({"Content-Type", "application/json; charset=utf-8"});
  response.headers.push_back({"Cache-Control", "no-store"});
  response.body = body.dump();
  return response;
}

platform::HttpServerResponse workspaceError(int status, const std::string& code) {
  return jsonResponse(status, Json{{"className", "customer.CustomerWorkspaceException"},
                                   {"data", {{"code", code}}},
                                   {"message", code}});
}

std::string htmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string isoTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buffer;
}

std::optional<std::string> text(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Json profileOf(const Account& account) {
  return Json{{"email", account.email},
              {"displayName", account.displayName},
              {"businessName", account.businessName},
              {"plan", account.plan},
              {"aiEditsUsed", account.aiEditsUsed},
              {"onboarded", account.onboarded},
              {"notificationsEnabled", account.notificationsEnabled},
              {"createdAt", isoTime(account.createdAt)}};
}

DevCloudServer::DevCloudServer(boost::asio::any_io_executor executor, DevCloudOptions options)
    : options_(std::move(options)),
      store_(options_.databasePath, options_.now, options_.accessTokenLifetime, options_.refreshTokenLifetime),
      api_(std::make_unique<platform::LoopbackHttpServer>(
          executor,
          platform::LoopbackHttpServerOptions{
              .maxRequestBytes = 8 * 1024 * 1024,
              .idleTimeout = std::chrono::seconds(30),
              // An AI turn carries the user's prompt and files, no credential (its bearer
              // token comes in a header): its megabytes need no wiping.
              .plainBody = [](std::string_view method,
                              std::string_view path) { return method == "POST" && path == "/customerIdeAi/turn"; }})),
      web_(std::make_unique<platform::LoopbackHttpServer>(
          executor, platform::LoopbackHttpServerOptions{.maxRequestBytes = 16 * 1024,
                                                        .idleTimeout = std::chrono::seconds(30)})) {
  aiRelay_ = std::make_unique<DevCloudAiRelay>(executor, store_, options_.now);
  aiRelay_->configure(options_.aiEndpoint);
  // Without an endpoint the builder is unavailable, and builds are refused as the service
  // refuses them when its AI is down; an endpoint configured later makes it available.
  if (!options_.builder) options_.builder = std::make_shared<DevCloudAiBuilder>(executor, *aiRelay_);
  ideWorkspaces_ = std::make_unique<DevCloudIdeWorkspaces>(store_.database(), options_.now);
  workspace_ = std::make_unique<DevCloudWorkspace>(store_.database(), options_.now, options_.builder, *ideWorkspaces_,
                                                   [this] { return webOrigin(); });
  conversations_ = std::make_unique<DevCloudConversations>(store_.database(), options_.now);
  customerKnowledge_ = std::make_unique<DevCloudCustomerKnowledge>(store_.database(), [this] { return webOrigin(); });
  DevCloudIdeMembers::Mailer mailer;
  if (!options_.outboxDirectory.empty()) {
    mailer = [directory = options_.outboxDirectory](const std::string& to, const std::string& subject,
                                                    const std::string& body) {
      writeOutboxMessage(directory, to, subject, body);
    };
  }
  ideMembers_ = std::make_unique<DevCloudIdeMembers>(store_.database(), options_.now, std::move(mailer));
  knowledge_ = std::make_unique<DevCloudKnowledge>(store_.database(), options_.now, [this] { return webOrigin(); });
  usage_ = std::make_unique<DevCloudUsage>(store_.database(), options_.now);
  account_ = std::make_unique<DevCloudAccount>(store_.database());
  feedback_ = std::make_unique<DevCloudFeedback>(store_.database(), options_.now);
  remote_ = std::make_unique<DevCloudRemote>(store_.database(), options_.now, options_.builder,
                                             [this] { return webOrigin(); });
  releases_ = std::make_unique<DevCloudReleases>(options_.releasesDirectory);
  if (!options_.updateFeedDirectory.empty()) {
    updateFeed_ = std::make_unique<DevCloudUpdateFeed>(options_.updateFeedDirectory, options_.releaseKeyPath,
                                                       options_.now, [this] { return feedBase(); });
  }
  if (options_.feedTls) {
    feed_ = std::make_unique<platform::LoopbackHttpServer>(
        executor, platform::LoopbackHttpServerOptions{.maxRequestBytes = 16 * 1024,
                                                      .idleTimeout = std::chrono::seconds(30),
                                                      .tls = std::move(options_.feedTls)});
    options_.feedTls.reset();
  }
}

DevCloudServer::~DevCloudServer() { close(); }

void DevCloudServer::start() {
  api_->bind(options_.apiPort);
  web_->bind(options_.webPort);
  if (feed_) feed_->bind(options_.feedPort);
  api_->start([this](HttpServerRequest request) { return serveApi(std::move(request)); });
  web_->start([this](HttpServerRequest request) { return serveWeb(std::move(request)); });
  if (feed_) {
    feed_->start([this](HttpServerRequest request) -> awaitable<HttpServerResponse> {
      try {
        if (auto response = handleFeed(request)) co_return std::move(*response);
        co_return workspaceError(404, "not_found");
      } catch (const std::exception& error) {
        platform::logError(kLogger, std::string("feed request failed: ") + error.what());
      }
      co_return workspaceError(500, "internal_error");
    });
  }
}

void DevCloudServer::close() {
  api_->close();
  web_->close();
  if (feed_) feed_->close();
}

awaitable<void> DevCloudServer::drained() {
  co_await api_->drained();
  co_await web_->drained();
  if (feed_) co_await feed_->drained();
}

std::uint16_t DevCloudServer::apiPort() const { return api_->port(); }
std::uint16_t DevCloudServer::webPort() const { return web_->port(); }
std::string DevCloudServer::apiBase() const { return "http://127.0.0.1:" + std::to_string(apiPort()) + "/"; }
std::string DevCloudServer::webOrigin() const { return "http://127.0.0.1:" + std::to_string(webPort()) + "/"; }
std::uint16_t DevCloudServer::feedPort() const { return feed_ ? feed_->port() : 0; }
std::string DevCloudServer::feedBase() const {
  return feed_ ? "https://127.0.0.1:" + std::to_string(feedPort()) + "/" : apiBase();
}

DevCloudUpdateFeed& DevCloudServer::updateFeed() {
  if (!updateFeed_) throw platform::StateError("NO_UPDATE_FEED", "devcloud runs without an update feed folder");
  return *updateFeed_;
}

int DevCloudServer::requests(std::string_view endpointAndMethod) const {
  auto it = requestCounts_.find(endpointAndMethod);
  return it == requestCounts_.end() ? 0 : it->second;
}

awaitable<HttpServerResponse> DevCloudServer::serveApi(HttpServerRequest request) {
  try {
    if (request.path() == "/customerIdeAi/turn") {
      requestCounts_["customerIdeAi/turn"] += 1;
      auto response = co_await aiRelay_->serveTurn(std::move(request));
      co_return response;
    }
    co_return handleApi(request);
  } catch (const std::exception& error) {
    platform::logError(kLogger, std::string("API request failed: ") + error.what());
  }
  co_return workspaceError(500, "internal_error");
}

awaitable<HttpServerResponse> DevCloudServer::serveWeb(HttpServerRequest request) {
  try {
    co_return handleWeb(request);
  } catch (const std::exception& error) {
    platform::logError(kLogger, std::string("web request failed: ") + error.what());
  }
  co_return htmlResponse(500, page("오류", "<p>요청을 처리하지 못했어요.</p>"));
}

std::optional<HttpServerResponse> DevCloudServer::handleFeed(const HttpServerRequest& request) {
  const auto path = request.path();
  if (path.rfind("/releases/", 0) == 0) return releases_->serve(request, path.substr(10));
  if (path.rfind("/updates/", 0) == 0) {
    if (request.method != "GET") return workspaceError(405, "method_not_allowed");
    if (!updateFeed_) return workspaceError(404, "not_found");
    const auto file = std::string_view(path).substr(9);
    // Artifacts get byte ranges and the faults tests switch on; the JSON files are served whole.
    const auto published = updateFeed_->publishedFile(file);
    if (published && published->extension() == ".zip") return releases_->serveFile(request, *published);
    return updateFeed_->serve(request, file);
  }
  return std::nullopt;
}

HttpServerResponse DevCloudServer::handleApi(const HttpServerRequest& request) {
  if (auto feed = handleFeed(request)) return std::move(*feed);
  const auto path = request.path();
  if (path.rfind("/icons/", 0) == 0) {
    requestCounts_[path.substr(1)] += 1;
    if (request.method != "GET") return workspaceError(405, "method_not_allowed");
    return handleIconSet(request, path.substr(7));
  }
  const auto slash = path.find('/', 1);
  if (path.size() < 2 || slash == std::string::npos) return workspaceError(404, "not_found");
  const auto endpoint = path.substr(1, slash - 1);
  const auto method = path.substr(slash + 1);
  requestCounts_[endpoint + "/" + method] += 1;
  if (request.method != "POST") return workspaceError(405, "method_not_allowed");
  // Where the web pages are served: a program on loopback cannot tell from the API's
  // address alone when the ports are not the default ones.
  if (endpoint == "customerWeb" && method == "origin") return jsonResponse(200, Json{{"webOrigin", webOrigin()}});

  Json body = Json::object();
  if (!request.body.empty()) {
    body = Json::parse(request.body.view().begin(), request.body.view().end(), nullptr, false);
    if (body.is_discarded() || !body.is_object()) return workspaceError(400, "invalid_request");
  }

  // Bearer token: required by the workspace and account endpoints, optional for analytics.
  std::optional<std::string> accountId;
  const auto bearer = bearerOf(request);
  if (bearer) {
    auto [check, id] = store_.checkAccess(*bearer);
    if (check != AccessCheck::valid) return unauthorized();
    accountId = id;
  }

  if (auto reply = handleSignIn(endpoint, method, body)) return std::move(*reply);
  if (endpoint == "productAnalytics") return handleAnalytics(method, body, accountId);

  // Everything below needs a signed-in account.
  std::optional<Account> account;
  if (accountId) account = store_.account(*accountId);
  if (!account) return unauthorized();
  return handleAccountApi(endpoint, method, body, *account, *bearer);
}

std::optional<HttpServerResponse> DevCloudServer::handleSignIn(const std::string& endpoint, const std::string& method,
                                                               const Json& body) {
  const auto now = store_.now();
  if (endpoint == "refreshJwtTokens" && method == "refreshAccessToken") {
    auto token = text(body, "refreshToken");
    if (!token) return jsonResponse(400, Json{{"className", "serverpod_auth_core.RefreshTokenMalformedException"}});
    auto outcome = store_.refresh(*token);
    if (auto* refused = std::get_if<RefreshRefused>(&outcome)) {
      return jsonResponse(400, Json{{"className", refused->className}});
    }
    return jsonResponse(200, tokenReply(std::get<IssuedTokens>(outcome)));
  }

  if (endpoint == "customerDesktopAuth" && (method == "start" || method == "startEmail")) {
    const auto returnTo = text(body, "returnTo").value_or("");
    const auto state = text(body, "clientState").value_or("");
    const auto challenge = text(body, "codeChallenge").value_or("");
    if (!isLoopbackReturn(returnTo) || !isSecretShape(state) || !isSecretShape(challenge)) {
      return workspaceError(400, "invalid_request");
    }
    LoginFlow flow;
    flow.id = randomToken();
    flow.state = state;
    flow.returnTo = returnTo;
    flow.codeChallenge = challenge;
    flow.expiresAt = now + options_.loginLifetime.count();
    if (method == "start") {
      const auto provider = text(body, "provider").value_or("");
      if (provider != "github" && provider != "google") return workspaceError(400, "invalid_provider");
      flow.kind = "browser";
      flow.provider = provider;
      flow.redirectUri = webOrigin() + "auth/" + provider + "/callback";
      store_.createFlow(flow);
      return jsonResponse(200, Json{{"url", webOrigin() + "login?flow=" + flow.id}, {"redirectUri", *flow.redirectUri}});
    }
    const auto email = text(body, "email").value_or("");
    if (!isEmailAddress(email)) return workspaceError(400, "invalid_email");
    flow.kind = "email";
    flow.provider = "email";
    flow.email = email;
    store_.createFlow(flow);
    const auto code = randomToken();
    store_.setFlowCode(flow.id, code, std::nullopt);
    writeOutbox(email, code, state);
    return jsonResponse(200, Json{{"resendAt", isoTime(now + 60)}});
  }

  if (endpoint == "customerDesktopAuth" && method == "exchangeEmail") {
    auto flow = store_.flowByCode(text(body, "code").value_or(""), "email");
    if (!flow) return workspaceError(400, "invalid_grant");
    return finishLogin(*flow, text(body, "codeVerifier").value_or(""), now);
  }
  if (endpoint == "customerDesktopAuth" && (method == "emailApprovalStatus" || method == "exchangeApprovedEmail")) {
    auto flow = store_.flowByState(text(body, "clientState").value_or(""), "email");
    const auto verifier = text(body, "codeVerifier").value_or("");
    if (!flow || !verifierMatches(verifier, flow->codeChallenge)) return workspaceError(400, "invalid_grant");
    if (method == "emailApprovalStatus") {
      return jsonResponse(200, Json{{"approved", flow->approved && !flow->used && flow->expiresAt > now}});
    }
    if (!flow->approved) return workspaceError(400, "not_approved");
    return finishLogin(*flow, verifier, now);
  }
  if ((endpoint == "gitHubIdp" && method == "login") || (endpoint == "googleIdp" && method == "loginWithCode")) {
    auto flow = store_.flowByCode(text(body, "code").value_or(""), "browser");
    const auto provider = endpoint == "gitHubIdp" ? "github" : "google";
    if (!flow || flow->provider != provider || flow->redirectUri != text(body, "redirectUri")) {
      return workspaceError(400, "invalid_grant");
    }
    return finishLogin(*flow, text(body, "codeVerifier").value_or(""), now);
  }

  return std::nullopt;
}

HttpServerResponse DevCloudServer::finishLogin(const LoginFlow& flow, const std::string& verifier, std::int64_t now) {
  if (flow.used || flow.expiresAt <= now) return workspaceError(400, "login_expired");
  if (!verifierMatches(verifier, flow.codeChallenge)) return workspaceError(400, "invalid_grant");
  std::string account;
  if (flow.accountId) {
    account = *flow.accountId;
  } else if (flow.email) {
    account = store_.findOrCreateAccount(*flow.email).id;
  } else {
    return workspaceError(400, "invalid_grant");
  }
  if (!store_.consumeFlow(flow.id)) return workspaceError(400, "login_expired");
  return jsonResponse(200, tokenReply(store_.issueSession(account)));
}

HttpServerResponse DevCloudServer::handleAnalytics(const std::string& method, const Json& body,
                                                   const std::optional<std::string>& accountId) {
  if (method == "open") {
    auto visitor = text(body, "visitorId");
    if (!visitor) return workspaceError(400, "invalid_request");
    auto token = store_.openAnalytics(*visitor, text(body, "platform").value_or(""),
                                      text(body, "appVersion").value_or(""), accountId);
    return jsonResponse(200, Json{{"token", token}});
  }
  const auto token = text(body, "token").value_or("");
  if (method == "heartbeat") {
    return store_.touchAnalytics(token) ? jsonResponse(200, Json::object())
                                        : workspaceError(404, "analytics_session_unknown");
  }
  if (method == "track") {
    const auto eventId = text(body, "eventId").value_or("");
    const auto name = text(body, "eventName").value_or("");
    if (eventId.empty() || name.empty()) return workspaceError(400, "invalid_request");
    return store_.trackAnalytics(token, eventId, name, accountId) ? jsonResponse(200, Json::object())
                                                                  : workspaceError(404, "analytics_session_unknown");
  }
  if (method == "close") {
    store_.closeAnalytics(token);
    return jsonResponse(200, Json::object());
  }
  return workspaceError(404, "not_found");
}

HttpServerResponse DevCloudServer::handleAccountApi(const std::string& endpoint, const std::string& method,
                                                    const Json& body, const Account& account, const std::string& bearer) {
  if (endpoint == "customerWorkspace") {
    if (auto reply = workspace_->handle(method, account, body)) return std::move(*reply);
  }
  if (endpoint == "customerConversation") {
    if (auto reply = conversations_->handle(method, account, body)) return std::move(*reply);
  }
  if (endpoint == "customerKnowledge") {
    if (auto reply = customerKnowledge_->handle(method, account, body)) return std::move(*reply);
  }
  if (endpoint == "customerIdeWorkspace") {
    if (auto reply = ideWorkspaces_->handle(method, account, body)) return std::move(*reply);
  }
  if (endpoint == "customerRemote") {
    if (auto reply = remote_->handle(method, account, body)) return std::move(*reply);
  }
  if (endpoint == "customerIdeMembers") {
    if (auto reply = ideMembers_->handle(method, account, body)) return std::move(*reply);
  }
  if (endpoint == "customerIdeKnowledge") {
    if (auto reply = knowledge_->handle(method, account, body)) return std::move(*reply);
  }
  if (endpoint == "serverpod_auth_core.status" && method == "signOutDevice") {
    store_.revokeSession(bearer);
    return jsonResponse(200, Json::object());
  }
  if (endpoint == "customerAccount") {
    if (auto reply = usage_->handle(method, account, body)) return std::move(*reply);
    if (auto reply = account_->handle(method, account, body)) return std::move(*reply);
  }
  if (endpoint == "customerFeedback") {
    if (auto reply = feedback_->handle(method, account, body)) return std::move(*reply);
  }
  if (endpoint == "customerAccount" && method == "deleteAccount") {
    if (text(body, "confirmationEmail") != account.email) return workspaceError(400, "confirmation_mismatch");
    store_.deleteAccount(account.id);
    return jsonResponse(200, Json::object());
  }
  return workspaceError(404, "not_found");
}

Account DevCloudServer::ensureAdmin(const std::string& email) {
  auto account = store_.ensureAdmin(email);
  ideWorkspaces_->ensureAdminWorkspace(account);
  return account;
}

std::string DevCloudOptions::defaultIconSetsDirectory() {
  const char* assets = std::getenv("TARVIK_ASSETS_DIR");
  const std::filesystem::path root = assets && *assets ? assets : TARVIK_DEVCLOUD_DEFAULT_ASSETS_DIR;
  return (root / "node_modules" / "@iconify-json").string();
}

// Only a plain prefix names a pinned set: it becomes a folder name.
HttpServerResponse DevCloudServer::handleIconSet(const HttpServerRequest& request, const std::string& file) {
  constexpr std::string_view kSuffix = ".json";
  const bool named = file.size() > kSuffix.size() && file.ends_with(kSuffix);
  const std::string prefix = named ? file.substr(0, file.size() - kSuffix.size()) : std::string();
  const bool plain = !prefix.empty() && std::all_of(prefix.begin(), prefix.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
  if (!plain) return jsonResponse(404, Json{{"error", "unknown icon set"}});

  auto cached = iconSets_.find(prefix);
  if (cached == iconSets_.end()) {
    const auto path = std::filesystem::path(options_.iconSetsDirectory) / prefix / "icons.json";
    std::ifstream in(path);
    if (!in) return jsonResponse(404, Json{{"error", "unknown icon set"}});
    auto set = std::make_shared<const Json>(Json::parse(in));
    cached = iconSets_.emplace(prefix, std::move(set)).first;
  }
  const Json& set = *cached->second;

  const auto asked = request.queryParameter("icons");
  if (!asked || asked->empty()) return jsonResponse(400, Json{{"error", "icons missing"}});
  Json reply = Json::object();
  for (const auto& [key, value] : set.items()) {
    if (key != "icons" && key != "aliases") reply[key] = value;
  }
  reply["icons"] = Json::object();
  const auto icons = set.value("icons", Json::object());
  const auto aliases = set.value("aliases", Json::object());
  std::size_t start = 0;
  while (start <= asked->size()) {
    const auto comma = std::min(asked->find(',', start), asked->size());
    std::string name = asked->substr(start, comma - start);
    start = comma + 1;
    // An alias comes with the chain it points along, so that the reply resolves it.
    for (int hops = 0; hops <= 10 && !name.empty(); ++hops) {
      if (auto icon = icons.find(name); icon != icons.end()) {
        reply["icons"][name] = *icon;
        break;
      }
      auto alias = aliases.find(name);
      if (alias == aliases.end()) break;
      reply["aliases"][name] = *alias;
      name = alias->value("parent", "");
    }
  }
  return jsonResponse(200, reply);
}

// The base store and booking app with its sample data, as a page: what the customer
// workspace shows on a phone before an app is made and while a new copy is untouched.
static const std::string& baseAppPage() {
  static const std::string html =
      "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>단골 예약</title><style>"
      "body{margin:0;font:15px/1.5 system-ui,sans-serif;color:#1d2025;background:#fff}"
      "header{display:flex;justify-content:space-between;align-items:center;padding:14px 16px;font-weight:700}"
      "main{padding:0 16px 24px}.hero{height:150px;border-radius:16px;background:linear-gradient(#fdf3e7,#f3dfc8)}"
      ".open{font-size:12px;color:#1f8a4c}.book{display:block;width:100%;margin:14px 0;padding:12px;border:0;"
      "border-radius:12px;background:#3182f6;color:#fff;font:inherit;font-weight:600}"
      "nav{display:flex;justify-content:space-around;margin:4px 0 16px;font-size:12px;color:#4e5968}"
      ".notice{padding:12px 14px;border-radius:12px;background:#eef5ff;margin-bottom:16px}"
      ".notice b{display:block}h2{font-size:16px;margin:8px 0}ul{list-style:none;margin:0;padding:0}"
      "li{display:flex;justify-content:space-between;padding:12px 0;border-bottom:1px solid #eef0f2}"
      "small{color:#8b95a1}</style></head><body><header>단골 예약<span>🔔</span></header><main>"
      "<div class=\"hero\"></div><p>편하게 들르는 동네 가게예요<br><span class=\"open\">영업 중 · 오늘 20:00까지</span></p>"
      "<button class=\"book\" type=\"button\">예약하기</button>"
      "<nav><span>전화</span><span>길찾기</span><span>문의</span><span>공지</span></nav>"
      "<div class=\"notice\"><b>11월 휴무 안내</b><small>매주 월요일은 쉬어요</small></div>"
      "<h2>인기 서비스</h2><ul><li><span>기본 이용<br><small>30분</small></span><span>20,000원</span></li>"
      "<li><span>프리미엄 이용<br><small>60분</small></span><span>40,000원</span></li></ul>"
      "<h2>소개</h2><p>서울시 성동구 · 매일 10:00–20:00</p><h2>문의</h2><p>전화 · 카카오톡</p>"
      "</main></body></html>";
  return html;
}

HttpServerResponse DevCloudServer::handleWeb(const HttpServerRequest& request) {
  const auto path = request.path();
  if (auto shown = handlePublishedPage(request, path)) return std::move(*shown);
  if (auto reply = handleWebSignIn(request, path)) return std::move(*reply);
  return htmlResponse(404, page("찾을 수 없어요", ""));
}

std::optional<HttpServerResponse> DevCloudServer::handlePublishedPage(const HttpServerRequest& request,
                                                                      const std::string& path) {
  if (path == "/customer/base/index.html" && request.method == "GET") return htmlResponse(200, baseAppPage());
  if (const std::string prefix = std::string("/") + DevCloudWorkspace::kPreviewPath;
      path.rfind(prefix, 0) == 0 && path.size() > prefix.size() + 1 && path.back() == '/' && request.method == "GET") {
    // A built revision's page: the code comes from the builder, so the page may run no
    // script and load nothing.
    auto shown = workspace_->previewPage(path.substr(prefix.size(), path.size() - prefix.size() - 1));
    if (!shown) return htmlResponse(404, page("미리보기를 열 수 없어요", "<p>주소가 틀렸거나 없는 버전이에요.</p>"));
    auto response = htmlResponse(200, *shown);
    response.headers.push_back({"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"});
    return response;
  }
  if (const std::string prefix = std::string("/") + DevCloudWorkspace::kSharePath;
      path.rfind(prefix, 0) == 0 && request.method == "GET") {
    // An app's preview link, opened by anyone who holds it, without signing in.
    auto shown = std::visit(
        platform::Overloaded{
            [](const DevCloudWorkspace::SharedRevision& shared) { return htmlResponse(200, shared.page); },
            [](const DevCloudWorkspace::SharedBaseApp&) { return htmlResponse(200, baseAppPage()); },
            [](const DevCloudWorkspace::ShareExpired&) {
              return htmlResponse(410, page("링크가 만료됐어요", "<p>앱을 공유한 분에게 새 링크를 받아 주세요.</p>"));
            },
            [](const DevCloudWorkspace::ShareNotFound&) {
              return htmlResponse(404, page("링크를 열 수 없어요", "<p>링크가 닫혔거나 주소가 틀렸어요.</p>"));
            },
        },
        workspace_->sharedPage(path.substr(prefix.size())));
    shown.headers.push_back({"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"});
    return shown;
  }
  if (path.rfind("/remote/", 0) == 0 && path.size() > 9 && path.back() == '/' && request.method == "GET") {
    // The preview of a ready full-stack session; gone once the session is not ready.
    auto name = remote_->previewAppName(path.substr(8, path.size() - 9));
    if (!name) return htmlResponse(404, page("미리보기를 열 수 없어요", "<p>작업 공간을 다시 켜 주세요.</p>"));
    return htmlResponse(200, page(*name, "<p>작업 공간에서 실행 중인 앱이에요.</p>"));
  }
  if (path.rfind("/desktop/knowledge/", 0) == 0 && request.method == "GET") {
    // A published knowledge bundle; gone once it is made private again.
    return publishedDocumentsPage(knowledge_->publishedSnapshot(path.substr(19)));
  }
  if (const std::string prefix = std::string("/") + DevCloudCustomerKnowledge::kPublicPath;
      path.rfind(prefix, 0) == 0 && request.method == "GET") {
    // An app's published knowledge documents; gone once they are withdrawn.
    return publishedDocumentsPage(customerKnowledge_->publishedPage(path.substr(prefix.size())));
  }
  return std::nullopt;
}

std::optional<HttpServerResponse> DevCloudServer::handleWebSignIn(const HttpServerRequest& request,
                                                                  const std::string& path) {
  const auto now = store_.now();
  auto expiredPage = [] {
    return htmlResponse(400, page("이 링크는 쓸 수 없어요", "<p>Tarvik에서 로그인을 다시 시작해 주세요.</p>"));
  };
  if (path == "/login" && request.method == "GET") {
    const auto flowId = request.queryParameter("flow").value_or("");
    auto flow = store_.flowById(flowId);
    if (!flow || flow->kind != "browser" || flow->used || flow->expiresAt <= now) return expiredPage();
    return htmlResponse(200, page("devcloud 로그인",
                                  "<p>로그인할 계정의 이메일 주소를 입력하세요. (로컬 개발용 서버: 비밀번호가 없어요)</p>"
                                  "<form method=\"post\" action=\"/login\"><input type=\"hidden\" name=\"flow\" value=\"" +
                                      htmlEscaped(flow->id) +
                                      "\"><input type=\"email\" name=\"email\" required autofocus "
                                      "placeholder=\"you@example.com\"><button type=\"submit\">로그인</button></form>"));
  }
  if (path == "/login" && request.method == "POST") {
    auto flow = store_.flowById(formField(request, "flow").value_or(""));
    const auto email = formField(request, "email").value_or("");
    if (!flow || flow->kind != "browser" || flow->used || flow->expiresAt <= now) return expiredPage();
    if (!isEmailAddress(email)) {
      return htmlResponse(400, page("이메일 주소를 확인해 주세요", "<p>뒤로 돌아가 다시 입력해 주세요.</p>"));
    }
    const auto account = store_.findOrCreateAccount(email);
    const auto code = randomToken();
    store_.setFlowCode(flow->id, code, account.id);
    boost::urls::url target(flow->returnTo);
    target.params().append({"code", code});
    target.params().append({"state", flow->state});
    return redirect(std::string(target.buffer()));
  }
  if (path == "/desktop/auth/email" && request.method == "GET") {
    // The token and state travel in the fragment, which only the page's script sees.
    static const std::string script =
        "const p=new URLSearchParams(location.hash.slice(1));const t=p.get('token')||'',s=p.get('state')||'';"
        "history.replaceState(null,'',location.pathname);"
        "const q='token='+encodeURIComponent(t)+'&state='+encodeURIComponent(s);"
        "document.getElementById('app').href='tarvik://desktop/auth/email#'+q;"
        "document.getElementById('browser').href='/desktop/auth/email/continue?'+q;"
        "document.getElementById('token').value=t;document.getElementById('state').value=s;";
    return htmlResponse(
        200, page("Tarvik 로그인",
                  "<a id=\"app\" href=\"#\">Tarvik 앱에서 열기</a>"
                  "<a id=\"browser\" href=\"#\">이 브라우저에서 계속하기</a>"
                  "<form method=\"post\" action=\"/desktop/auth/email/approve\"><input type=\"hidden\" id=\"token\" "
                  "name=\"token\"><input type=\"hidden\" id=\"state\" name=\"state\">"
                  "<button type=\"submit\">다른 기기의 로그인 승인하기</button></form><script>" +
                      script + "</script>"));
  }
  if (path == "/desktop/auth/email/continue" || path == "/desktop/auth/email/approve") {
    const bool approve = path == "/desktop/auth/email/approve";
    if (request.method != (approve ? "POST" : "GET")) return htmlResponse(405, page("잘못된 요청", ""));
    const auto token = (approve ? formField(request, "token") : request.queryParameter("token")).value_or("");
    const auto state = (approve ? formField(request, "state") : request.queryParameter("state")).value_or("");
    auto flow = store_.flowByCode(token, "email");
    if (!flow || flow->state != state || flow->used || flow->expiresAt <= now) return expiredPage();
    if (approve) {
      store_.approveFlow(flow->id);
      return htmlResponse(200, page("로그인을 승인했어요", "<p>Tarvik로 돌아가면 곧 로그인돼요.</p>"));
    }
    boost::urls::url target(flow->returnTo);
    target.params().append({"code", token});
    target.params().append({"state", state});
    return redirect(std::string(target.buffer()));
  }
  return std::nullopt;
}

void DevCloudServer::writeOutbox(const std::string& email, const std::string& token, const std::string& state) {
  if (options_.outboxDirectory.empty()) return;
  const auto fragment = "token=" + token + "&state=" + state;
  writeOutboxMessage(options_.outboxDirectory, email, "Tarvik 로그인 링크",
                     "아래 링크를 열면 로그인돼요 (15분 동안 쓸 수 있어요).\n\n" + webOrigin() + "desktop/auth/email#" +
                         fragment + "\n\nTarvik 앱에서 바로 열기:\ntarvik://desktop/auth/email#" + fragment + "\n");
}

}  // namespace tarvik::devcloud
