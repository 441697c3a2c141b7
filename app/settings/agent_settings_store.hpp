#pragma once

#include "app/settings/agent_launch_profile.hpp"
#include "platform/async/awaitable.hpp"

#include <map>
#include <string>
#include <string_view>

namespace tarvik::platform {
class PreferencesStore;
}
namespace tarvik::engine {
template <class T>
class ValueNotifier;
}

namespace tarvik {

/// The three agents' profiles, ordered codex, claude, opencode.
using AgentProfiles = std::map<CodingAgent, AgentLaunchProfile>;

/// The agents' launch profiles and the default agent, kept in the preferences store. It
/// holds nothing of its own: every call reads the store afresh, so any number of copies
/// over one preferences store agree. Loop thread only.
class AgentSettingsStore {
 public:
  static constexpr std::string_view kProfileKeyPrefix = "tarvik.agents.profiles.v1.";
  static constexpr std::string_view kDefaultAgentKey = "tarvik.agents.default";

  /// `preferences` must outlive the store.
  explicit AgentSettingsStore(platform::PreferencesStore& preferences) : preferences_(&preferences) {}

  static std::string profileKey(CodingAgent agent);

  /// All three profiles; an agent without a stored profile gets the defaults. A stored
  /// value that is not a JSON object, or a member of the wrong type, fails the whole load
  /// with `FormatError`.
  awaitable<AgentProfiles> load() const;
  /// The agent named exactly by the stored default, else codex; whether it is enabled
  /// does not matter.
  awaitable<CodingAgent> defaultAgent() const;
  /// Writes the profile and, when asked and the profile is enabled, makes its agent the
  /// default. An executable or model with a line break or NUL is refused with
  /// `ArgumentError` before anything is written. A write the preferences store refuses
  /// fails with `StateError` and leaves that value as it was; a profile written before
  /// the default failed stays written. Saves run one at a time.
  awaitable<void> save(AgentLaunchProfile profile, bool makeDefault) const;

  /// The switch "격리 없이 실행 허용": agents may start uncontained where bubblewrap is
  /// missing. Off unless stored as true.
  bool allowUncontained() const;
  /// A refused write fails with `StateError` and leaves the switch as it was.
  awaitable<void> setAllowUncontained(bool allowed) const;

  /// Raised by one after every successful save, process-wide.
  static engine::ValueNotifier<int>& revision();

 private:
  awaitable<void> saveNow(AgentLaunchProfile profile, bool makeDefault) const;

  platform::PreferencesStore* preferences_;
};

}  // namespace tarvik
