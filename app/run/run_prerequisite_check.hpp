#pragma once

#include "app/run/run_targets.hpp"
#include "app/toolchain/login_shell.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// Whether `name` is an executable regular file in an absolute entry of `searchPath` (a
/// PATH value): true or false; nothing for a name that PATH cannot hold (empty, or with a
/// "/"). Blocking: it looks at the file system.
std::optional<bool> findOnSearchPath(std::string_view name, std::string_view searchPath);

/// The check before a run that its tool can be found: a definite "not there" stops the
/// run with a reason; a check that cannot tell never does. The launcher and the clock
/// must outlive the checks; the check itself may be dropped while one runs.
class RunPrerequisiteCheck {
 public:
  static constexpr std::chrono::seconds kLoginShellProbeLimit{10};

  /// `environment` is what the terminal profile adds (empty when it has none).
  RunPrerequisiteCheck(ProcessLauncher& launcher, LoginShell loginShell, EnvironmentMap environment,
                       platform::Clock& clock, DesktopPlatform platform = DesktopPlatform::linuxDesktop);

  /// Nothing when the run may start, else the reason shown to the user.
  awaitable<std::optional<std::string>> unmetReason(const RunTarget& target) const;

  /// True, false or unknown (nothing). First the system's look-up (`where` on Windows;
  /// on Linux the PATH of the check's environment, or ours when it sets none); a miss
  /// is then asked of a POSIX login shell ("command -v", at most 10 s), whose answer wins
  /// when it gives one.
  awaitable<std::optional<bool>> isOnPath(std::string executable) const;

 private:
  ProcessLauncher* launcher_;
  LoginShell loginShell_;
  EnvironmentMap environment_;
  platform::Clock* clock_;
  DesktopPlatform platform_;
};

}  // namespace tarvik
