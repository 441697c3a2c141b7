#include "app/cloud/customer_server_service.hpp"

#include "app/cloud/customer_errors.hpp"
#include "app/cloud/customer_session_keeper.hpp"
#include "app/cloud/customer_sign_in.hpp"
#include "app/cloud/desktop_product_analytics.hpp"
#include "app/cloud/secure_random.hpp"
#include "platform/async/settle.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/system/system_error.hpp>

namespace tarvik {

using namespace std::chrono_literals;
using boost::asio::experimental::awaitable_operators::operator||;
using platform::HttpClientError;
using platform::HttpResponse;
using platform::SharedResult;
using platform::StateError;

namespace {

constexpr std::string_view kLogger = "tarvik.cloud";
constexpr auto kDisposeRefreshWait = 10s;

std::optional<int> apiStatusOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CustomerApiException& e) {
    return e.status();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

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
      api_(std::make_unique<CustomerApiClient>(environment_.executor, clock_, environment_.http,
                                               std::move(apiBaseAddress), std::move(aiLimitCallback))),
      webOrigin_(std::move(webOrigin)) {
  if (!webOrigin_) webOrigin_ = customerWebOriginOf(api_->apiBase());
  session_ = std::make_unique<CustomerSessionKeeper>(*api_, clock_, std::move(sessionStore),
                                                     std::move(offlineAccountStore));
  tasks_ = std::make_unique<platform::TaskSet>(environment_.executor, std::string(kLogger));
  CustomerSignInHost host{
      .executor = environment_.executor,
      .clock = &clock_,
      .loginPort = environment_.loginPort,
      .loopbackApi = api_->isLoopback(),
      .webOrigin = webOrigin_,
      .call = [this](std::string endpoint, std::string method, Json body,
                     CustomerCallOptions options) { return call(std::move(endpoint), std::move(method), std::move(body), std::move(options)); },
      .snapshot = [this] { return snapshot(); },
      .saveLoginTokens = [this](Json reply,
                                std::uint64_t loginGeneration) { return saveLoginTokens(std::move(reply), loginGeneration); },
      .spawn = [this](awaitable<void> task) { spawn(std::move(task)); },
      .disposed = [this] { return disposed_; },
  };
  signIn_ = std::make_unique<CustomerSignIn>(std::move(host), std::move(pendingLoginStore));
  auto callFunction = [this](std::string method, Json body) {
    CustomerCallOptions options;
    options.authenticated = session_->hasSession();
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
    api_->close();
    tasks_->cancelAll();
  }
}

void CustomerServerService::spawn(awaitable<void> task) { tasks_->spawn(std::move(task)); }

// --- The request convention ---------------------------------------------------------

std::optional<std::string> CustomerServerService::authenticatedUserId() const {
  return session_->authenticatedUserId();
}

std::optional<std::string> CustomerServerService::basePreviewUrl() const {
  if (!webOrigin_) return std::nullopt;
  return *webOrigin_ + "customer/base/index.html";
}

awaitable<Json> CustomerServerService::call(std::string endpoint, std::string method, Json body,
                                            CustomerCallOptions options) {
  while (restartGate_) {
    auto gate = *restartGate_;
    co_await platform::awaitSettled(gate, kLogger, "a restart gate only opens; the call goes on after it");
  }
  if (session_->reverifying() && options.authenticated &&
      !(endpoint == "customerWorkspace" && method == "snapshot")) {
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
  co_await session_->saveUnsaved();
  if (options.expectedUserId && options.expectedUserId != authenticatedUserId()) {
    throw StateError("WORKSPACE_IDENTITY_CHANGED");
  }
  auto authorization = options.authenticated ? session_->authorization() : std::nullopt;
  const auto sent = authorization;
  HttpResponse reply = co_await api_->send(endpoint, method, body, std::move(authorization), options.abort);

  if (reply.status == 401 && options.authenticated && refreshAllowed && session_->text("refreshToken")) {
    // A refresh that ended while this request was out already replaced the token it carried:
    // another refresh would spend the rotated refresh token for nothing.
    if (session_->authorization() != sent) {
      co_return co_await request(std::move(endpoint), std::move(method), std::move(body), std::move(options), false);
    }
    // The refresh may settle (and clear the pending one) before `spawn` returns.
    std::optional<SharedResult<void>> refreshing = pendingRefresh_;
    if (!refreshing) {
      SharedResult<void> result;
      pendingRefresh_ = result;
      refreshing = result;
      tasks_->spawnFor(weak_.weak(), [result](Live self) { return runRefresh(std::move(self), result); });
    }
    co_await refreshing->get();
    co_return co_await request(std::move(endpoint), std::move(method), std::move(body), std::move(options), false);
  }
  co_return api_->decode(endpoint, reply);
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

awaitable<void> CustomerServerService::runRefresh(Live self, SharedResult<void> result) {
  std::exception_ptr failure;
  try {
    co_await self->session_->refresh();
  } catch (...) {
    failure = std::current_exception();
  }
  // The requests waiting on the refresh hear its end even when the service went meanwhile.
  if (self.alive() && self->pendingRefresh_ && !self->pendingRefresh_->isReady()) self->pendingRefresh_.reset();
  if (failure) {
    result.fail(failure);
  } else {
    result.set();
  }
}

// --- The session ----------------------------------------------------------------------

awaitable<void> CustomerServerService::saveLoginTokens(Json reply, std::uint64_t loginGeneration) {
  const auto generation = session_->nextGeneration();
  auto isCurrent = [this, loginGeneration, generation] {
    return signIn_->isCurrent(loginGeneration) && session_->isCurrent(generation);
  };
  co_await session_->saveTokens(std::move(reply), isCurrent, false);
  if (isCurrent()) analytics_->signedIn();
}

awaitable<CustomerSnapshot> CustomerServerService::snapshot() {
  const auto generation = session_->generation();
  Json reply;
  std::exception_ptr failure;
  try {
    reply = co_await call("customerWorkspace", "snapshot", Json::object());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const auto status = apiStatusOf(failure);
    if ((status == 401 || status == 403) && session_->isCurrent(generation)) co_await session_->dropRefusedSession();
    std::rethrow_exception(failure);
  }
  auto decoded = customerSnapshotFromWorkspace(reply);
  co_await session_->recordOfflineAccount(generation, decoded.account);
  co_return decoded;
}

template <class T>
platform::SharedResult<T> CustomerServerService::startEarly(std::optional<Early<T>>& slot,
                                                            std::function<awaitable<T>(Live)> work) {
  if (slot && session_->isCurrent(slot->generation)) return slot->result;
  SharedResult<T> result;
  slot = Early<T>{session_->generation(), result};
  // Whoever waits on it hears the end even when the work never ran or the service went first.
  struct Settle {
    SharedResult<T> result;
    ~Settle() {
      if (!result.isReady()) {
        result.fail(std::make_exception_ptr(boost::system::system_error(boost::asio::error::operation_aborted)));
      }
    }
  };
  auto settle = std::make_shared<Settle>();
  settle->result = result;
  tasks_->spawnFor(weak_.weak(), [settle, work = std::move(work)](Live self) -> awaitable<void> {
    std::exception_ptr failure;
    std::optional<T> value;
    try {
      value.emplace(co_await work(std::move(self)));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      settle->result.fail(failure);
    } else {
      settle->result.set(std::move(*value));
    }
  });
  return result;
}

std::optional<SharedResult<std::optional<CustomerSnapshot>>> CustomerServerService::takeEarly(
    std::optional<Early<std::optional<CustomerSnapshot>>>& slot) {
  auto early = std::exchange(slot, std::nullopt);
  if (!early || !session_->isCurrent(early->generation)) return std::nullopt;
  return early->result;
}

std::optional<SharedResult<CustomerIdeWorkspaces>> CustomerServerService::takeEarly(
    std::optional<Early<CustomerIdeWorkspaces>>& slot) {
  auto early = std::exchange(slot, std::nullopt);
  if (!early || !session_->isCurrent(early->generation)) return std::nullopt;
  return early->result;
}

SharedResult<std::optional<CustomerSnapshot>> CustomerServerService::startRestore() {
  return startEarly<std::optional<CustomerSnapshot>>(earlyRestore_, [](Live self) { return self->restoreStored(); });
}

SharedResult<CustomerIdeWorkspaces> CustomerServerService::startIdeWorkspaceList() {
  return startEarly<CustomerIdeWorkspaces>(earlyWorkspaces_, [](Live self) -> awaitable<CustomerIdeWorkspaces> {
    co_return CustomerIdeWorkspaces::fromJson(co_await self->ideWorkspaceCall("listMine", Json::object()));
  });
}

awaitable<std::optional<CustomerSnapshot>> CustomerServerService::restore() {
  if (auto early = takeEarly(earlyRestore_)) co_return co_await early->get();
  co_return co_await restoreStored();
}

awaitable<std::optional<CustomerSnapshot>> CustomerServerService::restoreStored() {
  const auto generation = session_->generation();
  const bool loaded = co_await session_->loadStored(generation);
  if (!loaded) co_return std::nullopt;

  std::optional<CustomerSnapshot> result;
  std::exception_ptr failure;
  try {
    result = co_await snapshot();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!session_->isCurrent(generation)) co_return std::nullopt;
  if (!failure) co_return result;
  const auto status = apiStatusOf(failure);
  if (status == 401 || status == 403) co_return std::nullopt;  // the snapshot dropped the session
  if (isCustomerTransientFailure(failure)) {
    session_->setReverifying(true);
    auto offline = co_await session_->restoreOfflineAccount();
    if (offline) co_return offline;
  }
  std::rethrow_exception(failure);
}

awaitable<void> CustomerServerService::restartWithSession(std::function<awaitable<void>()> action) {
  while (restartGate_) {
    auto gate = *restartGate_;
    co_await platform::awaitSettled(gate, kLogger, "a restart gate only opens; the call goes on after it");
  }
  SharedResult<void> gate;
  restartGate_ = gate;
  std::exception_ptr failure;
  try {
    for (auto& [id, abort] : ideAiAborts_) abort.cancel();
    while (inFlight_ > 0) co_await inFlightSettled_.wait();
    co_await session_->writeForRestart();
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

awaitable<void> CustomerServerService::signOut() {
  analytics_->identityChanged();
  signIn_->invalidate();
  session_->nextGeneration();
  forgetBuild();
  try {
    co_await call("serverpod_auth_core.status", "signOutDevice", Json::object());
  } catch (...) {
    platform::ignoreFailure(kLogger, "the local session is cleared whatever the server said");
  }
  signIn_->invalidate();
  session_->nextGeneration();
  co_await signIn_->closeLogin(false);
  co_await session_->clearTokens();
}

awaitable<void> CustomerServerService::deleteAccount(std::string confirmationEmail) {
  Json body = {{"confirmationEmail", confirmationEmail}};
  co_await call("customerAccount", "deleteAccount", std::move(body));
  signIn_->invalidate();
  session_->nextGeneration();
  co_await signIn_->closeLogin(false);
  co_await session_->clearTokens();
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
  signIn_->invalidate();
  for (auto& [id, abort] : ideAiAborts_) abort.cancel();
  try {
    co_await signIn_->closeLogin(true);
  } catch (...) {
    platform::ignoreFailure(kLogger, "closing goes on whatever the sign-in close says");
  }
  if (pendingRefresh_) {
    auto refreshing = *pendingRefresh_;
    co_await (platform::awaitSettled(refreshing, kLogger, "closing goes on whatever the refresh in flight says") ||
              clock_.sleepFor(kDisposeRefreshWait));
  }
  disposed_ = true;
  api_->close();
  tasks_->cancelAll();
  co_await tasks_->drain();
  co_await signIn_->drainRetiredServers();
}

// --- Sign-in --------------------------------------------------------------------------

std::optional<std::uint16_t> CustomerServerService::callbackPort() const { return signIn_->callbackPort(); }

awaitable<LoginChallenge> CustomerServerService::beginLogin(LoginProvider provider, std::string email) {
  return signIn_->beginLogin(provider, std::move(email));
}

platform::Stream<CustomerSnapshot> CustomerServerService::watchLogin(const LoginChallenge& challenge) {
  return signIn_->watchLogin(challenge);
}

awaitable<void> CustomerServerService::cancelLogin(LoginChallenge challenge) {
  return signIn_->cancelLogin(std::move(challenge));
}

awaitable<std::optional<LoginChallenge>> CustomerServerService::restorePendingLogin() {
  return signIn_->restorePendingLogin();
}

awaitable<std::optional<CustomerSnapshot>> CustomerServerService::completeLoginFromLink(std::string uri) {
  return signIn_->completeLoginFromLink(std::move(uri));
}

}  // namespace tarvik
