#pragma once

#include "app/cloud/cloud_json.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/net/http_message.hpp"
#include "platform/net/secret_string.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

class CustomerApiClient;

/// The token session of the cloud client: the tokens in memory, their copy in the
/// credential vault, the token refresh, and the offline copy of an admin's account.
///
/// Every write to the vault runs on one lane, so a sign-in, a refresh and a sign-out never
/// interleave their writes. A write that fails during a refresh keeps the new tokens in
/// memory and retries before the next request. The session generation changes whenever
/// the identity may have changed (sign-in, sign-out, deletion); work that began under an
/// older generation drops its result. Loop thread only.
class CustomerSessionKeeper {
 public:
  CustomerSessionKeeper(CustomerApiClient& api, platform::Clock& clock,
                        std::unique_ptr<CustomerSessionStore> sessionStore,
                        std::unique_ptr<CustomerSessionStore> offlineStore);
  ~CustomerSessionKeeper();

  bool hasSession() const { return session_.has_value(); }
  std::optional<std::string> text(std::string_view key) const;
  std::optional<std::string> authenticatedUserId() const { return text("authUserId"); }
  /// The bearer header of the current token, if any.
  std::optional<platform::HttpHeader> authorization() const;

  std::uint64_t generation() const { return generation_.current(); }
  bool isCurrent(std::uint64_t generation) const { return generation_.isCurrent(generation); }
  /// A new identity: work of earlier generations drops its result.
  std::uint64_t nextGeneration() { return generation_.next(); }

  /// Set when the service could not confirm a restored session (offline start): only the
  /// workspace snapshot may be called until it is confirmed.
  bool reverifying() const { return reverify_; }
  void setReverifying(bool value) { reverify_ = value; }

  /// Reads the vault's session into memory for generation `generation`. False when there is
  /// none, when it does not decode (it is cleared) or when the generation moved on.
  awaitable<bool> loadStored(std::uint64_t generation);
  /// Keeps the tokens of a sign-in or refresh reply and writes them to the vault while
  /// `isCurrent` holds. With `keepUnsaved`, a failed write keeps them in memory to retry;
  /// without, the previous session stays.
  awaitable<void> saveTokens(Json reply, std::function<bool()> isCurrent, bool keepUnsaved);
  /// Retries a failed vault write; a failure leaves it for the next request.
  awaitable<void> saveUnsaved();
  /// Writes unsaved tokens before the program restarts with the session.
  awaitable<void> writeForRestart();
  /// Exchanges the refresh token for new tokens. Another process's newer session in the
  /// vault is adopted instead; a refused refresh drops the session and throws a 401.
  awaitable<void> refresh();
  /// Drops the session the server refused, and its vault copy unless another process
  /// stored a newer one.
  awaitable<void> dropRefusedSession();
  /// Forgets the session and clears the vault and the offline copy.
  awaitable<void> clearTokens();
  /// Keeps (for an admin) or clears the offline copy of `account`, if still `generation`.
  awaitable<void> recordOfflineAccount(std::uint64_t generation, CustomerAccount account);
  /// The offline copy of the signed-in admin's account, if it matches this API and user.
  awaitable<std::optional<CustomerSnapshot>> restoreOfflineAccount();

 private:
  awaitable<void> saveTokensOnChain(Json reply, std::function<bool()> isCurrent, bool keepUnsaved);
  awaitable<void> saveUnsavedOnChain(std::string text);
  awaitable<bool> adoptStoredSession(std::uint64_t generation);
  awaitable<void> dropRefusedSessionOnChain();
  awaitable<void> clearTokensOnChain();
  awaitable<void> clearStoredSession();
  awaitable<void> recordOfflineAccountOnChain(std::uint64_t generation, CustomerAccount account);
  awaitable<void> writeForRestartOnChain();
  void setSession(Json session) { session_ = SecretJson(std::move(session)); }
  template <class F>
  auto onChain(F operation) {
    return lane_.run("session", std::move(operation));
  }

  CustomerApiClient& api_;
  platform::Clock& clock_;
  std::unique_ptr<CustomerSessionStore> sessionStore_;
  std::unique_ptr<CustomerSessionStore> offlineStore_;
  platform::SerialLane lane_;
  std::optional<SecretJson> session_;
  std::optional<platform::SecretString> lastSaved_;
  std::optional<platform::SecretString> unsaved_;
  platform::Generation generation_;
  bool reverify_ = false;
};

}  // namespace tarvik
