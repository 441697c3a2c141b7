#pragma once

#include "platform/async/clock.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// How a user signs in; the name is the wire value of "provider".
enum class LoginProvider { email, github, google };

/// The handle of one sign-in, given to the caller of `beginLogin`.
struct LoginChallenge {
  /// Identifies the sign-in in `watchLogin` and `cancelLogin`.
  std::string state;
  /// The page to open in the browser (GitHub and Google).
  std::optional<std::string> providerPage;
  /// The address the sign-in link was sent to (e-mail).
  std::optional<std::string> email;
  /// Time before the e-mail may be sent again.
  platform::Duration resendDelay{};
  bool operator==(const LoginChallenge&) const = default;
};

/// Which page the browser is shown at the end of a sign-in.
enum class CustomerLoginCallbackOutcome { succeeded, failed, pending, expired };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::LoginProvider> {
  static constexpr std::string_view type = "LoginProvider";
  static constexpr std::array<std::string_view, 3> values{"email", "github", "google"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CustomerLoginCallbackOutcome> {
  static constexpr std::string_view type = "CustomerLoginCallbackOutcome";
  static constexpr std::array<std::string_view, 4> values{"succeeded", "failed", "pending", "expired"};
};

template <>
struct std::hash<tarvik::LoginChallenge> {
  std::size_t operator()(const tarvik::LoginChallenge& c) const {
    return tarvik::platform::hashOf(c.state, c.providerPage, c.email, c.resendDelay.count());
  }
};
