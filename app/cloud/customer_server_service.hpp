#pragma once

#include "app/cloud/cloud_json.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/http_message.hpp"
#include "platform/net/secret_string.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {
class LoopbackHttpServer;
struct HttpServerRequest;
struct HttpServerResponse;
class TaskSet;
}  // namespace tarvik::platform

namespace tarvik {

class DesktopProductAnalytics;

/// The time-out of a call by endpoint and method.
platform::Duration customerRequestTimeout(std::string_view endpoint, std::string_view method);

/// Whether a refused token refresh reply means the session is gone (401, 403, or 400 with
/// one of the server's refresh-token or user exceptions).
bool customerRefreshRefusesSession(const platform::HttpResponse& reply);

/// The maker's web site for an API base address: for a loopback API the same host on port
/// 8082; otherwise the host's leading "api" label replaced by "web". None when nothing
/// matches.
std::optional<std::string> customerWebOriginOf(const std::string& apiBaseAddress);

/// The environment of the client beyond what the service itself is given.
struct CustomerServiceEnvironment {
  boost::asio::any_io_executor executor;
  platform::Clock* clock = nullptr;
  platform::HttpClientOptions http;
  /// The loopback port of browser sign-in (another free port when it is taken).
  std::uint16_t loginPort = 41873;
};

/// The one client of the cloud API. Every request passes through `call`, which fixes the
/// URL shape, headers, JSON bodies, time-outs, typed errors and the one shared token
/// refresh with a single retry after a 401. It keeps the token session in the credential
/// vault, runs browser and e-mail sign-in, and owns product analytics.
///
/// Loop thread only. Call and await `dispose()` before destroying it: detached work
/// (sign-in callbacks, approval polls, analytics) is wound down there.
class CustomerServerService : public UnconfiguredCustomerService {
 public:
  static constexpr std::string_view kApplicationVersion = "0.1.26";

  CustomerServerService(CustomerServiceEnvironment environment,
                        std::unique_ptr<AnalyticsInstallationStore> analyticsInstallationStore,
                        std::string apiBaseAddress, std::unique_ptr<CustomerSessionStore> offlineAccountStore,
                        std::function<void()> aiLimitCallback, std::unique_ptr<CustomerSessionStore> pendingLoginStore,
                        std::unique_ptr<CustomerSessionStore> sessionStore,
                        std::optional<std::string> webOrigin = std::nullopt);
  ~CustomerServerService() override;

  awaitable<Json> call(std::string endpoint, std::string method, Json body, CustomerCallOptions options = {}) override;

  std::optional<std::string> authenticatedUserId() const override;
  std::optional<std::string> basePreviewUrl() const override;
  const std::string& apiBaseAddress() const { return apiBase_; }
  const std::optional<std::string>& webOrigin() const { return webOrigin_; }

  awaitable<std::optional<CustomerSnapshot>> restore() override;
  awaitable<std::optional<LoginChallenge>> restorePendingLogin() override;
  awaitable<LoginChallenge> beginLogin(LoginProvider provider, std::string email) override;
  platform::Stream<CustomerSnapshot> watchLogin(const LoginChallenge& challenge) override;
  awaitable<void> cancelLogin(LoginChallenge challenge) override;
  awaitable<std::optional<CustomerSnapshot>> completeLoginFromLink(std::string uri) override;
  awaitable<void> signOut() override;
  awaitable<void> deleteAccount(std::string confirmationEmail) override;
  awaitable<void> restartWithSession(std::function<awaitable<void>()> action) override;

  void analyticsActivity() override;
  void analyticsForeground(bool active) override;

  awaitable<void> dispose() override;

  /// The idempotency key of a submission: the same kind and body get the same key until
  /// either changes or the session ends.
  std::string requestKey(std::string_view kind, const Json& body);

  /// Registers an abort handle of a running IDE-AI turn; it is cancelled before a restart
  /// with the session and at disposal. The subscription unregisters it.
  platform::Subscription registerIdeAiAbort(platform::CancelSignal abort);

  /// The loopback port the current browser sign-in listens on, if any.
  std::optional<std::uint16_t> callbackPort() const;

 private:
  struct LoginAttempt;

  awaitable<Json> request(std::string endpoint, std::string method, Json body, CustomerCallOptions options,
                          bool refreshAllowed);
  [[noreturn]] void throwMappedError(const std::string& endpoint, int status, std::string_view body);
  void reportAiLimit();
  void addBearer(platform::HttpHeaders& headers) const;

