#pragma once

#include "app/contracts/wire/iso_time.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The record that links an install hand-off to the next start of the application: what
/// was handed over, and the transaction the native side was asked to commit.
struct UpdateInstallRecoveryMarker {
  Microseconds createdAt{};
  std::string packageVersion;
  std::string platform;
  std::string channel;
  std::optional<std::string> appVersion;
  std::optional<std::string> updateVersion;
  std::optional<std::int64_t> updateBuildNumber;
  std::optional<std::string> expectedPackageId;
  std::optional<std::string> stagingPath;
  std::optional<std::string> stageProvenanceSha256;
  std::optional<std::string> diagnosticsText;
  std::optional<std::string> transactionId;

  bool operator==(const UpdateInstallRecoveryMarker&) const = default;

  /// A new marker for a hand-off, on the updater's channel "stable" and platform (texts
  /// trimmed). `ArgumentError` naming the field, carrying the value as given, for a
  /// transaction id that is not a lower-case UUID, a blank required text or a digest
  /// that is not 64 lower-case hex digits.
  static UpdateInstallRecoveryMarker pendingV3(std::optional<std::string> appVersion, Microseconds createdAt,
                                               std::optional<std::string> diagnosticsText,
                                               std::string_view expectedPackageId,
                                               std::string_view stageProvenanceSha256, std::string_view stagingPath,
                                               std::string_view transactionId,
                                               std::optional<std::int64_t> updateBuildNumber,
                                               std::string_view updateVersion, std::string_view platform = "linux");

  /// The stored text: one compact JSON object, the twelve keys in field order, absent
  /// texts as null.
  std::string encode() const;
  /// Reads the stored text; `FormatError` with the first fault (text that is not JSON,
  /// a missing or mistyped key, a date that does not parse).
  static UpdateInstallRecoveryMarker decode(std::string_view text);
};

/// True when `readBack` is present and equal to `written` in every field.
bool sameRecoveryMarker(const UpdateInstallRecoveryMarker& written,
                        const std::optional<UpdateInstallRecoveryMarker>& readBack);

/// A marker that was written and read back unchanged: the only source of an install request.
class PersistedInstallTransaction {
 public:
  const UpdateInstallRecoveryMarker& marker() const { return marker_; }

  /// `StateError` "Recovery marker readback did not match the write." unless the two are
  /// the same.
  friend PersistedInstallTransaction persistedInstallTransactionFromExactReadback(
      const std::optional<UpdateInstallRecoveryMarker>& readBack, const UpdateInstallRecoveryMarker& written);

 private:
  explicit PersistedInstallTransaction(UpdateInstallRecoveryMarker marker) : marker_(std::move(marker)) {}
  UpdateInstallRecoveryMarker marker_;
};

PersistedInstallTransaction persistedInstallTransactionFromExactReadback(
    const std::optional<UpdateInstallRecoveryMarker>& readBack, const UpdateInstallRecoveryMarker& written);

/// Where the pending-install marker is kept, bound to the channel "stable".
class UpdateRecoveryStore {
 public:
  virtual ~UpdateRecoveryStore() = default;
  /// The stored marker of the channel "stable"; an unreadable one is moved aside and
  /// reads as none.
  virtual awaitable<std::optional<UpdateInstallRecoveryMarker>> readPendingInstall() = 0;
  virtual awaitable<void> writePendingInstall(UpdateInstallRecoveryMarker marker) = 0;
  virtual awaitable<void> clearPendingInstall() = 0;
};

/// "tarvik.update.pending_install." and the channel.
std::string pendingInstallKeyOf(std::string_view channel);
/// "tarvik.update.pending_install_unreadable." and the channel.
std::string unreadablePendingInstallKeyOf(std::string_view channel);

}  // namespace tarvik
