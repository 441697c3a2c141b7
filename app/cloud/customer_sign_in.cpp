#include "app/cloud/customer_sign_in.hpp"

#include "app/cloud/customer_api_client.hpp"
#include "app/cloud/customer_errors.hpp"
#include "app/cloud/customer_login_callback_page.hpp"
#include "app/cloud/customer_login_link.hpp"
#include "app/cloud/periodic.hpp"
#include "app/cloud/secure_random.hpp"
#include "app/contracts/wire/iso_time.hpp"
#include "platform/async/cancelled.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/base/log.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>

namespace tarvik {

using namespace std::chrono_literals;
using boost::asio::experimental::awaitable_operators::operator||;
using platform::FormatError;
using platform::HttpServerRequest;
using platform::HttpServerResponse;
using platform::SharedResult;

namespace {

constexpr std::string_view kSignInLogger = "tarvik.cloud";
constexpr auto kBrowserLoginLimit = 600s;
constexpr auto kEmailLoginLimit = 900s;
constexpr auto kPendingPageAfter = 15s;
constexpr auto kApprovalPoll = 3s;
constexpr auto kResendDelay = 60s;
constexpr auto kRepliesWait = 2s;

HttpServerResponse pageResponse(CustomerLoginCallbackOutcome outcome, int status = 200) {
  const CustomerLoginCallbackPage page(outcome);
  HttpServerResponse response;
  response.status = status;
  response.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  response.headers.push_back({"Cache-Control", "no-store"});
  response.headers.push_back({"Referrer-Policy", "no-referrer"});
  response.headers.push_back({"X-Content-Type-Options", "nosniff"});
  response.headers.push_back({"Content-Security-Policy", page.contentSecurityPolicy()});
  // Nothing follows the page on this connection: the browser does not keep it, so the
  // sign-in sees its reply out at once instead of waiting for an idle connection to end.
  response.headers.push_back({"Connection", "close"});
  response.body = page.html();
  return response;
}

}  // namespace

struct CustomerSignIn::LoginAttempt {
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

// --- Browser sign-in ------------------------------------------------------------------

CustomerSignIn::CustomerSignIn(CustomerSignInHost host, std::unique_ptr<CustomerSessionStore> pendingStore)
    : host_(std::move(host)), clock_(*host_.clock), pendingStore_(std::move(pendingStore)) {}

CustomerSignIn::~CustomerSignIn() = default;

awaitable<void> CustomerSignIn::drainRetiredServers() {
  for (auto& server : retiredServers_) {
    server->close();
    co_await server->drained();
  }
  retiredServers_.clear();
}

std::optional<std::uint16_t> CustomerSignIn::callbackPort() const {
  if (!callbackServer_) return std::nullopt;
  return callbackServer_->port();
}

awaitable<LoginChallenge> CustomerSignIn::beginLogin(LoginProvider provider, std::string email) {
  const auto generation = generation_.next();
  co_await closeLogin(false);
  if (!generation_.isCurrent(generation) || host_.disposed()) throw platform::CancelledError();

  auto verifier = randomUrlSafeText(32);
  auto state = randomUrlSafeText(32);
  currentState_ = state;

  auto server = std::make_unique<platform::LoopbackHttpServer>(
      host_.executor,
      platform::LoopbackHttpServerOptions{.maxRequestBytes = 16 * 1024, .idleTimeout = std::chrono::seconds(10)});
  try {
    server->bind(host_.loginPort);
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
      record["resendAt"] = formatIsoWallTime(now + kResendDelay);
      record["expiresAt"] = formatIsoWallTime(now + kEmailLoginLimit);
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
    auto reply = co_await host_.call("customerDesktopAuth", byEmail ? "startEmail" : "start", std::move(body),
                               std::move(options));
    std::optional<std::string> redirectUri;
    std::optional<std::string> providerPage;
    if (!byEmail) {
      providerPage = jsonText(reply, "url");
      redirectUri = jsonText(reply, "redirectUri");
      auto parsed = providerPage ? boost::urls::parse_uri(*providerPage) : boost::urls::parse_uri("");
      bool acceptable = false;
      if (parsed && redirectUri) {
        const auto scheme = lowerAscii(parsed->scheme());
        // A loopback stand-in of the service serves its sign-in page over plain HTTP.
        acceptable = scheme == "https" || (scheme == "http" && host_.loopbackApi && isCustomerLoopbackHost(parsed->host()));
      }
      if (!acceptable) throw FormatError("Invalid provider URL");
    }
    if (!generation_.isCurrent(generation)) throw platform::CancelledError();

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
    if (generation_.isCurrent(generation)) co_await closeLogin(false);
    std::rethrow_exception(failure);
  }
  co_return challenge;
}

void CustomerSignIn::onLoginTimeout(std::uint64_t generation) {
  if (!generation_.isCurrent(generation) || host_.disposed()) return;
  if (loginStream_) loginStream_->addError(std::make_exception_ptr(CustomerApiException(408)));
  auto close = [](CustomerSignIn* self) -> awaitable<void> {
    try {
      co_await self->closeLogin(false);
    } catch (...) {
      platform::ignoreFailure(kSignInLogger, "a timed-out sign-in is abandoned whatever its close says");
    }
  };
  host_.spawn(close(this));
}

awaitable<HttpServerResponse> CustomerSignIn::handleCallback(std::shared_ptr<LoginAttempt> attempt,
                                                                    HttpServerRequest request) {
  if (request.path() != "/customer-auth/callback") {
    HttpServerResponse notFound;
    notFound.status = 404;
    notFound.headers.push_back({"Connection", "close"});
    co_return notFound;
  }
  const bool matches = request.method == "GET" && request.queryParameter("state") == attempt->state;
  if (attempt->callbackHandled && matches && attempt->decision) {
    auto decision = *attempt->decision;
    co_return pageResponse(co_await decision.get());
  }
  const bool byEmail = attempt->provider == LoginProvider::email;
  if (!generation_.isCurrent(attempt->generation) || attempt->callbackHandled || (byEmail && exchangeInProgress_) ||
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
  host_.spawn(exchangeCallback(attempt, request.queryParameter("code"), providerError));
  co_return pageResponse(co_await decision.get());
}

awaitable<void> CustomerSignIn::exchangeCallback(std::shared_ptr<LoginAttempt> attempt,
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
    auto reply = co_await host_.call(std::move(endpoint), std::move(method), std::move(body), std::move(options));
    if (generation_.isCurrent(generation)) {
      co_await host_.saveLoginTokens(std::move(reply), generation);
      if (generation_.isCurrent(generation)) {
        auto taken = co_await host_.snapshot();
        if (generation_.isCurrent(generation)) {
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
  if (failure && !platform::isCancellation(failure) && generation_.isCurrent(generation) && loginStream_) {
    loginStream_->addError(failure);
  }
  if (byEmail) exchangeInProgress_ = false;
  attempt->pendingTimer.cancel();
  auto decision = *attempt->decision;
  if (!decision.isReady()) decision.set(outcome);
  co_await browserRepliesSent(attempt->server);
  if (decidingAttempt_ == attempt) decidingAttempt_.reset();
  if (generation_.isCurrent(generation)) {
    loginTimer_.cancel();
    retireCallbackServer(attempt->server);
    if (loginStream_) loginStream_->close();
  }
}

awaitable<void> CustomerSignIn::browserRepliesSent(platform::LoopbackHttpServer* server) {
  if (server == nullptr || server->openConnections() == 0) co_return;
  auto idle = [](platform::LoopbackHttpServer* s) -> awaitable<void> {
    try {
      co_await s->idle();
    } catch (...) {
      platform::ignoreFailure(kSignInLogger, "a browser reply that fails to go out ends the wait like one sent");
    }
  };
  co_await (idle(server) || clock_.sleepFor(kRepliesWait));
}

void CustomerSignIn::retireCallbackServer(platform::LoopbackHttpServer* server) {
  if (server == nullptr || !callbackServer_ || callbackServer_.get() != server) return;
  callbackServer_->close();
  retiredServers_.push_back(std::move(callbackServer_));
}

awaitable<void> CustomerSignIn::closeLogin(bool preservePending) {
  approvalTimer_.cancel();
  tokensSaved_ = false;
  if (!preservePending) {
    try {
      co_await clearPending();
    } catch (const std::exception& error) {
      platform::logWarning(kSignInLogger, std::string("could not remove the pending sign-in: ") + error.what());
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

awaitable<void> CustomerSignIn::cancelLogin(LoginChallenge challenge) {
  if (challenge.state != currentState_) co_return;
  generation_.invalidate();
  co_await closeLogin(false);
}

platform::Stream<CustomerSnapshot> CustomerSignIn::watchLogin(const LoginChallenge& challenge) {
  if (currentState_ && challenge.state == *currentState_ && loginStream_) {
    if (pendingRecord_) watchApproval();
    return *loginStream_;
  }
  platform::Stream<CustomerSnapshot> empty;
  empty.close();
  return empty;
}

// --- E-mail sign-in -------------------------------------------------------------------

awaitable<void> CustomerSignIn::writePendingOnChain(std::string text, std::uint64_t generation) {
  if (generation_.isCurrent(generation)) co_await pendingStore_->write(text);
  platform::wipeString(text);
}

awaitable<void> CustomerSignIn::clearPending() {
  pendingRecord_.reset();
  auto operation = [this] { return clearPendingOnChain(); };
  co_await onPendingChain(std::move(operation));
}

awaitable<void> CustomerSignIn::clearPendingOnChain() { co_await pendingStore_->clear(); }

awaitable<std::optional<LoginChallenge>> CustomerSignIn::restorePendingLogin() {
  const auto generation = generation_.current();
  auto text = co_await pendingStore_->read();
  if (!text || !generation_.isCurrent(generation)) co_return std::nullopt;
  auto record = parseCustomerJson(*text);
  platform::wipeString(*text);
  const auto now = clock_.wallNow();
  bool usable = record && record->is_object() && isLoginSecretShape(jsonText(*record, "state").value_or("")) &&
                isLoginSecretShape(jsonText(*record, "verifier").value_or(""));
  if (usable) {
    const auto expiresAt = parseIsoWallTime(jsonText(*record, "expiresAt").value_or(""));
    usable = expiresAt && *expiresAt > now;
  }
  if (!usable) {
    co_await clearPending();
    co_return std::nullopt;
  }
  co_await closeLogin(true);
  if (!generation_.isCurrent(generation)) co_return std::nullopt;
  generation_.invalidate();
  pendingRecord_ = *record;
  currentState_ = jsonText(*record, "state");
  loginStream_ = platform::Stream<CustomerSnapshot>();
  LoginChallenge challenge;
  challenge.state = *currentState_;
  challenge.email = jsonText(*record, "email");
  if (auto resendAt = parseIsoWallTime(jsonText(*record, "resendAt").value_or("")); resendAt && *resendAt > now) {
    challenge.resendDelay = std::chrono::duration_cast<platform::Duration>(*resendAt - now);
  }
  co_return challenge;
}

void CustomerSignIn::watchApproval() {
  if (approvalTimer_.active() || !pendingRecord_) return;
  const auto generation = generation_.current();
  approvalTimer_ = startPeriodic(clock_, kApprovalPoll, [this, generation] {
    if (!host_.disposed()) host_.spawn(pollApproval(generation));
  });
}

awaitable<void> CustomerSignIn::pollApproval(std::uint64_t generation) {
  if (pollInFlight_ || exchangeInProgress_ || !generation_.isCurrent(generation) || !pendingRecord_) co_return;
  const auto expiresAt = parseIsoWallTime(jsonText(*pendingRecord_, "expiresAt").value_or(""));
  if (!expiresAt || *expiresAt <= clock_.wallNow()) {
    if (loginStream_) loginStream_->addError(std::make_exception_ptr(CustomerApiException(408)));
    try {
      co_await closeLogin(false);
    } catch (...) {
      platform::ignoreFailure(kSignInLogger, "an expired sign-in is abandoned whatever its close says");
    }
    co_return;
  }
  pollInFlight_ = true;
  const Json body = {{"clientState", jsonText(*pendingRecord_, "state").value_or("")},
                     {"codeVerifier", jsonText(*pendingRecord_, "verifier").value_or("")}};
  auto stale = [this, generation] { return !generation_.isCurrent(generation); };
  try {
    bool proceed = true;
    if (!tokensSaved_) {
      CustomerCallOptions options;
      options.authenticated = false;
      auto status = co_await host_.call("customerDesktopAuth", "emailApprovalStatus", body, std::move(options));
      const auto approved = status.find("approved");
      proceed = approved != status.end() && approved->is_boolean() && approved->get<bool>() && !stale() &&
                !exchangeInProgress_;
    }
    if (proceed) {
      exchangeInProgress_ = true;
      if (!tokensSaved_) {
        CustomerCallOptions options;
        options.authenticated = false;
        auto reply = co_await host_.call("customerDesktopAuth", "exchangeApprovedEmail", body, std::move(options));
        if (!stale()) co_await host_.saveLoginTokens(std::move(reply), generation);
        if (!stale()) tokensSaved_ = true;
      }
      if (!stale()) {
        auto taken = co_await host_.snapshot();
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

awaitable<std::optional<CustomerSnapshot>> CustomerSignIn::completeLoginFromLink(std::string uri) {
  auto link = CustomerLoginLink::parse(uri, loginLinkWebHost(host_.webOrigin));
  if (!link || exchangeInProgress_) co_return std::nullopt;
  exchangeInProgress_ = true;
  const auto generation = generation_.current();
  std::optional<CustomerSnapshot> result;
  std::exception_ptr failure;
  try {
    do {
      auto stored = co_await pendingStore_->read();
      std::optional<Json> record = pendingRecord_;
      if (!record && stored) record = parseCustomerJson(*stored);
      if (stored) platform::wipeString(*stored);
      if (!generation_.isCurrent(generation)) break;
      if (!record || !record->is_object() || jsonText(*record, "state") != link->state) {
        throw CustomerApiException(401);
      }
      // Only a link of the pending sign-in becomes the current one; a stranger's link
      // leaves the sign-in in progress cancellable and watchable.
      currentState_ = link->state;
      const auto expiresAt = parseIsoWallTime(jsonText(*record, "expiresAt").value_or(""));
      const auto verifier = jsonText(*record, "verifier").value_or("");
      if (!expiresAt || *expiresAt <= clock_.wallNow() || !isLoginSecretShape(verifier)) {
        co_await clearPending();
        throw CustomerApiException(408);
      }
      Json body = {{"code", link->token}, {"codeVerifier", verifier}};
      CustomerCallOptions options;
      options.authenticated = false;
      auto reply = co_await host_.call("customerDesktopAuth", "exchangeEmail", std::move(body), std::move(options));
      if (!generation_.isCurrent(generation)) break;
      co_await host_.saveLoginTokens(std::move(reply), generation);
      if (!generation_.isCurrent(generation)) break;
      auto taken = co_await host_.snapshot();
      if (!generation_.isCurrent(generation)) break;
      co_await closeLogin(false);
      if (!generation_.isCurrent(generation)) break;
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
