#include "app/settings/agent_settings_store.hpp"

#include "app/settings/containment_bubblewrap.hpp"
#include "app/settings/preference_write_lane.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/base/errors.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <nlohmann/json.hpp>

namespace tarvik {

namespace {

constexpr const char* kSingleLineMessage = "실행 경로와 모델은 한 줄로 입력해 주세요.";
constexpr const char* kProfileNotSaved = "에이전트 설정을 저장하지 못했습니다.";
constexpr const char* kDefaultNotSaved = "기본 에이전트를 저장하지 못했습니다.";
// Profiles and the default are written together; one lane keeps a failed write's restore
// from undoing a later save.
constexpr const char* kAgentLaneKey = "tarvik.agents";

bool isSingleLine(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

}  // namespace

std::string AgentSettingsStore::profileKey(CodingAgent agent) {
  return std::string(kProfileKeyPrefix) + std::string(codingAgentName(agent));
}

engine::ValueNotifier<int>& AgentSettingsStore::revision() {
  static engine::ValueNotifier<int> counter(0);
  return counter;
}

awaitable<AgentProfiles> AgentSettingsStore::load() const {
  AgentProfiles profiles;
  for (const auto agent : kCodingAgents) {
    const auto key = profileKey(agent);
    std::string text = "{}";
    if (preferences_->containsKey(key)) {
      auto stored = preferences_->getString(key);
      if (!stored) throw platform::FormatError(key + " does not hold text");
      text = std::move(*stored);
    }
    nlohmann::ordered_json json;
    try {
      json = nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
      throw platform::FormatError(key + " does not hold JSON: " + error.what());
    }
    profiles.emplace(agent, AgentLaunchProfile::fromJson(agent, json));
  }
  co_return profiles;
}

awaitable<CodingAgent> AgentSettingsStore::defaultAgent() const {
  const auto key = std::string(kDefaultAgentKey);
  if (!preferences_->containsKey(key)) co_return CodingAgent::codex;
  const auto stored = preferences_->getString(key);
  if (!stored) throw platform::FormatError(key + " does not hold text");
  for (const auto agent : kCodingAgents) {
    if (*stored == codingAgentName(agent)) co_return agent;
  }
  co_return CodingAgent::codex;
}

awaitable<void> AgentSettingsStore::save(AgentLaunchProfile profile, bool makeDefault) const {
  if (!isSingleLine(profile.command()) || !isSingleLine(profile.model)) {
    throw platform::ArgumentError("profile", kSingleLineMessage);
  }
  auto step = [this, profile = std::move(profile), makeDefault]() { return saveNow(profile, makeDefault); };
  co_await preferenceWriteLane().run(kAgentLaneKey, std::move(step));
}

awaitable<void> AgentSettingsStore::saveNow(AgentLaunchProfile profile, bool makeDefault) const {
  try {
    co_await writePreferenceOrRestore(*preferences_, profileKey(profile.agent), profile.toJson().dump());
  } catch (const std::exception& error) {
    throw platform::StateError(kProfileNotSaved, platform::errorText(error));
  }
  if (makeDefault && profile.enabled) {
    try {
      co_await writePreferenceOrRestore(*preferences_, std::string(kDefaultAgentKey),
                                        std::string(codingAgentName(profile.agent)));
    } catch (const std::exception& error) {
      throw platform::StateError(kDefaultNotSaved, platform::errorText(error));
    }
  }
  auto& counter = revision();
  counter.setValue(counter.value() + 1);
}

bool AgentSettingsStore::allowUncontained() const {
  return preferences_->getBool(BubblewrapContainment::kAllowUncontainedKey).value_or(false);
}

awaitable<void> AgentSettingsStore::setAllowUncontained(bool allowed) const {
  const auto key = std::string(BubblewrapContainment::kAllowUncontainedKey);
  const auto earlier = preferences_->getBool(key);
  try {
    co_await preferences_->setBool(key, allowed);
  } catch (const std::exception& error) {
    // Not written later by someone else's change either.
    if (earlier) {
      (void)preferences_->setBool(key, *earlier);
    } else {
      (void)preferences_->remove(key);
    }
    throw platform::StateError(kProfileNotSaved, platform::errorText(error));
  }
}

}  // namespace tarvik
