#pragma once

#include "platform/async/awaitable.hpp"

#include <string>

namespace tarvik::platform {
class PreferencesStore;
class SerialLane;
}  // namespace tarvik::platform

namespace tarvik {

/// The lane on which the settings stores run their read-change-write steps, keyed by the
/// preference key they rewrite: a write that reads a value never interleaves with another
/// write of that value, also across waits for the disk. Loop thread only.
platform::SerialLane& preferenceWriteLane();

/// Sets `key` to `text` and waits until a file holding it is on disk. When that write
/// fails, the key gets its earlier value back in memory (or is removed again) so the
/// refused change is not written later by someone else's change, and the failure is
/// rethrown. Run it on `preferenceWriteLane()`: restoring is only sound when nobody
/// changed the key in between.
awaitable<void> writePreferenceOrRestore(platform::PreferencesStore& preferences, std::string key, std::string text);

}  // namespace tarvik
