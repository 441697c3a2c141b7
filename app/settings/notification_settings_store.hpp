#pragma once

#include "app/settings/notification_preferences.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <string_view>

namespace tarvik::platform {
class PreferencesStore;
}

namespace tarvik {

/// Reads and writes the notification snapshot under "tarvik.notifications.v1" of the preferences
/// store. Holds nothing but the preferences store, which must outlive it.
///
/// Every `load` and `update` of every instance in the process runs on one serial chain, so a read
/// never sees a half-applied change and changes apply in call order. A write that fails marks its
/// preferences store: the next step reloads it from disk first, so it never builds on a change that
/// is not on disk. Loop thread only.
class NotificationSettingsStore {
 public:
  static constexpr std::string_view kKey = "tarvik.notifications.v1";
  using Change = std::function<NotificationSnapshot(const NotificationSnapshot&)>;

  explicit NotificationSettingsStore(platform::PreferencesStore& preferences) : preferences_(&preferences) {}

  /// The stored snapshot, or the default one when nothing is stored. A stored value that is not a
  /// valid snapshot fails with FormatError and is left as it is.
  awaitable<NotificationSnapshot> load() const;
  /// Reads the snapshot, applies `change`, writes the result and answers it. A refused write fails
  /// with StateError "Could not save notification preferences".
  awaitable<NotificationSnapshot> update(Change change) const;

 private:
  platform::PreferencesStore* preferences_;
};

}  // namespace tarvik
