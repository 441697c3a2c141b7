#include "app/cloud/customer_session_store.hpp"

#include "platform/base/errors.hpp"

#include <boost/url/parse.hpp>

namespace tarvik {

std::string apiOriginOf(const std::string& apiBaseAddress) {
  auto parsed = boost::urls::parse_uri(apiBaseAddress);
  if (!parsed || parsed->encoded_host().empty()) throw platform::ArgumentError("apiBaseAddress", "not an absolute URL");
  std::string origin(parsed->scheme());
  origin += "://";
  origin += parsed->encoded_host_and_port();
  return origin;
}

namespace {
std::string serviceFor(CustomerSessionEntry entry) {
  switch (entry) {
    case CustomerSessionEntry::offline:
      return "com.tarvik-hq.tarvik.customer-offline-account";
    case CustomerSessionEntry::pending:
      return "com.tarvik-hq.tarvik.customer-pending-login";
    case CustomerSessionEntry::session:
      break;
  }
  return "com.tarvik-hq.tarvik.customer-session";
}
}  // namespace

DesktopCustomerSessionStore::DesktopCustomerSessionStore(CredentialVault& vault, const std::string& apiBaseAddress,
                                                         CustomerSessionEntry entry)
    : vault_(vault), key_(CredentialKey::raw(serviceFor(entry), apiOriginOf(apiBaseAddress))) {}

awaitable<std::optional<std::string>> DesktopCustomerSessionStore::read() { return vault_.lookup(key_); }

awaitable<void> DesktopCustomerSessionStore::write(std::string text) { return vault_.store(key_, std::move(text)); }

awaitable<void> DesktopCustomerSessionStore::clear() { return vault_.clear(key_); }

namespace {

// Holds the store for as long as the read runs, whoever asked for it.
awaitable<std::optional<platform::SecretString>> readKept(std::shared_ptr<CustomerSessionStore> store) {
  auto text = co_await store->read();
  if (!text) co_return std::nullopt;
  std::optional<platform::SecretString> kept(std::in_place, *text);
  platform::wipeString(*text);
  co_return kept;
}

}  // namespace

EarlyReadSessionStore::EarlyReadSessionStore(boost::asio::any_io_executor executor,
                                             std::shared_ptr<CustomerSessionStore> inner)
    : inner_(std::move(inner)),
      early_(platform::SharedResult<std::optional<platform::SecretString>>::start(std::move(executor),
                                                                                  readKept(inner_))) {}

awaitable<std::optional<std::string>> EarlyReadSessionStore::read() {
  if (!early_) co_return co_await inner_->read();
  auto early = std::move(*early_);
  early_.reset();
  auto kept = co_await early.get();
  if (!kept) co_return std::nullopt;
  co_return kept->copyOut();
}

awaitable<void> EarlyReadSessionStore::write(std::string text) {
  early_.reset();
  co_await inner_->write(std::move(text));
}

awaitable<void> EarlyReadSessionStore::clear() {
  early_.reset();
  co_await inner_->clear();
}

DesktopAnalyticsInstallationStore::DesktopAnalyticsInstallationStore(CredentialVault& vault,
                                                                     const std::string& apiBaseAddress)
    : vault_(vault), key_(CredentialKey::raw("com.tarvik-hq.tarvik.analytics-installation", apiOriginOf(apiBaseAddress))) {}

awaitable<std::optional<std::string>> DesktopAnalyticsInstallationStore::read() { return vault_.lookup(key_); }

awaitable<void> DesktopAnalyticsInstallationStore::write(std::string id) { return vault_.store(key_, std::move(id)); }

}  // namespace tarvik
