#pragma once

#include "app/updater/ferrow/core/feed/desktop_version_info.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/base/enum_names.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

/// The install request the application hands to the native side once a stage is verified.
struct VerifiedNativeInstallRequest {
  std::string stagingPath;
  std::string expectedPackageId;
  std::string updateVersion;
  std::optional<std::int64_t> updateBuildNumber;
  std::string platform;
  std::string channel;
  std::string expectedArtifactSha256;
  std::string stageProvenanceSha256;
  std::string transactionId;

  bool operator==(const VerifiedNativeInstallRequest&) const = default;
};

enum class NativeInstallTransactionState {
  unknown,
  prepared,
  commitAccepted,
  completed,
  cancelled,
  expired,
  rolledBack,
  manualActionRequired,
};

enum class NativeInstallTransactionResultCode {
  none,
  accepted,
  succeeded,
  rejected,
  endpointUnavailable,
  authenticationFailed,
  invalidResponse,
  recoveryRequired,
  relaunchFailure,
};

/// What the native side knows of one install transaction.
struct NativeInstallTransactionStatus {
  std::string transactionId;
  NativeInstallTransactionState state = NativeInstallTransactionState::unknown;
  NativeInstallTransactionResultCode resultCode = NativeInstallTransactionResultCode::none;

  bool operator==(const NativeInstallTransactionStatus&) const = default;
};

/// How the native side settles an install after the application has exited.
class NativeInstallRecovery {
 public:
  virtual ~NativeInstallRecovery() = default;
  virtual awaitable<NativeInstallTransactionStatus> resolvePendingInstallTransactionAfterExit(
      std::string transactionId) = 0;
};

/// The updater's native side, replaceable in tests.
class FerrowPlatform {
 public:
  /// "version" and "buildNumber" of the running executable; text or null each.
  using VersionInfoReply = std::map<std::string, std::optional<std::string>>;

  virtual ~FerrowPlatform() = default;
  virtual awaitable<std::optional<VersionInfoReply>> getCurrentVersionInfo() = 0;
  virtual awaitable<std::optional<std::string>> getCurrentVersion() = 0;
  /// Completes without error only when the native side accepted the request.
  virtual awaitable<void> installVerifiedUpdate(VerifiedNativeInstallRequest request) = 0;
  /// A new recovery mode bound to this platform object.
  virtual std::unique_ptr<NativeInstallRecovery> nativeInstallRecovery() = 0;
};

/// The running application's version: "getCurrentVersionInfo", falling back to the build
/// number of "getCurrentVersion" when the native side has no handler or answers null.
/// `FormatError` when the version text is not a version; other errors propagate.
awaitable<std::optional<DesktopVersionInfo>> currentVersionInfo(FerrowPlatform& platform);

/// The updater facade the update service reads the running version through.
class Ferrow {
 public:
  explicit Ferrow(FerrowPlatform& platform) : platform_(platform) {}
  awaitable<std::optional<DesktopVersionInfo>> getCurrentVersionInfo();

 private:
  FerrowPlatform& platform_;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::NativeInstallTransactionState> {
  static constexpr std::string_view type = "NativeInstallTransactionState";
  static constexpr std::array<std::string_view, 8> values{
      "unknown", "prepared", "commitAccepted", "completed", "cancelled", "expired", "rolledBack", "manualActionRequired"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::NativeInstallTransactionResultCode> {
  static constexpr std::string_view type = "NativeInstallTransactionResultCode";
  static constexpr std::array<std::string_view, 9> values{
      "none",          "accepted",       "succeeded",        "rejected",       "endpointUnavailable",
      "authenticationFailed", "invalidResponse", "recoveryRequired", "relaunchFailure"};
};
