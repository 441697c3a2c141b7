#include "app/settings/preview_settings_store.hpp"

#include "app/settings/settings_preferences_chain.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

namespace {

SettingsPreferencesChain& previewSettingsChain() {
  static SettingsPreferencesChain chain;
  return chain;
}

// One chain per preferences store.
std::string previewSettingsLane(const platform::PreferencesStore& preferences) {
  return std::to_string(reinterpret_cast<std::uintptr_t>(&preferences));
}

/// Runs `write`; when it fails, reloads the preferences store from disk so it forgets the refused
/// value, then fails with `message`. A reload that fails too leaves the store marked, so the next
/// step reloads first, and its failure reaches the caller.
awaitable<void> previewSettingsWrite(platform::PreferencesStore& preferences, std::function<awaitable<void>()> write,
                                     std::string message) {
  std::exception_ptr failure;
  try {
    co_await write();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  auto& chain = previewSettingsChain();
  chain.markForReload(preferences);
  co_await preferences.reload();
  chain.clearReloadMark(preferences);
  throw platform::StateError(message, platform::errorText(failure));
}

}  // namespace

std::string_view previewReflectTimingLabel(PreviewReflectTiming timing) {
  return timing == PreviewReflectTiming::manual ? "직접 누를 때" : "저장할 때";
}

awaitable<PreviewDisplayPreferences> PreviewSettingsStore::displayPreferences() const {
  auto read = [](platform::PreferencesStore& preferences) -> awaitable<PreviewDisplayPreferences> {
    co_return PreviewDisplayPreferences{preferences.getBool(kKeepLastGoodKey).value_or(true),
                                        preferences.getBool(kShowAgentFilesKey).value_or(true)};
  };
  std::optional<PreviewDisplayPreferences> out;
  try {
    auto lane = previewSettingsLane(*preferences_);
    out = co_await previewSettingsChain().run(*preferences_, std::move(lane), std::move(read));
  } catch (const std::exception&) {
    platform::ignoreFailure("tarvik.settings", "unreadable preview settings read as the defaults");
  }
  co_return out.value_or(PreviewDisplayPreferences{});
}

awaitable<PreviewReflectTiming> PreviewSettingsStore::reflectTiming() const {
  auto read = [](platform::PreferencesStore& preferences) -> awaitable<PreviewReflectTiming> {
    const auto stored = preferences.getString(kReflectTimingKey);
    const auto timing = stored ? platform::enumFromName<PreviewReflectTiming>(*stored) : std::nullopt;
    co_return timing.value_or(PreviewReflectTiming::onSave);
  };
  std::optional<PreviewReflectTiming> out;
  try {
    auto lane = previewSettingsLane(*preferences_);
    out = co_await previewSettingsChain().run(*preferences_, std::move(lane), std::move(read));
  } catch (const std::exception&) {
    platform::ignoreFailure("tarvik.settings", "unreadable preview settings read as the defaults");
  }
  co_return out.value_or(PreviewReflectTiming::onSave);
}

awaitable<bool> PreviewSettingsStore::reflectOnSave() const {
  const auto timing = co_await reflectTiming();
  co_return timing == PreviewReflectTiming::onSave;
}

awaitable<void> PreviewSettingsStore::setReflectTiming(PreviewReflectTiming timing) const {
  auto write = [timing](platform::PreferencesStore& preferences) -> awaitable<void> {
    std::function<awaitable<void>()> set = [&preferences, timing] {
      return preferences.setString(kReflectTimingKey, std::string(platform::enumValueName(timing)));
    };
    co_await previewSettingsWrite(preferences, std::move(set), "Preview timing was not saved");
  };
  auto lane = previewSettingsLane(*preferences_);
  co_await previewSettingsChain().run(*preferences_, std::move(lane), std::move(write));
}

awaitable<void> PreviewSettingsStore::setKeepLastGood(bool value) const { return setFlag(kKeepLastGoodKey, value); }

awaitable<void> PreviewSettingsStore::setShowAgentFiles(bool value) const { return setFlag(kShowAgentFilesKey, value); }

awaitable<void> PreviewSettingsStore::setFlag(std::string_view key, bool value) const {
  auto write = [key, value](platform::PreferencesStore& preferences) -> awaitable<void> {
    std::function<awaitable<void>()> set = [&preferences, key, value] { return preferences.setBool(key, value); };
    co_await previewSettingsWrite(preferences, std::move(set), "Preview preference was not saved");
  };
  auto lane = previewSettingsLane(*preferences_);
  co_await previewSettingsChain().run(*preferences_, std::move(lane), std::move(write));
}

}  // namespace tarvik
