#pragma once

#include "app/cloud/cloud_json.hpp"
#include "app/cloud/customer_api_client.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/net/http_client.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {
class TaskSet;
}  // namespace tarvik::platform

namespace tarvik {

class CustomerSessionKeeper;
class CustomerSignIn;
class DesktopProductAnalytics;

/// The environment of the client beyond what the service itself is given.
struct CustomerServiceEnvironment {
  boost::asio::any_io_executor executor;
  platform::Clock* clock = nullptr;
  platform::HttpClientOptions http;
  /// The loopback port of browser sign-in (another free port when it is taken).
  std::uint16_t loginPort = 41873;
};

/// The one client of the cloud API. Every request passes through `call`, which adds the
/// session's bearer token and the one shared token refresh with a single retry after a
/// 401; the HTTP side is `CustomerApiClient`, the token session `CustomerSessionKeeper`,
/// browser and e-mail sign-in `CustomerSignIn`. It also owns product analytics.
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
  const std::string& apiBaseAddress() const { return api_->apiBase(); }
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
  awaitable<Json> request(std::string endpoint, std::string method, Json body, CustomerCallOptions options,
                          bool refreshAllowed);
  awaitable<void> runRefresh(platform::SharedResult<void> result);
  awaitable<void> saveLoginTokens(Json reply, std::uint64_t loginGeneration);
  awaitable<CustomerSnapshot> snapshot();
  void spawn(awaitable<void> task);

  CustomerServiceEnvironment environment_;
  platform::Clock& clock_;
  std::unique_ptr<AnalyticsInstallationStore> analyticsStore_;
  std::unique_ptr<CustomerApiClient> api_;
  std::optional<std::string> webOrigin_;
  std::unique_ptr<CustomerSessionKeeper> session_;
  std::unique_ptr<CustomerSignIn> signIn_;
  std::unique_ptr<platform::TaskSet> tasks_;

  std::optional<platform::SharedResult<void>> pendingRefresh_;
  int inFlight_ = 0;
  platform::WaitList inFlightSettled_;
  std::optional<platform::SharedResult<void>> restartGate_;
  std::uint64_t nextAbortId_ = 1;
  std::map<std::uint64_t, platform::CancelSignal> ideAiAborts_;
  std::optional<std::string> operationSignature_;
  std::optional<std::string> operationKey_;
  std::unique_ptr<DesktopProductAnalytics> analytics_;
  bool disposed_ = false;
};

}  // namespace tarvik
