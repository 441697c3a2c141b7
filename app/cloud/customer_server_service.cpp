#include "app/cloud/customer_server_service.hpp"

#include "app/cloud/customer_errors.hpp"
#include "app/cloud/customer_login_callback_page.hpp"
#include "app/cloud/customer_login_link.hpp"
#include "app/cloud/desktop_product_analytics.hpp"
#include "app/cloud/iso_time.hpp"
#include "app/cloud/secure_random.hpp"
#include "app/cloud/task_set.hpp"
#include "platform/async/cancelled.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>

namespace tarvik {

using namespace std::chrono_literals;
using boost::asio::experimental::awaitable_operators::operator||;
using platform::ArgumentError;
using platform::FormatError;
using platform::HttpClientError;
using platform::HttpHeader;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::HttpServerRequest;
using platform::HttpServerResponse;
using platform::SecretString;
using platform::SharedResult;
using platform::StateError;

namespace {

constexpr std::string_view kLogger = "tarvik.cloud";
constexpr auto kRefreshTimeout = 8s;
constexpr auto kBrowserLoginLimit = 600s;
constexpr auto kEmailLoginLimit = 900s;
constexpr auto kPendingPageAfter = 15s;
constexpr auto kApprovalPoll = 3s;
constexpr auto kResendDelay = 60s;
constexpr auto kRepliesWait = 2s;
constexpr auto kDisposeRefreshWait = 10s;
constexpr auto kAdoptFreshness = 30s;

std::string asciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool isLoopbackHost(std::string_view host) {
  const auto h = asciiLower(host);
  return h == "127.0.0.1" || h == "localhost";
}

std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The reply body as UTF-8 text: UTF-8 for JSON without a charset or with charset
// UTF-8 (or ASCII), ISO-8859-1 otherwise.
SecretString replyText(const HttpResponse& reply) {
  const auto type = asciiLower(reply.header("content-type").value_or(""));
  std::optional<std::string> charset;
  if (auto at = type.find("charset="); at != std::string::npos) {
    auto value = type.substr(at + 8);
    if (auto end = value.find(';'); end != std::string::npos) value.resize(end);
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
    charset = value;
  }
  const bool json = type.rfind("application/json", 0) == 0;
  const bool utf8 = charset ? (*charset == "utf-8" || *charset == "utf8" || *charset == "us-ascii")
                            : json;
  if (utf8) return reply.body;
  auto converted = latin1ToUtf8(reply.body.view());
  SecretString text(converted);
  platform::wipeString(converted);
  return text;
}

std::optional<Json> parseJson(std::string_view text) {
  auto value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<Json> decodeSession(std::string_view text) {
  auto value = parseJson(text);
  if (!value || !value->is_object() || !jsonText(*value, "token") || !jsonText(*value, "refreshToken")) {
    if (value) wipeJson(*value);
    return std::nullopt;
  }
  return value;
}

bool isTransient(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::HttpTimeoutError&) {
    return true;
  } catch (const HttpClientError&) {
    return true;
  } catch (const boost::system::system_error&) {
    return true;
  } catch (const CustomerApiException& e) {
    return e.status() == 408 || e.status() == 429 || e.status() >= 500;
  } catch (...) {
  }
  return false;
}

std::optional<int> apiStatusOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CustomerApiException& e) {
    return e.status();
  } catch (...) {
  }
  return std::nullopt;
}

HttpServerResponse pageResponse(CustomerLoginCallbackOutcome outcome, int status = 200) {
  const CustomerLoginCallbackPage page(outcome);
  HttpServerResponse response;
  response.status = status;
  response.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  response.headers.push_back({"Cache-Control", "no-store"});
  response.headers.push_back({"Referrer-Policy", "no-referrer"});
  response.headers.push_back({"X-Content-Type-Options", "nosniff"});
  response.headers.push_back({"Content-Security-Policy", page.contentSecurityPolicy()});
  response.body = page.html();
  return response;
}

// Waits for `result` without letting its failure or its cancellation escape.
awaitable<void> settle(SharedResult<void> result) {
  try {
    co_await result.get();
  } catch (...) {
  }
}

}  // namespace

platform::Duration customerRequestTimeout(std::string_view endpoint, std::string_view method) {
  if (endpoint == "productAnalytics") return 5s;
  if (endpoint == "customerWorkspace" && method == "snapshot") return 8s;
  if (endpoint == "customerWorkspace" && method == "plan") return 300s;
  if (endpoint == "customerIdeAi") return 300s;
  return 30s;
}

bool customerRefreshRefusesSession(const HttpResponse& reply) {
  if (reply.status == 401 || reply.status == 403) return true;
  if (reply.status != 400) return false;
  auto body = parseJson(replyText(reply).view());
  if (!body || !body->is_object()) return false;
  const auto className = jsonText(*body, "className").value_or("");
  static const char* const kRefused[] = {
      "serverpod_auth_core.RefreshTokenMalformedException",   "serverpod_auth_core.RefreshTokenNotFoundException",
      "serverpod_auth_core.RefreshTokenExpiredException",     "serverpod_auth_core.RefreshTokenInvalidSecretException",
      "serverpod_auth_core.AuthUserBlockedException",         "serverpod_auth_core.AuthUserNotFoundException",
  };
  return std::any_of(std::begin(kRefused), std::end(kRefused), [&](const char* name) { return className == name; });
}

std::optional<std::string> customerWebOriginOf(const std::string& apiBaseAddress) {
  auto parsed = boost::urls::parse_uri(apiBaseAddress);
  if (!parsed) return std::nullopt;
  const std::string scheme(parsed->scheme());
  const auto host = asciiLower(parsed->host());
  if (isLoopbackHost(host)) return scheme + "://" + host + ":8082/";
  if (host.size() > 3 && host.rfind("api", 0) == 0 && (host[3] == '.' || host[3] == '-')) {
    return scheme + "://web" + host.substr(3) + "/";
  }
  return std::nullopt;
}

