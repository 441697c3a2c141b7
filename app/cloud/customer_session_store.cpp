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

DesktopAnalyticsInstallationStore::DesktopAnalyticsInstallationStore(CredentialVault& vault,
                                                                     const std::string& apiBaseAddress)
    : vault_(vault), key_(CredentialKey::raw("com.tarvik-hq.tarvik.analytics-installation", apiOriginOf(apiBaseAddress))) {}

awaitable<std::optional<std::string>> DesktopAnalyticsInstallationStore::read() { return vault_.lookup(key_); }

awaitable<void> DesktopAnalyticsInstallationStore::write(std::string id) { return vault_.store(key_, std::move(id)); }

}  // namespace tarvik
