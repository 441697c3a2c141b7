#include "app/updater/update_app/preferences_update_recovery_store.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/prefs/preferences_store.hpp"

namespace tarvik {

namespace {
constexpr std::string_view kRecoveryChannel = "stable";
}

awaitable<std::optional<UpdateInstallRecoveryMarker>> PreferencesUpdateRecoveryStore::readPendingInstall() {
  const auto key = keyOf(kRecoveryChannel);
  const auto text = preferences_.getString(key);
  if (!text) co_return std::nullopt;
  std::optional<UpdateInstallRecoveryMarker> marker;
  try {
    marker = UpdateInstallRecoveryMarker::decode(*text);
  } catch (const platform::FormatError&) {
    marker.reset();
  }
  if (!marker) {
    // Kept aside for a person to look at; the updater never reads it again.
    try {
      co_await preferences_.setString(unreadablePendingInstallKeyOf(kRecoveryChannel), *text);
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.update.recovery",
                              "the unreadable pending install is removed even if its copy for a person fails");
    }
    try {
      co_await preferences_.remove(key);
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.update.recovery",
                              "an unreadable pending install left in place is set aside again next time");
    }
    co_return std::nullopt;
  }
  if (marker->channel != kRecoveryChannel) co_return std::nullopt;
  co_return marker;
}

awaitable<void> PreferencesUpdateRecoveryStore::writePendingInstall(UpdateInstallRecoveryMarker marker) {
  bool failed = false;
  try {
    co_await preferences_.setString(keyOf(marker.channel), marker.encode());
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) throw platform::StateError("Recovery marker could not be stored.");
}

awaitable<void> PreferencesUpdateRecoveryStore::clearPendingInstall() {
  const auto key = keyOf(kRecoveryChannel);
  if (!preferences_.containsKey(key)) co_return;
  bool failed = false;
  try {
    co_await preferences_.remove(key);
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) throw platform::StateError("Recovery marker could not be cleared.");
}

}  // namespace tarvik
