#pragma once

#include "app/cloud/login_challenge.hpp"

#include <string>
#include <string_view>

namespace tarvik {

/// The small page the browser shows when it returns from a sign-in: self-contained (one
/// inline style sheet, one inline script, no outside resource) and locked down by a
/// content-security policy that allows exactly those two by hash.
class CustomerLoginCallbackPage {
 public:
  explicit CustomerLoginCallbackPage(CustomerLoginCallbackOutcome outcome) : outcome_(outcome) {}

  std::string html() const;
  std::string contentSecurityPolicy() const;

  /// The exact texts embedded in the page (and hashed into the policy).
  static std::string_view styleSheet();
  static std::string_view script();

  /// "sha256-" and the standard base64 of the SHA-256 of `text`.
  static std::string hashOf(std::string_view text);
  /// The policy for a page with the given style sheet and script.
  static std::string policyFor(std::string_view style, std::string_view script);

 private:
  CustomerLoginCallbackOutcome outcome_;
};

}  // namespace tarvik
