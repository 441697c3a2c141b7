#pragma once

#include "app/updater/update_app/ferrow_platform.hpp"

#include <stdexcept>
#include <string>

namespace tarvik {

/// A refusal of the install helper, with the code the updater channel answers with.
class HelperClientError : public std::runtime_error {
 public:
  HelperClientError(std::string code, const std::string& message) : std::runtime_error(message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

/// The install helper as the updater's native side reaches it.
class HelperClient {
 public:
  virtual ~HelperClient() = default;
  /// Completes when the helper accepted the transaction; `HelperClientError` otherwise.
  virtual awaitable<void> installUpdate(VerifiedNativeInstallRequest request) = 0;
  /// How the transaction ended once the application had exited.
  virtual awaitable<NativeInstallTransactionStatus> resolvePendingInstallTransactionAfterExit(
      std::string transactionId) = 0;
};

/// The port while this build has no install helper: every call is refused with
/// "helper-unavailable", so the updater still checks, downloads and stages.
class UnavailableHelperClient final : public HelperClient {
 public:
  static constexpr const char* kCode = "helper-unavailable";
  awaitable<void> installUpdate(VerifiedNativeInstallRequest request) override;
  awaitable<NativeInstallTransactionStatus> resolvePendingInstallTransactionAfterExit(std::string transactionId) override;
};

}  // namespace tarvik
