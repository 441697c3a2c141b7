#pragma once

#include "platform/base/hash.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// A sign-in link from the e-mail: "tarvik://desktop/auth/email#token=…&state=…", or the
/// same fragment on "https://<web host>/desktop/auth/email".
struct CustomerLoginLink {
  std::string token;
  std::string state;
  bool operator==(const CustomerLoginLink&) const = default;

  /// None unless `uri` is a login link: no user information, no query, one of the two
  /// forms (the https form only on `webHost`, port 443), and "token" and "state" in the
  /// fragment, each 43 characters of [A-Za-z0-9_-].
  static std::optional<CustomerLoginLink> parse(std::string_view uri, const std::optional<std::string>& webHost);
};

/// The host on which https login links are accepted: that of the web origin when it is
/// https, else none.
std::optional<std::string> loginLinkWebHost(const std::optional<std::string>& webOrigin);

}  // namespace tarvik

template <>
struct std::hash<tarvik::CustomerLoginLink> {
  std::size_t operator()(const tarvik::CustomerLoginLink& l) const { return tarvik::platform::hashOf(l.token, l.state); }
};
