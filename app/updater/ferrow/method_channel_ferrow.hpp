#pragma once

#include "app/updater/ferrow/ferrow_platform.hpp"
#include "engine/embedding/method_channel.hpp"

#include <string>

namespace tarvik {

/// `FerrowPlatform` over the method channel "ferrow" of the embedding.
class MethodChannelFerrow final : public FerrowPlatform {
 public:
  static constexpr const char* kChannelName = "ferrow";

  explicit MethodChannelFerrow(engine::BinaryMessenger& messenger) : channel_(messenger, kChannelName) {}

  /// `MissingPluginException` when the native side has no handler; `FormatError` for a
  /// reply that is neither null nor a map of texts.
  awaitable<std::optional<VersionInfoReply>> getCurrentVersionInfo() override;
  awaitable<std::optional<std::string>> getCurrentVersion() override;
  /// Sends "installUpdate" with the request's nine fields.
  awaitable<void> installVerifiedUpdate(VerifiedNativeInstallRequest request) override;
  std::unique_ptr<NativeInstallRecovery> nativeInstallRecovery() override;

  /// Refuses an empty id (`ArgumentError` on "transactionId") before sending; a null
  /// reply is a `StateError`, a reply about another transaction a `FormatError`.
  awaitable<NativeInstallTransactionStatus> resolvePendingInstallTransactionAfterExit(std::string transactionId);

  /// The argument map of "installUpdate".
  static engine::EncodableValue installArguments(const VerifiedNativeInstallRequest& request);
  /// Decodes the native side's status map; `FormatError` with the first fault.
  static NativeInstallTransactionStatus statusFromJson(const engine::EncodableValue& reply);

 private:
  engine::MethodChannel channel_;
};

/// The only recovery mode on this platform: the install commits after the application
/// has exited, and one call settles it.
class AtomicAfterExitNativeInstallRecovery final : public NativeInstallRecovery {
 public:
  explicit AtomicAfterExitNativeInstallRecovery(MethodChannelFerrow& channel) : channel_(channel) {}
  awaitable<NativeInstallTransactionStatus> resolvePendingInstallTransactionAfterExit(std::string transactionId) override;

 private:
  MethodChannelFerrow& channel_;
};

}  // namespace tarvik