struct CustomerServerService::LoginAttempt {
  std::string verifier;
  std::string state;
  LoginProvider provider = LoginProvider::email;
  std::optional<std::string> redirectUri;
  std::uint64_t generation = 0;
  platform::LoopbackHttpServer* server = nullptr;
  bool callbackHandled = false;
  std::optional<SharedResult<CustomerLoginCallbackOutcome>> decision;
  platform::Subscription pendingTimer;

  ~LoginAttempt() { platform::wipeString(verifier); }
};

CustomerServerService::CustomerServerService(CustomerServiceEnvironment environment,
                                             std::unique_ptr<AnalyticsInstallationStore> analyticsInstallationStore,
                                             std::string apiBaseAddress,
                                             std::unique_ptr<CustomerSessionStore> offlineAccountStore,
                                             std::function<void()> aiLimitCallback,
                                             std::unique_ptr<CustomerSessionStore> pendingLoginStore,
                                             std::unique_ptr<CustomerSessionStore> sessionStore,
                                             std::optional<std::string> webOrigin)
    : environment_(std::move(environment)),
      clock_(*environment_.clock),
      analyticsStore_(std::move(analyticsInstallationStore)),
      apiBase_(std::move(apiBaseAddress)),
      offlineStore_(std::move(offlineAccountStore)),
      aiLimitCallback_(std::move(aiLimitCallback)),
      pendingStore_(std::move(pendingLoginStore)),
      sessionStore_(std::move(sessionStore)),
      webOrigin_(std::move(webOrigin)) {
  auto parsed = boost::urls::parse_uri(apiBase_);
  const auto scheme = parsed ? asciiLower(parsed->scheme()) : std::string();
  loopbackApi_ = parsed && isLoopbackHost(parsed->host());
  if (!parsed || !(scheme == "https" || (scheme == "http" && loopbackApi_))) {
    throw ArgumentError("apiBaseAddress", "Customer API must use HTTPS");
  }
  if (apiBase_.back() != '/') apiBase_ += '/';
  if (!webOrigin_) webOrigin_ = customerWebOriginOf(apiBase_);
  http_ = std::make_unique<platform::HttpClient>(environment_.executor, clock_, environment_.http);
  tasks_ = std::make_unique<TaskSet>(environment_.executor, std::string(kLogger));
  auto callFunction = [this](std::string method, Json body) {
    CustomerCallOptions options;
    options.authenticated = session_.has_value();
    return call("productAnalytics", std::move(method), std::move(body), std::move(options));
  };
  analytics_ = std::make_unique<DesktopProductAnalytics>(
      *analyticsStore_, std::move(callFunction), [this] { return authenticatedUserId(); },
      std::string(kApplicationVersion), clock_, [this](awaitable<void> task) { spawn(std::move(task)); });
  spawn(analytics_->start());
}

CustomerServerService::~CustomerServerService() {
  if (!disposed_) {
    platform::logError(kLogger, "cloud client destroyed without dispose()");
    http_->close();
    tasks_->cancelAll();
  }
}

void CustomerServerService::spawn(awaitable<void> task) { tasks_->spawn(std::move(task)); }

// --- The request convention ---------------------------------------------------------

std::optional<std::string> CustomerServerService::sessionText(std::string_view key) const {
  if (!session_) return std::nullopt;
  return jsonText(session_->value(), key);
}

std::optional<std::string> CustomerServerService::authenticatedUserId() const { return sessionText("authUserId"); }

std::optional<std::string> CustomerServerService::basePreviewUrl() const {
  if (!webOrigin_) return std::nullopt;
  return *webOrigin_ + "customer/base/index.html";
}

void CustomerServerService::setSession(Json session) { session_ = SecretJson(std::move(session)); }

void CustomerServerService::forgetSession() { session_.reset(); }

void CustomerServerService::addBearer(platform::HttpHeaders& headers) const {
  auto token = sessionText("token");
  if (!token) return;
  std::string value = "Bearer " + *token;
  headers.push_back(HttpHeader{"Authorization", SecretString(value)});
  platform::wipeString(value);
  platform::wipeString(*token);
}

awaitable<Json> CustomerServerService::call(std::string endpoint, std::string method, Json body,
                                            CustomerCallOptions options) {
  while (restartGate_) {
    auto gate = *restartGate_;
    co_await settle(gate);
  }
  if (reverify_ && options.authenticated && !(endpoint == "customerWorkspace" && method == "snapshot")) {
    throw CustomerOfflineException();
  }
  ++inFlight_;
  struct Settled {
    CustomerServerService* self;
    ~Settled() {
      if (--self->inFlight_ == 0) self->inFlightSettled_.notifyAll();
    }
  } settled{this};
  co_return co_await request(std::move(endpoint), std::move(method), std::move(body), std::move(options), true);
}

