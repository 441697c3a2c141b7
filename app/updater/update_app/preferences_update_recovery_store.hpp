#pragma once

#include "app/updater/ferrow/core/update_install_recovery_marker.hpp"

#include <string>
#include <string_view>

namespace tarvik::platform {
class PreferencesStore;
}

namespace tarvik {

/// The pending-install marker in the application's preferences, under
/// "tarvik.update.pending_install.stable". Holds nothing itself: every operation goes to
/// the store. A stored text that cannot be read is moved to
/// "tarvik.update.pending_install_unreadable.stable" and reads as no marker; a marker of
/// another channel reads as none and stays.
class PreferencesUpdateRecoveryStore final : public UpdateRecoveryStore {
 public:
  explicit PreferencesUpdateRecoveryStore(platform::PreferencesStore& preferences) : preferences_(preferences) {}

  static std::string keyOf(std::string_view channel) { return pendingInstallKeyOf(channel); }

  awaitable<std::optional<UpdateInstallRecoveryMarker>> readPendingInstall() override;
  /// `StateError` "Recovery marker could not be stored." when the store fails to write.
  awaitable<void> writePendingInstall(UpdateInstallRecoveryMarker marker) override;
  /// `StateError` "Recovery marker could not be cleared." when the store fails to write.
  awaitable<void> clearPendingInstall() override;

 private:
  platform::PreferencesStore& preferences_;
};

}  // namespace tarvik
