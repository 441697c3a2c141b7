#include "app/settings/notification_settings_store.hpp"

#include "app/settings/settings_preferences_chain.hpp"
#include "platform/base/errors.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <nlohmann/json.hpp>

namespace tarvik {

namespace {

// One chain for every instance: all of them share the one key.
constexpr const char* kLane = "notifications";

SettingsPreferencesChain& notificationStoreChain() {
  static SettingsPreferencesChain chain;
  return chain;
}

NotificationSnapshot notificationStoreRead(const platform::PreferencesStore& preferences) {
  const auto text = preferences.getString(NotificationSettingsStore::kKey);
  if (!text) return NotificationSnapshot{};
  nlohmann::ordered_json json;
  try {
    json = nlohmann::ordered_json::parse(*text);
  } catch (const nlohmann::json::exception& e) {
    throw platform::FormatError(std::string("stored notification preferences are not JSON: ") + e.what());
  }
  return NotificationSnapshot::fromJson(json);
}

}  // namespace

awaitable<NotificationSnapshot> NotificationSettingsStore::load() const {
  auto step = [](platform::PreferencesStore& preferences) -> awaitable<NotificationSnapshot> {
    co_return notificationStoreRead(preferences);
  };
  std::string lane(kLane);
  co_return co_await notificationStoreChain().run(*preferences_, std::move(lane), std::move(step));
}

awaitable<NotificationSnapshot> NotificationSettingsStore::update(Change change) const {
  auto step = [change = std::move(change)](platform::PreferencesStore& preferences) -> awaitable<NotificationSnapshot> {
    auto next = change(notificationStoreRead(preferences));
    std::exception_ptr failure;
    try {
      co_await preferences.setString(kKey, next.toJson().dump());
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      notificationStoreChain().markForReload(preferences);
      throw platform::StateError("Could not save notification preferences", platform::errorText(failure));
    }
    co_return next;
  };
  std::string lane(kLane);
  co_return co_await notificationStoreChain().run(*preferences_, std::move(lane), std::move(step));
}

}  // namespace tarvik
