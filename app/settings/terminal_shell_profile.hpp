#pragma once

#include "app/settings/terminal_settings_store.hpp"
#include "app/settings/terminal_shell_catalog.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

class ProcessLauncher;

/// What a workspace's terminals run: the chosen shell, the PATH that shell sets up (as the only
/// entry of `environment`, or nothing), or the error text when the shell is missing or its PATH
/// could not be read.
struct TerminalShellProfile {
  static constexpr std::string_view kError =
      "선택한 셸의 PATH 를 읽지 못했어요. 터미널 설정에서 다시 고른 뒤 작업 "
      "공간을 다시 열어 주세요.";
  static constexpr std::string_view kPathBegin = "__TARVIK_TERMINAL_PATH_BEGIN__";
  static constexpr std::string_view kPathEnd = "__TARVIK_TERMINAL_PATH_END__";
  /// Output past this many characters (UTF-16 code units) is dropped.
  static constexpr std::size_t kMaxProbeOutput = 65'536;
  static constexpr platform::Duration kProbeTimeout = std::chrono::seconds(5);

  std::string shellId;
  LoginShell shell;
  EnvironmentMap environment;
  std::optional<std::string> error;

  /// The profile of the stored shell. The login shell ("system") is taken as it is; any other shell
  /// must be in the catalogue and available, and its PATH is probed. Never fails: every problem
  /// becomes `kError` with the option's shell (or the login shell when there is no option) and no
  /// environment.
  static awaitable<TerminalShellProfile> load(const TerminalSettingsStore& settings,
                                              const TerminalShellCatalog& catalog, ProcessLauncher& launcher,
                                              platform::Clock& clock);

  bool operator==(const TerminalShellProfile&) const = default;
};

/// Runs `shell` to print its PATH between the markers and answers that PATH, or nothing when the
/// shell could not start, ran past `timeout` (it is then killed), exited with another code than 0,
/// failed a stream, printed more than `kMaxProbeOutput` characters before the end marker or printed
/// no PATH.
awaitable<std::optional<std::string>> probeTerminalShellPath(
    ProcessLauncher& launcher, LoginShell shell, platform::Clock& clock,
    platform::Duration timeout = TerminalShellProfile::kProbeTimeout);

}  // namespace tarvik