  // Session (token storage, refresh, restore).
  awaitable<void> runRefresh(platform::SharedResult<void> result);
  awaitable<void> refresh();
  awaitable<void> saveTokens(Json reply, std::function<bool()> isCurrent, bool keepUnsaved);
  awaitable<void> saveTokensOnChain(Json reply, std::function<bool()> isCurrent, bool keepUnsaved);
  awaitable<void> saveLoginTokens(Json reply, std::uint64_t loginGeneration);
  awaitable<void> saveUnsaved();
  awaitable<void> saveUnsavedOnChain(std::string text);
  awaitable<bool> adoptStoredSession(std::uint64_t generation);
  awaitable<void> dropRefusedSession();
  awaitable<void> dropRefusedSessionOnChain();
  awaitable<void> clearTokens();
  awaitable<void> clearTokensOnChain();
  awaitable<void> clearStoredSession();
  awaitable<CustomerSnapshot> snapshot();
  awaitable<void> recordOfflineAccountOnChain(std::uint64_t generation, CustomerAccount account);
  awaitable<std::optional<CustomerSnapshot>> restoreOfflineAccount();
  awaitable<void> writeSessionForRestartOnChain();
  void setSession(Json session);
  void forgetSession();
  std::optional<std::string> sessionText(std::string_view key) const;

  // Sign-in.
  awaitable<void> closeLogin(bool preservePending);
  awaitable<void> browserRepliesSent(platform::LoopbackHttpServer* server);
  void retireCallbackServer(platform::LoopbackHttpServer* server);
  awaitable<platform::HttpServerResponse> handleCallback(std::shared_ptr<LoginAttempt> attempt,
                                                          platform::HttpServerRequest request);
  awaitable<void> exchangeCallback(std::shared_ptr<LoginAttempt> attempt, std::optional<std::string> code,
                                   bool providerError);
  void onLoginTimeout(std::uint64_t generation);
  awaitable<void> writePendingOnChain(std::string text, std::uint64_t generation);
  awaitable<void> clearPending();
  awaitable<void> clearPendingOnChain();
  void watchApproval();
  awaitable<void> pollApproval(std::uint64_t generation);

  void spawn(awaitable<void> task);
  template <class F>
  auto onSessionChain(F operation) {
    return chains_.run("session", std::move(operation));
  }
  template <class F>
  auto onPendingChain(F operation) {
    return chains_.run("pending", std::move(operation));
  }

  CustomerServiceEnvironment environment_;
  platform::Clock& clock_;
  std::unique_ptr<AnalyticsInstallationStore> analyticsStore_;
  std::string apiBase_;
  bool loopbackApi_ = false;
  std::unique_ptr<CustomerSessionStore> offlineStore_;
  std::function<void()> aiLimitCallback_;
  std::unique_ptr<CustomerSessionStore> pendingStore_;
  std::unique_ptr<CustomerSessionStore> sessionStore_;
  std::optional<std::string> webOrigin_;
  std::unique_ptr<platform::HttpClient> http_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::SerialLane chains_;

  // Session state.
  std::optional<SecretJson> session_;
  std::optional<platform::SecretString> lastSaved_;
  std::optional<platform::SecretString> unsaved_;
  std::uint64_t sessionGeneration_ = 0;
  bool reverify_ = false;
  std::optional<platform::SharedResult<void>> pendingRefresh_;
  int inFlight_ = 0;
  platform::WaitList inFlightSettled_;
  std::optional<platform::SharedResult<void>> restartGate_;
  std::uint64_t nextAbortId_ = 1;
  std::map<std::uint64_t, platform::CancelSignal> ideAiAborts_;
  std::optional<std::string> operationSignature_;
  std::optional<std::string> operationKey_;
  std::unique_ptr<DesktopProductAnalytics> analytics_;

  // Sign-in state.
  std::uint64_t loginGeneration_ = 0;
  std::optional<std::string> currentState_;
  std::unique_ptr<platform::LoopbackHttpServer> callbackServer_;
  std::vector<std::unique_ptr<platform::LoopbackHttpServer>> retiredServers_;
  std::optional<platform::Stream<CustomerSnapshot>> loginStream_;
  platform::Subscription loginTimer_;
  /// The sign-in whose browser return is being decided, if any.
  std::shared_ptr<LoginAttempt> decidingAttempt_;
  bool exchangeInProgress_ = false;
  std::optional<Json> pendingRecord_;
  platform::Subscription approvalTimer_;
  bool pollInFlight_ = false;
  bool tokensSaved_ = false;
  bool disposed_ = false;
};

}  // namespace tarvik
