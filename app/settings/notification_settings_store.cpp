#include "app/settings/notification_settings_store.hpp"

#include "platform/async/serial_lane.hpp"
#include "platform/base/errors.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <nlohmann/json.hpp>

#include <set>

namespace tarvik {

namespace {

constexpr const char* kLane = "notifications";

platform::SerialLane& notificationStoreChain() {
  static platform::SerialLane chain;
  return chain;
}

// Preferences stores whose last write failed. Kept by address: a later store at the
// same address only reloads once more than it needed to.
std::set<const platform::PreferencesStore*>& notificationStoreReloadMarks() {
  static std::set<const platform::PreferencesStore*> marks;
  return marks;
}

awaitable<void> notificationStoreReloadIfMarked(platform::PreferencesStore& preferences) {
  auto& marks = notificationStoreReloadMarks();
  if (!marks.contains(&preferences)) co_return;
  co_await preferences.reload();
  marks.erase(&preferences);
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
  auto* preferences = preferences_;
  auto step = [preferences]() -> awaitable<NotificationSnapshot> {
    co_await notificationStoreReloadIfMarked(*preferences);
    co_return notificationStoreRead(*preferences);
  };
  std::string lane(kLane);
  co_return co_await notificationStoreChain().run(std::move(lane), std::move(step));
}

awaitable<NotificationSnapshot> NotificationSettingsStore::update(Change change) const {
  auto* preferences = preferences_;
  auto step = [preferences, change = std::move(change)]() -> awaitable<NotificationSnapshot> {
        co_await notificationStoreReloadIfMarked(*preferences);
        auto next = change(notificationStoreRead(*preferences));
        std::exception_ptr failure;
        try {
          co_await preferences->setString(kKey, next.toJson().dump());
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure) {
          notificationStoreReloadMarks().insert(preferences);
          throw platform::StateError("Could not save notification preferences", platform::errorText(failure));
        }
        co_return next;
  };
  std::string lane(kLane);
  co_return co_await notificationStoreChain().run(std::move(lane), std::move(step));
}

}  // namespace tarvik
