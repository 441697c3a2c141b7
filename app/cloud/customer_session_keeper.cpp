#include "app/cloud/customer_session_keeper.hpp"

#include "app/cloud/customer_api_client.hpp"
#include "app/cloud/customer_errors.hpp"
#include "app/contracts/wire/iso_time.hpp"
#include "platform/async/cancelled.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"

namespace tarvik {

using namespace std::chrono_literals;
using platform::FormatError;
using platform::SecretString;

namespace {

constexpr auto kAdoptFreshness = 30s;

std::optional<Json> decodeSession(std::string_view text) {
  auto value = parseCustomerJson(text);
  if (!value || !value->is_object() || !jsonText(*value, "token") || !jsonText(*value, "refreshToken")) {
    if (value) wipeJson(*value);
    return std::nullopt;
  }
  return value;
}

}  // namespace

CustomerSessionKeeper::CustomerSessionKeeper(CustomerApiClient& api, platform::Clock& clock,
                                             std::unique_ptr<CustomerSessionStore> sessionStore,
                                             std::unique_ptr<CustomerSessionStore> offlineStore)
    : api_(api), clock_(clock), sessionStore_(std::move(sessionStore)), offlineStore_(std::move(offlineStore)) {}

CustomerSessionKeeper::~CustomerSessionKeeper() = default;

std::optional<std::string> CustomerSessionKeeper::text(std::string_view key) const {
  if (!session_) return std::nullopt;
  return jsonText(session_->value(), key);
}

std::optional<platform::HttpHeader> CustomerSessionKeeper::authorization() const {
  auto token = text("token");
  if (!token) return std::nullopt;
  std::string value = "Bearer " + *token;
  platform::HttpHeader header{"Authorization", SecretString(value)};
  platform::wipeString(value);
  platform::wipeString(*token);
  return header;
}

// --- Token refresh --------------------------------------------------------------------

awaitable<void> CustomerSessionKeeper::refresh() {
  const auto generation = generation_.current();
  const bool adopted = co_await adoptStoredSession(generation);
  if (adopted || !generation_.isCurrent(generation)) co_return;
  auto refreshToken = text("refreshToken");
  if (!refreshToken) throw CustomerApiException(401);
  auto reply = co_await api_.refreshAccessToken(std::move(*refreshToken));
  if (reply.status >= 200 && reply.status < 300) {
    auto value = CustomerApiClient::replyJson(reply);
    if (!value || !value->is_object()) throw FormatError("Invalid authentication response");
    auto isCurrent = [this, generation] { return generation_.isCurrent(generation); };
    co_await saveTokens(std::move(*value), std::move(isCurrent), true);
    co_return;
  }
  if (!customerRefreshRefusesSession(reply)) throw CustomerApiException(reply.status);
  if (generation_.isCurrent(generation)) co_await dropRefusedSession();
  throw CustomerApiException(401);
}

awaitable<bool> CustomerSessionKeeper::adoptStoredSession(std::uint64_t generation) {
  std::optional<std::string> stored;
  try {
    stored = co_await sessionStore_->read();
  } catch (...) {
    co_return false;
  }
  if (!generation_.isCurrent(generation) || !stored) co_return false;
  bool fresh = false;
  if (!lastSaved_ || lastSaved_->view() != *stored) {
    if (auto decoded = decodeSession(*stored)) {
      const auto refreshToken = jsonText(*decoded, "refreshToken");
      if (refreshToken != text("refreshToken") && jsonText(*decoded, "authUserId") == authenticatedUserId()) {
        const auto expiresAt = parseIsoWallTime(jsonText(*decoded, "tokenExpiresAt").value_or(""));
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

// --- Stored session -------------------------------------------------------------------

awaitable<bool> CustomerSessionKeeper::loadStored(std::uint64_t generation) {
  auto stored = co_await sessionStore_->read();
  if (!generation_.isCurrent(generation)) co_return false;
  if (!stored) {
    session_.reset();
    lastSaved_.reset();
    reverify_ = false;
    co_return false;
  }
  if (!session_ || !lastSaved_ || lastSaved_->view() != *stored) {
    auto decoded = decodeSession(*stored);
    if (!decoded) {
      platform::wipeString(*stored);
      co_await clearTokens();
      co_return false;
    }
    setSession(std::move(*decoded));
    lastSaved_ = SecretString(*stored);
  }
  platform::wipeString(*stored);
  co_return true;
}

awaitable<void> CustomerSessionKeeper::saveTokens(Json reply, std::function<bool()> isCurrent, bool keepUnsaved) {
  auto operation = [this, reply = std::move(reply), isCurrent = std::move(isCurrent), keepUnsaved]() mutable {
    return saveTokensOnChain(std::move(reply), std::move(isCurrent), keepUnsaved);
  };
  co_await onChain(std::move(operation));
}

awaitable<void> CustomerSessionKeeper::saveTokensOnChain(Json reply, std::function<bool()> isCurrent,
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
    session_.reset();
    lastSaved_.reset();
    co_await sessionStore_->clear();
  }
  platform::wipeString(text);
}

awaitable<void> CustomerSessionKeeper::saveUnsaved() {
  if (!unsaved_) co_return;
  auto operation = [this, text = unsaved_->copyOut()]() mutable { return saveUnsavedOnChain(std::move(text)); };
  try {
    co_await onChain(std::move(operation));
  } catch (...) {
    platform::ignoreFailure("tarvik.cloud", "the session stays unsaved; the next request tries again");
  }
}

awaitable<void> CustomerSessionKeeper::saveUnsavedOnChain(std::string text) {
  if (!unsaved_ || unsaved_->view() != text) {
    platform::wipeString(text);
    co_return;
  }
  co_await sessionStore_->write(text);
  if (unsaved_ && unsaved_->view() == text) unsaved_.reset();
  lastSaved_ = SecretString(text);
  platform::wipeString(text);
}

awaitable<void> CustomerSessionKeeper::writeForRestart() {
  auto operation = [this] { return writeForRestartOnChain(); };
  co_await onChain(std::move(operation));
}

awaitable<void> CustomerSessionKeeper::writeForRestartOnChain() {
  if (!unsaved_) co_return;
  auto text = unsaved_->copyOut();
  co_await sessionStore_->write(text);
  lastSaved_ = SecretString(text);
  unsaved_.reset();
  platform::wipeString(text);
}

awaitable<void> CustomerSessionKeeper::dropRefusedSession() {
  auto operation = [this] { return dropRefusedSessionOnChain(); };
  co_await onChain(std::move(operation));
}

awaitable<void> CustomerSessionKeeper::dropRefusedSessionOnChain() {
  auto taken = std::move(lastSaved_);
  lastSaved_.reset();
  session_.reset();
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

awaitable<void> CustomerSessionKeeper::clearTokens() {
  auto operation = [this] { return clearTokensOnChain(); };
  co_await onChain(std::move(operation));
}

awaitable<void> CustomerSessionKeeper::clearTokensOnChain() {
  session_.reset();
  lastSaved_.reset();
  unsaved_.reset();
  reverify_ = false;
  co_await clearStoredSession();
}

awaitable<void> CustomerSessionKeeper::clearStoredSession() {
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

// --- Offline copy of the account ------------------------------------------------------

awaitable<void> CustomerSessionKeeper::recordOfflineAccount(std::uint64_t generation, CustomerAccount account) {
  auto operation = [this, generation, account = std::move(account)] {
    return recordOfflineAccountOnChain(generation, account);
  };
  co_await onChain(std::move(operation));
}

awaitable<void> CustomerSessionKeeper::recordOfflineAccountOnChain(std::uint64_t generation, CustomerAccount account) {
  if (!generation_.isCurrent(generation)) co_return;
  reverify_ = false;
  const auto userId = authenticatedUserId();
  if (account.role == CustomerRole::admin) {
    if (!userId) co_return;
    Json copy = Json::object();
    copy["version"] = 2;
    copy["api"] = api_.apiBase();
    copy["userId"] = *userId;
    copy["account"] = customerProfileJson(account);
    std::string text = copy.dump();
    // The copy rarely changes between starts: an unchanged one is not written again, which
    // spares every start and refresh the keyring's write and read-back.
    std::optional<std::string> stored;
    try {
      stored = co_await offlineStore_->read();
    } catch (...) {
      if (platform::isCancellation(std::current_exception())) throw;
      // An unreadable copy is written afresh.
    }
    if (stored != text) co_await offlineStore_->write(std::move(text));
  } else {
    co_await offlineStore_->clear();
  }
}

awaitable<std::optional<CustomerSnapshot>> CustomerSessionKeeper::restoreOfflineAccount() {
  const auto userId = authenticatedUserId();
  if (!userId) co_return std::nullopt;
  const auto generation = generation_.current();
  std::optional<std::string> text;
  try {
    text = co_await offlineStore_->read();
  } catch (...) {
    co_return std::nullopt;
  }
  if (!text || !generation_.isCurrent(generation) || authenticatedUserId() != userId) co_return std::nullopt;
  auto copy = parseCustomerJson(*text);
  if (!copy || !copy->is_object()) co_return std::nullopt;
  const auto version = copy->find("version");
  if (version == copy->end() || !version->is_number_integer() ||
      (version->get<long long>() != 1 && version->get<long long>() != 2)) {
    co_return std::nullopt;
  }
  if (jsonText(*copy, "api") != api_.apiBase() || jsonText(*copy, "userId") != userId) co_return std::nullopt;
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

}  // namespace tarvik
