#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/serial_lane.hpp"

#include <set>
#include <string>
#include <type_traits>
#include <utility>

namespace tarvik::platform {
class PreferencesStore;
}

namespace tarvik {

/// The steps of a settings store over the preferences store: one at a time per lane, in call order,
/// each reloading the preferences store from disk first when a write of a step before it failed (so
/// no step builds on a change that never reached the disk).
///
/// Preferences stores are marked by address: a later store at the same address only reloads once
/// more than it needed to. Loop thread only.
class SettingsPreferencesChain {
 public:
  /// Runs `body(preferences)` (a callable returning an awaitable) as the next step of `lane`.
  template <class F>
  auto run(platform::PreferencesStore& preferences, std::string lane, F body)
      -> std::invoke_result_t<F&, platform::PreferencesStore&> {
    using Result = std::invoke_result_t<F&, platform::PreferencesStore&>;
    auto step = [this, &preferences, body = std::move(body)]() mutable -> Result {
      co_await reloadIfMarked(preferences);
      co_return co_await body(preferences);
    };
    return lane_.run(std::move(lane), std::move(step));
  }

  void markForReload(const platform::PreferencesStore& preferences) { marks_.insert(&preferences); }
  void clearReloadMark(const platform::PreferencesStore& preferences) { marks_.erase(&preferences); }
  /// Reloads `preferences` when marked, then clears the mark; a failed reload keeps it.
  awaitable<void> reloadIfMarked(platform::PreferencesStore& preferences);

 private:
  platform::SerialLane lane_;
  std::set<const platform::PreferencesStore*> marks_;
};

}  // namespace tarvik