awaitable<Json> CustomerServerService::request(std::string endpoint, std::string method, Json body,
                                               CustomerCallOptions options, bool refreshAllowed) {
  co_await saveUnsaved();
  if (options.expectedUserId && options.expectedUserId != authenticatedUserId()) {
    throw StateError("WORKSPACE_IDENTITY_CHANGED");
  }
  HttpRequest outgoing;
  outgoing.url = apiBase_ + endpoint + "/" + method;
  outgoing.headers.push_back({"Content-Type", "application/json; charset=utf-8"});
  if (options.authenticated) addBearer(outgoing.headers);
  {
    auto text = body.dump();
    outgoing.body = SecretString(text);
    platform::wipeString(text);
  }
  outgoing.timeout = customerRequestTimeout(endpoint, method);

  HttpResponse reply;
  if (options.abort) {
    bool aborted = false;
    try {
      reply = co_await http_->send(std::move(outgoing), options.abort);
    } catch (const platform::HttpAbortedError&) {
      aborted = true;
    }
    if (aborted) throw CustomerIdeAiException("IDE_AI_CANCELLED");
  } else {
    reply = co_await http_->send(std::move(outgoing));
  }

  if (reply.status == 401 && options.authenticated && refreshAllowed && sessionText("refreshToken")) {
    // The refresh may settle (and clear the pending one) before `spawn` returns.
    std::optional<SharedResult<void>> refreshing = pendingRefresh_;
    if (!refreshing) {
      SharedResult<void> result;
      pendingRefresh_ = result;
      refreshing = result;
      spawn(runRefresh(result));
    }
    co_await refreshing->get();
    co_return co_await request(std::move(endpoint), std::move(method), std::move(body), std::move(options), false);
  }

  if (reply.status >= 200 && reply.status < 300) {
    const auto text = replyText(reply);
    if (text.empty() || text.view() == "null") co_return Json::object();
    auto value = parseJson(text.view());
    if (!value || !value->is_object()) throw FormatError("Invalid API response");
    co_return std::move(*value);
  }
  throwMappedError(endpoint, reply.status, reply.body.view());
}

void CustomerServerService::reportAiLimit() {
  if (!aiLimitCallback_) return;
  try {
    aiLimitCallback_();
  } catch (...) {
    // The limit report must never turn into the call's failure.
  }
}

void CustomerServerService::throwMappedError(const std::string& endpoint, int status, std::string_view body) {
  std::optional<Json> code;
  if (auto value = parseJson(body); value && value->is_object()) {
    auto data = value->find("data");
    if (jsonText(*value, "className") == "customer.CustomerWorkspaceException" && data != value->end() &&
        data->is_object()) {
      auto member = data->find("code");
      if (member != data->end()) code = *member;
    }
  }
  const std::optional<std::string> text =
      code && code->is_string() ? std::optional<std::string>(code->get<std::string>()) : std::nullopt;
  const bool limitCode = text == "ai_credit_limit" || text == "ai_company_limit";
  if (endpoint == "customerRemote" && text) {
    if (limitCode) reportAiLimit();
    throw CustomerRemoteException(*text);
  }
  if (endpoint == "customerIdeAi" && text) {
    if (limitCode) reportAiLimit();
    throw CustomerIdeAiException(*text);
  }
  if (text == "builder_unavailable") throw CustomerServiceUnavailable();
  if (text && text->rfind("knowledge_", 0) == 0) throw CustomerKnowledgeException(*text);
  if (text == "ai_token_limit") {
    reportAiLimit();
    throw CustomerAiTokenLimit();
  }
  if (limitCode || text == "ai_allowance_unfunded") {
    reportAiLimit();
    throw CustomerBuildFailed(text);
  }
  if (endpoint == "customerRemote" && status == 404) throw CustomerRemoteException("REMOTE_UNAVAILABLE");
  if (endpoint == "customerIdeAi" && status == 404) throw CustomerIdeAiException("IDE_AI_UNAVAILABLE");
  throw CustomerApiException(status);
}

std::string CustomerServerService::requestKey(std::string_view kind, const Json& body) {
  Json pair = Json::array({std::string(kind), body});
  auto signature = pair.dump();
  if (signature != operationSignature_ || !operationKey_) {
    operationSignature_ = std::move(signature);
    operationKey_ = randomUrlSafeText(32);
  }
  return *operationKey_;
}

platform::Subscription CustomerServerService::registerIdeAiAbort(platform::CancelSignal abort) {
  const auto id = nextAbortId_++;
  ideAiAborts_.emplace(id, std::move(abort));
  return platform::Subscription([this, id] { ideAiAborts_.erase(id); });
}

// --- Token refresh --------------------------------------------------------------------

awaitable<void> CustomerServerService::runRefresh(SharedResult<void> result) {
  std::exception_ptr failure;
  try {
    co_await refresh();
  } catch (...) {
    failure = std::current_exception();
  }
  if (pendingRefresh_ && !pendingRefresh_->isReady()) pendingRefresh_.reset();
  if (failure) {
    result.fail(failure);
  } else {
    result.set();
  }
}

awaitable<void> CustomerServerService::refresh() {
  const auto generation = sessionGeneration_;
  const bool adopted = co_await adoptStoredSession(generation);
  if (adopted || generation != sessionGeneration_) co_return;
  auto refreshToken = sessionText("refreshToken");
  if (!refreshToken) throw CustomerApiException(401);

  HttpRequest outgoing;
  outgoing.url = apiBase_ + "refreshJwtTokens/refreshAccessToken";
  outgoing.headers.push_back({"Content-Type", "application/json; charset=utf-8"});
  {
    Json body = {{"refreshToken", *refreshToken}};
    auto text = body.dump();
    outgoing.body = SecretString(text);
    platform::wipeString(text);
    wipeJson(body);
    platform::wipeString(*refreshToken);
  }
  outgoing.timeout = kRefreshTimeout;
  auto reply = co_await http_->send(std::move(outgoing));
  if (reply.status >= 200 && reply.status < 300) {
    auto value = parseJson(replyText(reply).view());
    if (!value || !value->is_object()) throw FormatError("Invalid authentication response");
    auto isCurrent = [this, generation] { return sessionGeneration_ == generation; };
    co_await saveTokens(std::move(*value), std::move(isCurrent), true);
    co_return;
  }
  if (!customerRefreshRefusesSession(reply)) throw CustomerApiException(reply.status);
  if (generation == sessionGeneration_) co_await dropRefusedSession();
  throw CustomerApiException(401);
}

// --- Stored session -------------------------------------------------------------------

