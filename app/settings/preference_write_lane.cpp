#include "app/settings/preference_write_lane.hpp"

#include "platform/async/serial_lane.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <exception>
#include <optional>

namespace tarvik {

platform::SerialLane& preferenceWriteLane() {
  // Never destroyed: a write may still be queued while the program exits.
  static auto* lane = new platform::SerialLane();
  return *lane;
}

awaitable<void> writePreferenceOrRestore(platform::PreferencesStore& preferences, std::string key, std::string text) {
  const bool existed = preferences.containsKey(key);
  const auto earlier = preferences.getString(key);
  std::exception_ptr failure;
  try {
    co_await preferences.setString(key, std::move(text));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // Whether this restoring write reaches the disk is the store's business: it holds the
  // values the file should have again, and the next change writes them.
  if (earlier) {
    (void)preferences.setString(key, *earlier);
  } else if (!existed) {
    (void)preferences.remove(key);
  }
  std::rethrow_exception(failure);
}

}  // namespace tarvik
