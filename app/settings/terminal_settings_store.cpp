#include "app/settings/terminal_settings_store.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <algorithm>
#include <exception>

namespace tarvik {

namespace {

/// Awaits a write; when it is refused, reloads the preferences store so it forgets the value and
/// fails with `message`.
awaitable<void> terminalSettingsWrite(platform::PreferencesStore& preferences, awaitable<void> write,
                                      std::string_view message) {
  std::exception_ptr failure;
  try {
    co_await std::move(write);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  try {
    co_await preferences.reload();
  } catch (const std::exception&) {
    platform::ignoreFailure("tarvik.settings",
                            "the refused value stays in memory until a later write or reload succeeds");
  }
  throw platform::StateError(std::string(message), platform::errorText(failure));
}

}  // namespace

bool TerminalSettingsStore::isShellId(std::string_view id) {
  return std::find(kShellIds.begin(), kShellIds.end(), id) != kShellIds.end();
}

std::string TerminalSettingsStore::shellId() const {
  const auto stored = preferences_->getString(kShellKey);
  return stored && isShellId(*stored) ? *stored : std::string(kDefaultShellId);
}

std::int64_t TerminalSettingsStore::scrollbackLines() const {
  const auto stored = preferences_->getInt(kScrollbackKey);
  const bool accepted =
      stored && std::find(kScrollbackChoices.begin(), kScrollbackChoices.end(), *stored) != kScrollbackChoices.end();
  return accepted ? *stored : kDefaultScrollbackLines;
}

awaitable<void> TerminalSettingsStore::setShellId(std::string id) const {
  if (!isShellId(id)) co_return;
  auto write = preferences_->setString(kShellKey, std::move(id));
  co_await terminalSettingsWrite(*preferences_, std::move(write), kShellNotSaved);
}

awaitable<void> TerminalSettingsStore::setScrollbackLines(std::int64_t lines) const {
  if (std::find(kScrollbackChoices.begin(), kScrollbackChoices.end(), lines) == kScrollbackChoices.end()) co_return;
  auto write = preferences_->setInt(kScrollbackKey, lines);
  co_await terminalSettingsWrite(*preferences_, std::move(write), kScrollbackNotSaved);
}

}  // namespace tarvik