awaitable<void> CustomerServerService::saveTokens(Json reply, std::function<bool()> isCurrent, bool keepUnsaved) {
  auto operation = [this, reply = std::move(reply), isCurrent = std::move(isCurrent), keepUnsaved]() mutable {
    return saveTokensOnChain(std::move(reply), std::move(isCurrent), keepUnsaved);
  };
  co_await onSessionChain(std::move(operation));
}

awaitable<void> CustomerServerService::saveTokensOnChain(Json reply, std::function<bool()> isCurrent,
                                                         bool keepUnsaved) {
  SecretJson held(std::move(reply));
  if (!isCurrent()) co_return;
  if (!jsonText(held.value(), "token") || !jsonText(held.value(), "refreshToken")) {
    throw FormatError("Invalid authentication response");
  }
  auto text = held.value().dump();
  std::optional<SecretJson> previous = std::move(session_);
  session_ = held;
  std::exception_ptr failure;
  try {
    co_await sessionStore_->write(text);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (keepUnsaved) {
      unsaved_ = SecretString(text);
    } else {
      session_ = std::move(previous);
    }
    platform::wipeString(text);
    std::rethrow_exception(failure);
  }
  unsaved_.reset();
  if (isCurrent()) {
    lastSaved_ = SecretString(text);
  } else {
    // The identity changed during the write: these tokens must not stay behind.
    forgetSession();
    lastSaved_.reset();
    co_await sessionStore_->clear();
  }
  platform::wipeString(text);
}

awaitable<void> CustomerServerService::saveLoginTokens(Json reply, std::uint64_t loginGeneration) {
  const auto generation = ++sessionGeneration_;
  auto isCurrent = [this, loginGeneration, generation] {
    return loginGeneration_ == loginGeneration && sessionGeneration_ == generation;
  };
  co_await saveTokens(std::move(reply), isCurrent, false);
  if (isCurrent()) analytics_->signedIn();
}

awaitable<void> CustomerServerService::saveUnsaved() {
  if (!unsaved_) co_return;
  auto operation = [this, text = unsaved_->copyOut()]() mutable { return saveUnsavedOnChain(std::move(text)); };
  try {
    co_await onSessionChain(std::move(operation));
  } catch (...) {
    // Stays unsaved; the next request tries again.
  }
}

awaitable<void> CustomerServerService::saveUnsavedOnChain(std::string text) {
  if (!unsaved_ || unsaved_->view() != text) {
    platform::wipeString(text);
    co_return;
  }
  co_await sessionStore_->write(text);
  if (unsaved_ && unsaved_->view() == text) unsaved_.reset();
  lastSaved_ = SecretString(text);
  platform::wipeString(text);
}

awaitable<bool> CustomerServerService::adoptStoredSession(std::uint64_t generation) {
  std::optional<std::string> stored;
  try {
    stored = co_await sessionStore_->read();
  } catch (...) {
    co_return false;
  }
  if (generation != sessionGeneration_ || !stored) co_return false;
  bool fresh = false;
  if (!lastSaved_ || lastSaved_->view() != *stored) {
    if (auto decoded = decodeSession(*stored)) {
      const auto refreshToken = jsonText(*decoded, "refreshToken");
      if (refreshToken != sessionText("refreshToken") && jsonText(*decoded, "authUserId") == authenticatedUserId()) {
        const auto expiresAt = parseIsoTime(jsonText(*decoded, "tokenExpiresAt").value_or(""));
        setSession(std::move(*decoded));
        lastSaved_ = SecretString(*stored);
        fresh = expiresAt && *expiresAt > clock_.wallNow() + kAdoptFreshness;
      } else {
        wipeJson(*decoded);
      }
    }
  }
  platform::wipeString(*stored);
  co_return fresh;
}

awaitable<void> CustomerServerService::dropRefusedSession() {
  auto operation = [this] { return dropRefusedSessionOnChain(); };
  co_await onSessionChain(std::move(operation));
}

awaitable<void> CustomerServerService::dropRefusedSessionOnChain() {
  auto taken = std::move(lastSaved_);
  lastSaved_.reset();
  forgetSession();
  unsaved_.reset();
  std::optional<std::string> stored;
  try {
    stored = co_await sessionStore_->read();
  } catch (...) {
    co_return;
  }
  if (!stored) co_return;
  const bool unchanged = taken && taken->view() == *stored;
  platform::wipeString(*stored);
  if (!unchanged) co_return;  // another process stored a new session meanwhile
  reverify_ = false;
  co_await clearStoredSession();
}

awaitable<void> CustomerServerService::clearTokens() {
  auto operation = [this] { return clearTokensOnChain(); };
  co_await onSessionChain(std::move(operation));
}

awaitable<void> CustomerServerService::clearStoredSession() {
  // Both stores are cleared even when the first fails; its failure is reported after.
  std::exception_ptr failure;
  try {
    co_await offlineStore_->clear();
  } catch (...) {
    failure = std::current_exception();
  }
  co_await sessionStore_->clear();
  if (failure) std::rethrow_exception(failure);
}

awaitable<void> CustomerServerService::clearTokensOnChain() {
  forgetSession();
  lastSaved_.reset();
  unsaved_.reset();
  reverify_ = false;
  co_await clearStoredSession();
}

awaitable<CustomerSnapshot> CustomerServerService::snapshot() {
  const auto generation = sessionGeneration_;
  Json reply;
  std::exception_ptr failure;
  try {
    reply = co_await call("customerWorkspace", "snapshot", Json::object());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const auto status = apiStatusOf(failure);
    if ((status == 401 || status == 403) && generation == sessionGeneration_) co_await dropRefusedSession();
    std::rethrow_exception(failure);
  }
  auto decoded = customerSnapshotFromWorkspace(reply);
  auto operation = [this, generation, account = decoded.account] {
    return recordOfflineAccountOnChain(generation, account);
  };
  co_await onSessionChain(std::move(operation));
  co_return decoded;
}

