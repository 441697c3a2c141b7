#pragma once

#include "app/cloud/cloud_json.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/login_challenge.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/async/stream.hpp"
#include "platform/async/subscription.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {
class LoopbackHttpServer;
struct HttpServerRequest;
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik {

/// What the sign-in flows need of the cloud client that owns them.
struct CustomerSignInHost {
  boost::asio::any_io_executor executor;
  platform::Clock* clock = nullptr;
  /// The loopback port of browser sign-in (another free port when it is taken).
  std::uint16_t loginPort = 0;
  /// The API runs on loopback: its sign-in page may be plain HTTP on loopback too.
  bool loopbackApi = false;
  std::optional<std::string> webOrigin;
  std::function<awaitable<Json>(std::string endpoint, std::string method, Json body, CustomerCallOptions options)>
      call;
  /// The account after sign-in (it also records the offline copy).
  std::function<awaitable<CustomerSnapshot>()> snapshot;
  /// Keeps the tokens of a sign-in reply while `loginGeneration` is current.
  std::function<awaitable<void>(Json reply, std::uint64_t loginGeneration)> saveLoginTokens;
  /// Starts work the owner winds down at disposal.
  std::function<void(awaitable<void>)> spawn;
  std::function<bool()> disposed;
};

/// Browser and e-mail sign-in: the loopback callback server and its pages, the code
/// exchange, the pending e-mail sign-in in the vault, approval polling and sign-in links.
///
/// One sign-in runs at a time. Each attempt takes a generation; starting another,
/// cancelling, signing out or disposing makes the older one stale, and a stale attempt
/// neither stores tokens nor reports. Loop thread only.
class CustomerSignIn {
 public:
  CustomerSignIn(CustomerSignInHost host, std::unique_ptr<CustomerSessionStore> pendingStore);
  ~CustomerSignIn();

  awaitable<LoginChallenge> beginLogin(LoginProvider provider, std::string email);
  platform::Stream<CustomerSnapshot> watchLogin(const LoginChallenge& challenge);
  awaitable<void> cancelLogin(LoginChallenge challenge);
  awaitable<std::optional<LoginChallenge>> restorePendingLogin();
  awaitable<std::optional<CustomerSnapshot>> completeLoginFromLink(std::string uri);

  /// Ends the current sign-in: its callback server stops after the browser got its page,
  /// its stream closes, and (unless `preservePending`) its pending record is removed.
  awaitable<void> closeLogin(bool preservePending);
  /// Makes the running sign-in stale.
  void invalidate() { generation_.invalidate(); }
  bool isCurrent(std::uint64_t generation) const { return generation_.isCurrent(generation); }
  /// Moves on when a sign-in starts, is restored or cancelled, and on sign-out and disposal.
  std::uint64_t generation() const { return generation_.current(); }
  /// Waits for the callback servers of ended sign-ins to finish their last replies.
  awaitable<void> drainRetiredServers();

  /// The loopback port the current browser sign-in listens on, if any.
  std::optional<std::uint16_t> callbackPort() const;

 private:
  struct LoginAttempt;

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
  template <class F>
  auto onPendingChain(F operation) {
    return lane_.run("pending", std::move(operation));
  }

  CustomerSignInHost host_;
  platform::Clock& clock_;
  std::unique_ptr<CustomerSessionStore> pendingStore_;
  platform::SerialLane lane_;
  platform::Generation generation_;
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
};

}  // namespace tarvik
