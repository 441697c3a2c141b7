#include "app/settings/settings_preferences_chain.hpp"

#include "platform/prefs/preferences_store.hpp"

namespace tarvik {

awaitable<void> SettingsPreferencesChain::reloadIfMarked(platform::PreferencesStore& preferences) {
  if (!marks_.contains(&preferences)) co_return;
  co_await preferences.reload();
  marks_.erase(&preferences);
}

}  // namespace tarvik