awaitable<void> CustomerServerService::recordOfflineAccountOnChain(std::uint64_t generation, CustomerAccount account) {
  if (generation != sessionGeneration_) co_return;
  reverify_ = false;
  const auto userId = authenticatedUserId();
  if (account.role == CustomerRole::admin) {
    if (!userId) co_return;
    Json copy = Json::object();
    copy["version"] = 2;
    copy["api"] = apiBase_;
    copy["userId"] = *userId;
    copy["account"] = customerProfileJson(account);
    co_await offlineStore_->write(copy.dump());
  } else {
    co_await offlineStore_->clear();
  }
}

awaitable<std::optional<CustomerSnapshot>> CustomerServerService::restore() {
  const auto generation = sessionGeneration_;
  auto stored = co_await sessionStore_->read();
  if (generation != sessionGeneration_) co_return std::nullopt;
  if (!stored) {
    forgetSession();
    lastSaved_.reset();
    reverify_ = false;
    co_return std::nullopt;
  }
  if (!session_ || !lastSaved_ || lastSaved_->view() != *stored) {
    auto decoded = decodeSession(*stored);
    if (!decoded) {
      platform::wipeString(*stored);
      co_await clearTokens();
      co_return std::nullopt;
    }
    setSession(std::move(*decoded));
    lastSaved_ = SecretString(*stored);
  }
  platform::wipeString(*stored);

  std::optional<CustomerSnapshot> result;
  std::exception_ptr failure;
  try {
    result = co_await snapshot();
  } catch (...) {
    failure = std::current_exception();
  }
  if (generation != sessionGeneration_) co_return std::nullopt;
  if (!failure) co_return result;
  const auto status = apiStatusOf(failure);
  if (status == 401 || status == 403) co_return std::nullopt;  // the snapshot dropped the session
  if (isTransient(failure)) {
    reverify_ = true;
    auto offline = co_await restoreOfflineAccount();
    if (offline) co_return offline;
  }
  std::rethrow_exception(failure);
}

awaitable<std::optional<CustomerSnapshot>> CustomerServerService::restoreOfflineAccount() {
  const auto userId = authenticatedUserId();
  if (!userId) co_return std::nullopt;
  const auto generation = sessionGeneration_;
  std::optional<std::string> text;
  try {
    text = co_await offlineStore_->read();
  } catch (...) {
    co_return std::nullopt;
  }
  if (!text || generation != sessionGeneration_ || authenticatedUserId() != userId) co_return std::nullopt;
  auto copy = parseJson(*text);
  if (!copy || !copy->is_object()) co_return std::nullopt;
  const auto version = copy->find("version");
  if (version == copy->end() || !version->is_number_integer() ||
      (version->get<long long>() != 1 && version->get<long long>() != 2)) {
    co_return std::nullopt;
  }
  if (jsonText(*copy, "api") != apiBase_ || jsonText(*copy, "userId") != userId) co_return std::nullopt;
  const auto account = copy->find("account");
  if (account == copy->end() || !account->is_object()) co_return std::nullopt;
  try {
    CustomerSnapshot snapshot;
    snapshot.account = customerAccountFromProfile(*account);
    if (snapshot.account.role != CustomerRole::admin) co_return std::nullopt;
    snapshot.offline = true;
    co_return snapshot;
  } catch (const FormatError&) {
    co_return std::nullopt;
  }
}

awaitable<void> CustomerServerService::restartWithSession(std::function<awaitable<void>()> action) {
  while (restartGate_) {
    auto gate = *restartGate_;
    co_await settle(gate);
  }
  SharedResult<void> gate;
  restartGate_ = gate;
  std::exception_ptr failure;
  try {
    for (auto& [id, abort] : ideAiAborts_) abort.cancel();
    while (inFlight_ > 0) co_await inFlightSettled_.wait();
    auto operation = [this] { return writeSessionForRestartOnChain(); };
    co_await onSessionChain(std::move(operation));
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (restartGate_ && !restartGate_->isReady()) restartGate_.reset();
    gate.set();
    std::rethrow_exception(failure);
  }
}

awaitable<void> CustomerServerService::writeSessionForRestartOnChain() {
  if (!unsaved_) co_return;
  auto text = unsaved_->copyOut();
  co_await sessionStore_->write(text);
  lastSaved_ = SecretString(text);
  unsaved_.reset();
  platform::wipeString(text);
}

awaitable<void> CustomerServerService::signOut() {
  analytics_->identityChanged();
  ++loginGeneration_;
  ++sessionGeneration_;
  operationSignature_.reset();
  operationKey_.reset();
  try {
    co_await call("serverpod_auth_core.status", "signOutDevice", Json::object());
  } catch (...) {
    // The local session is cleared whatever the server said.
  }
  ++loginGeneration_;
  ++sessionGeneration_;
  co_await closeLogin(false);
  co_await clearTokens();
}

awaitable<void> CustomerServerService::deleteAccount(std::string confirmationEmail) {
  Json body = {{"confirmationEmail", confirmationEmail}};
  co_await call("customerAccount", "deleteAccount", std::move(body));
  ++loginGeneration_;
  ++sessionGeneration_;
  co_await closeLogin(false);
  co_await clearTokens();
}

void CustomerServerService::analyticsActivity() {
  if (!disposed_) analytics_->activity();
}

void CustomerServerService::analyticsForeground(bool active) {
  if (!disposed_) analytics_->foreground(active);
}

