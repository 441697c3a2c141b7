#pragma once

#include "platform/async/awaitable_fwd.hpp"

#include <optional>
#include <stdexcept>
#include <string>

namespace ferrow {

/// An install the application asks for once its stage is verified: the nine fields of
/// "installUpdate", as the application sent them.
struct InstallRequest {
  std::string stagingPath;
  std::string expectedPackageId;
  std::string updateVersion;
  /// Decimal digits, or none.
  std::optional<std::string> updateBuildNumber;
  std::string platform;
  std::string channel;
  std::string expectedArtifactSha256;
  std::string stageProvenanceSha256;
  std::string transactionId;

  bool operator==(const InstallRequest&) const = default;
};

/// How the install helper saw one transaction end, in its own words ("completed",
/// "succeeded"); the application decides what they mean.
struct TransactionStatus {
  std::string transactionId;
  std::string state;
  std::string resultCode;

  bool operator==(const TransactionStatus&) const = default;
};

/// A refusal of the install helper, with the code the updater channel answers with.
class HelperClientError : public std::runtime_error {
 public:
  HelperClientError(std::string code, const std::string& message, std::string reason = {})
      : std::runtime_error(message), code_(std::move(code)), reason_(std::move(reason)) {}
  const std::string& code() const { return code_; }
  /// For "helper-refused": the helper's own reason code when it said why, else empty.
  const std::string& reason() const { return reason_; }

 private:
  std::string code_;
  std::string reason_;
};

/// The install helper as the updater's native side reaches it.
class HelperClient {
 public:
  virtual ~HelperClient() = default;
  /// Completes when the helper accepted the transaction; `HelperClientError` otherwise.
  virtual tarvik::awaitable<void> installUpdate(InstallRequest request) = 0;
  /// How the transaction ended once the application had exited.
  virtual tarvik::awaitable<TransactionStatus> resolvePendingInstallTransactionAfterExit(std::string transactionId) = 0;
};

}  // namespace ferrow
