#pragma once

#include "platform/async/awaitable.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::platform {
class PreferencesStore;
}

namespace tarvik {

/// The terminals' preferences: the shell they run and the lines each keeps. Reads never fail: a
/// value that is missing, of another type or not among the accepted ones reads as the default. A
/// write of a value that is not accepted is ignored. A refused write fails with StateError (its
/// Korean sentence as the code) and the preferences store is reloaded from disk, so later reads do
/// not answer the value that was not saved. The preferences store must outlive every call. Loop
/// thread only.
class TerminalSettingsStore {
 public:
  static constexpr std::string_view kShellKey = "tarvik.terminal.shell";
  static constexpr std::string_view kScrollbackKey = "tarvik.terminal.scrollback_lines";
  static constexpr std::array<std::string_view, 7> kShellIds{"system", "zsh",        "bash", "fish",
                                                             "pwsh",   "powershell", "cmd"};
  static constexpr std::array<std::int64_t, 5> kScrollbackChoices{1000, 5000, 10000, 20000, 50000};
  static constexpr std::string_view kDefaultShellId = "system";
  static constexpr std::int64_t kDefaultScrollbackLines = 10000;
  static constexpr std::string_view kShellNotSaved = "셸 설정을 저장하지 못했어요. 다시 골라 주세요.";
  static constexpr std::string_view kScrollbackNotSaved = "터미널 설정을 저장하지 못했어요. 다시 골라 주세요.";

  explicit TerminalSettingsStore(platform::PreferencesStore& preferences) : preferences_(&preferences) {}

  std::string shellId() const;
  std::int64_t scrollbackLines() const;
  awaitable<void> setShellId(std::string id) const;
  awaitable<void> setScrollbackLines(std::int64_t lines) const;

  static bool isShellId(std::string_view id);

 private:
  platform::PreferencesStore* preferences_;
};

}  // namespace tarvik