awaitable<void> CustomerServerService::dispose() {
  if (disposed_) co_return;
  analytics_->dispose();
  ++loginGeneration_;
  for (auto& [id, abort] : ideAiAborts_) abort.cancel();
  try {
    co_await closeLogin(true);
  } catch (...) {
  }
  if (pendingRefresh_) {
    auto refreshing = *pendingRefresh_;
    co_await (settle(refreshing) || clock_.sleepFor(kDisposeRefreshWait));
  }
  disposed_ = true;
  http_->close();
  tasks_->cancelAll();
  co_await tasks_->drain();
  for (auto& server : retiredServers_) {
    server->close();
    co_await server->drained();
  }
  retiredServers_.clear();
}

// --- Browser sign-in ------------------------------------------------------------------

std::optional<std::uint16_t> CustomerServerService::callbackPort() const {
  if (!callbackServer_) return std::nullopt;
  return callbackServer_->port();
}

awaitable<LoginChallenge> CustomerServerService::beginLogin(LoginProvider provider, std::string email) {
  const auto generation = ++loginGeneration_;
  co_await closeLogin(false);
  if (generation != loginGeneration_ || disposed_) throw platform::CancelledError();

  auto verifier = randomUrlSafeText(32);
  auto state = randomUrlSafeText(32);
  currentState_ = state;

  auto server = std::make_unique<platform::LoopbackHttpServer>(
      environment_.executor,
      platform::LoopbackHttpServerOptions{.maxRequestBytes = 16 * 1024, .idleTimeout = std::chrono::seconds(10)});
  try {
    server->bind(environment_.loginPort);
  } catch (const boost::system::system_error&) {
    server->bind(0);
  }
  auto* serverPointer = server.get();
  callbackServer_ = std::move(server);
  loginStream_ = platform::Stream<CustomerSnapshot>();
  const std::string returnTo =
      "http://127.0.0.1:" + std::to_string(serverPointer->port()) + "/customer-auth/callback";
  const bool byEmail = provider == LoginProvider::email;

  LoginChallenge challenge;
  std::exception_ptr failure;
  try {
    if (byEmail) {
      const auto now = clock_.wallNow();
      Json record = Json::object();
      record["state"] = state;
      record["verifier"] = verifier;
      record["email"] = email;
      record["resendAt"] = formatIsoTime(now + kResendDelay);
      record["expiresAt"] = formatIsoTime(now + kEmailLoginLimit);
      pendingRecord_ = record;
      auto operation = [this, text = record.dump(), generation]() mutable {
        return writePendingOnChain(std::move(text), generation);
      };
      co_await onPendingChain(std::move(operation));
    }
    Json body = Json::object();
    if (byEmail) {
      body["email"] = email;
    } else {
      body["provider"] = std::string(platform::enumValueName(provider));
    }
    body["returnTo"] = returnTo;
    body["clientState"] = state;
    const auto digest = platform::sha256(verifier);
    body["codeChallenge"] =
        base64UrlNoPadding(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
    CustomerCallOptions options;
    options.authenticated = false;
    auto reply = co_await call("customerDesktopAuth", byEmail ? "startEmail" : "start", std::move(body),
                               std::move(options));
    std::optional<std::string> redirectUri;
    std::optional<std::string> providerPage;
    if (!byEmail) {
      providerPage = jsonText(reply, "url");
      redirectUri = jsonText(reply, "redirectUri");
      auto parsed = providerPage ? boost::urls::parse_uri(*providerPage) : boost::urls::parse_uri("");
      bool acceptable = false;
      if (parsed && redirectUri) {
        const auto scheme = asciiLower(parsed->scheme());
        // A loopback stand-in of the service serves its sign-in page over plain HTTP.
        acceptable = scheme == "https" || (scheme == "http" && loopbackApi_ && isLoopbackHost(parsed->host()));
      }
      if (!acceptable) throw FormatError("Invalid provider URL");
    }
    if (generation != loginGeneration_) throw platform::CancelledError();

    auto attempt = std::make_shared<LoginAttempt>();
    attempt->verifier = verifier;
    attempt->state = state;
    attempt->provider = provider;
    attempt->redirectUri = redirectUri;
    attempt->generation = generation;
    attempt->server = serverPointer;
    serverPointer->start([this, attempt](HttpServerRequest request) { return handleCallback(attempt, std::move(request)); });
    loginTimer_ = clock_.callAfter(byEmail ? kEmailLoginLimit : kBrowserLoginLimit,
                                   [this, generation] { onLoginTimeout(generation); });
    challenge.state = state;
    challenge.providerPage = providerPage;
    if (byEmail) challenge.email = email;
    challenge.resendDelay = kResendDelay;
  } catch (...) {
    failure = std::current_exception();
  }
  platform::wipeString(verifier);
  if (failure) {
    if (generation == loginGeneration_) co_await closeLogin(false);
    std::rethrow_exception(failure);
  }
  co_return challenge;
}

void CustomerServerService::onLoginTimeout(std::uint64_t generation) {
  if (generation != loginGeneration_ || disposed_) return;
  if (loginStream_) loginStream_->addError(std::make_exception_ptr(CustomerApiException(408)));
  auto close = [](CustomerServerService* self) -> awaitable<void> {
    try {
      co_await self->closeLogin(false);
    } catch (...) {
    }
  };
  spawn(close(this));
}

awaitable<HttpServerResponse> CustomerServerService::handleCallback(std::shared_ptr<LoginAttempt> attempt,
                                                                    HttpServerRequest request) {
  if (request.path() != "/customer-auth/callback") {
    HttpServerResponse notFound;
    notFound.status = 404;
    co_return notFound;
  }
  const bool matches = request.method == "GET" && request.queryParameter("state") == attempt->state;
  if (attempt->callbackHandled && matches && attempt->decision) {
    auto decision = *attempt->decision;
    co_return pageResponse(co_await decision.get());
  }
  const bool byEmail = attempt->provider == LoginProvider::email;
  if (attempt->generation != loginGeneration_ || attempt->callbackHandled || (byEmail && exchangeInProgress_) ||
      !matches) {
    co_return pageResponse(CustomerLoginCallbackOutcome::expired, 400);
  }
  attempt->callbackHandled = true;
  if (byEmail) exchangeInProgress_ = true;
  SharedResult<CustomerLoginCallbackOutcome> decision;
  attempt->decision = decision;
  decidingAttempt_ = attempt;
  attempt->pendingTimer = clock_.callAfter(kPendingPageAfter, [decision]() mutable {
    if (!decision.isReady()) decision.set(CustomerLoginCallbackOutcome::pending);
  });
  const bool providerError = request.queryParameter("error").has_value();
  spawn(exchangeCallback(attempt, request.queryParameter("code"), providerError));
  co_return pageResponse(co_await decision.get());
}

awaitable<void> CustomerServerService::exchangeCallback(std::shared_ptr<LoginAttempt> attempt,
                                                        std::optional<std::string> code, bool providerError) {
  const auto generation = attempt->generation;
  const bool byEmail = attempt->provider == LoginProvider::email;
  auto outcome = CustomerLoginCallbackOutcome::failed;
  std::exception_ptr failure;
  try {
    if (!code || code->empty() || providerError) throw CustomerApiException(401);
    Json body = {{"code", *code}, {"codeVerifier", attempt->verifier}};
    std::string endpoint = "customerDesktopAuth";
    std::string method = "exchangeEmail";
    if (attempt->provider == LoginProvider::github) {
      endpoint = "gitHubIdp";
      method = "login";
      body["redirectUri"] = attempt->redirectUri.value_or("");
    } else if (attempt->provider == LoginProvider::google) {
      endpoint = "googleIdp";
      method = "loginWithCode";
      body["redirectUri"] = attempt->redirectUri.value_or("");
    }
    CustomerCallOptions options;
    options.authenticated = false;
    auto reply = co_await call(std::move(endpoint), std::move(method), std::move(body), std::move(options));
    if (generation == loginGeneration_) {
      co_await saveLoginTokens(std::move(reply), generation);
      if (generation == loginGeneration_) {
        auto taken = co_await snapshot();
        if (generation == loginGeneration_) {
          if (byEmail) co_await clearPending();
          if (loginStream_) loginStream_->add(std::move(taken));
          outcome = CustomerLoginCallbackOutcome::succeeded;
        }
      }
    } else {
      wipeJson(reply);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !platform::isCancellation(failure) && generation == loginGeneration_ && loginStream_) {
    loginStream_->addError(failure);
  }
  if (byEmail) exchangeInProgress_ = false;
  attempt->pendingTimer.cancel();
  auto decision = *attempt->decision;
  if (!decision.isReady()) decision.set(outcome);
  co_await browserRepliesSent(attempt->server);
  if (decidingAttempt_ == attempt) decidingAttempt_.reset();
  if (generation == loginGeneration_) {
    loginTimer_.cancel();
    retireCallbackServer(attempt->server);
    if (loginStream_) loginStream_->close();
  }
}

awaitable<void> CustomerServerService::browserRepliesSent(platform::LoopbackHttpServer* server) {
  if (server == nullptr || server->openConnections() == 0) co_return;
  auto idle = [](platform::LoopbackHttpServer* s) -> awaitable<void> {
    try {
      co_await s->idle();
    } catch (...) {
    }
  };
  co_await (idle(server) || clock_.sleepFor(kRepliesWait));
}

void CustomerServerService::retireCallbackServer(platform::LoopbackHttpServer* server) {
  if (server == nullptr || !callbackServer_ || callbackServer_.get() != server) return;
  callbackServer_->close();
  retiredServers_.push_back(std::move(callbackServer_));
}

awaitable<void> CustomerServerService::closeLogin(bool preservePending) {
  approvalTimer_.cancel();
  tokensSaved_ = false;
  if (!preservePending) {
    try {
      co_await clearPending();
    } catch (const std::exception& error) {
      platform::logWarning(kLogger, std::string("could not remove the pending sign-in: ") + error.what());
    }
  }
  loginTimer_.cancel();
  if (decidingAttempt_ && decidingAttempt_->decision && !decidingAttempt_->decision->isReady()) {
    decidingAttempt_->decision->set(CustomerLoginCallbackOutcome::failed);
  }
  auto* server = callbackServer_.get();
  co_await browserRepliesSent(server);
  retireCallbackServer(server);
  currentState_.reset();
  if (loginStream_) {
    loginStream_->close();
    loginStream_.reset();
  }
}

awaitable<void> CustomerServerService::cancelLogin(LoginChallenge challenge) {
  if (challenge.state != currentState_) co_return;
  ++loginGeneration_;
  co_await closeLogin(false);
}

platform::Stream<CustomerSnapshot> CustomerServerService::watchLogin(const LoginChallenge& challenge) {
  if (currentState_ && challenge.state == *currentState_ && loginStream_) {
    if (pendingRecord_) watchApproval();
    return *loginStream_;
  }
  platform::Stream<CustomerSnapshot> empty;
  empty.close();
  return empty;
}

// --- E-mail sign-in -------------------------------------------------------------------

awaitable<void> CustomerServerService::writePendingOnChain(std::string text, std::uint64_t generation) {
  if (generation == loginGeneration_) co_await pendingStore_->write(text);
  platform::wipeString(text);
}

awaitable<void> CustomerServerService::clearPending() {
  pendingRecord_.reset();
  auto operation = [this] { return clearPendingOnChain(); };
  co_await onPendingChain(std::move(operation));
}

awaitable<void> CustomerServerService::clearPendingOnChain() { co_await pendingStore_->clear(); }

awaitable<std::optional<LoginChallenge>> CustomerServerService::restorePendingLogin() {
  const auto generation = loginGeneration_;
  auto text = co_await pendingStore_->read();
  if (!text || generation != loginGeneration_) co_return std::nullopt;
  auto record = parseJson(*text);
  platform::wipeString(*text);
  const auto now = clock_.wallNow();
  bool usable = record && record->is_object() && isLoginSecretShape(jsonText(*record, "state").value_or("")) &&
                isLoginSecretShape(jsonText(*record, "verifier").value_or(""));
  if (usable) {
    const auto expiresAt = parseIsoTime(jsonText(*record, "expiresAt").value_or(""));
    usable = expiresAt && *expiresAt > now;
  }
  if (!usable) {
    co_await clearPending();
    co_return std::nullopt;
  }
  co_await closeLogin(true);
  if (generation != loginGeneration_) co_return std::nullopt;
  ++loginGeneration_;
  pendingRecord_ = *record;
  currentState_ = jsonText(*record, "state");
  loginStream_ = platform::Stream<CustomerSnapshot>();
  LoginChallenge challenge;
  challenge.state = *currentState_;
  challenge.email = jsonText(*record, "email");
  if (auto resendAt = parseIsoTime(jsonText(*record, "resendAt").value_or("")); resendAt && *resendAt > now) {
    challenge.resendDelay = std::chrono::duration_cast<platform::Duration>(*resendAt - now);
  }
  co_return challenge;
}

void CustomerServerService::watchApproval() {
  if (approvalTimer_.active() || !pendingRecord_) return;
  const auto generation = loginGeneration_;
  approvalTimer_ = startPeriodic(clock_, kApprovalPoll, [this, generation] {
    if (!disposed_) spawn(pollApproval(generation));
  });
}

awaitable<void> CustomerServerService::pollApproval(std::uint64_t generation) {
  if (pollInFlight_ || exchangeInProgress_ || generation != loginGeneration_ || !pendingRecord_) co_return;
  const auto expiresAt = parseIsoTime(jsonText(*pendingRecord_, "expiresAt").value_or(""));
  if (!expiresAt || *expiresAt <= clock_.wallNow()) {
    if (loginStream_) loginStream_->addError(std::make_exception_ptr(CustomerApiException(408)));
    try {
      co_await closeLogin(false);
    } catch (...) {
    }
    co_return;
  }
  pollInFlight_ = true;
  const Json body = {{"clientState", jsonText(*pendingRecord_, "state").value_or("")},
                     {"codeVerifier", jsonText(*pendingRecord_, "verifier").value_or("")}};
  auto stale = [this, generation] { return generation != loginGeneration_; };
  try {
    bool proceed = true;
    if (!tokensSaved_) {
      CustomerCallOptions options;
      options.authenticated = false;
      auto status = co_await call("customerDesktopAuth", "emailApprovalStatus", body, std::move(options));
      const auto approved = status.find("approved");
      proceed = approved != status.end() && approved->is_boolean() && approved->get<bool>() && !stale() &&
                !exchangeInProgress_;
    }
    if (proceed) {
      exchangeInProgress_ = true;
      if (!tokensSaved_) {
        CustomerCallOptions options;
        options.authenticated = false;
        auto reply = co_await call("customerDesktopAuth", "exchangeApprovedEmail", body, std::move(options));
        if (!stale()) co_await saveLoginTokens(std::move(reply), generation);
        if (!stale()) tokensSaved_ = true;
      }
      if (!stale()) {
        auto taken = co_await snapshot();
        if (!stale()) {
          if (loginStream_) loginStream_->add(std::move(taken));
          co_await closeLogin(false);
        }
      }
      exchangeInProgress_ = false;
    }
  } catch (...) {
    exchangeInProgress_ = false;
  }
  pollInFlight_ = false;
}

awaitable<std::optional<CustomerSnapshot>> CustomerServerService::completeLoginFromLink(std::string uri) {
  std::optional<std::string> webHost;
  if (webOrigin_) {
    if (auto parsed = boost::urls::parse_uri(*webOrigin_); parsed && asciiLower(parsed->scheme()) == "https") {
      webHost = std::string(parsed->host());
    }
  }
  auto link = CustomerLoginLink::parse(uri, webHost);
  if (!link || exchangeInProgress_) co_return std::nullopt;
  exchangeInProgress_ = true;
  currentState_ = link->state;
  const auto generation = loginGeneration_;
  std::optional<CustomerSnapshot> result;
  std::exception_ptr failure;
  try {
    do {
      auto stored = co_await pendingStore_->read();
      std::optional<Json> record = pendingRecord_;
      if (!record && stored) record = parseJson(*stored);
      if (stored) platform::wipeString(*stored);
      if (generation != loginGeneration_) break;
      if (!record || !record->is_object() || jsonText(*record, "state") != link->state) {
        throw CustomerApiException(401);
      }
      const auto expiresAt = parseIsoTime(jsonText(*record, "expiresAt").value_or(""));
      const auto verifier = jsonText(*record, "verifier").value_or("");
      if (!expiresAt || *expiresAt <= clock_.wallNow() || !isLoginSecretShape(verifier)) {
        co_await clearPending();
        throw CustomerApiException(408);
      }
      Json body = {{"code", link->token}, {"codeVerifier", verifier}};
      CustomerCallOptions options;
      options.authenticated = false;
      auto reply = co_await call("customerDesktopAuth", "exchangeEmail", std::move(body), std::move(options));
      if (generation != loginGeneration_) break;
      co_await saveLoginTokens(std::move(reply), generation);
      if (generation != loginGeneration_) break;
      auto taken = co_await snapshot();
      if (generation != loginGeneration_) break;
      co_await closeLogin(false);
      if (generation != loginGeneration_) break;
      result = std::move(taken);
    } while (false);
  } catch (...) {
    failure = std::current_exception();
  }
  exchangeInProgress_ = false;
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

}  // namespace tarvik
