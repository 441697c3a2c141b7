#pragma once

#include "app/toolchain/login_shell.hpp"
#include "app/toolchain/process_launch_request.hpp"
#include "app/toolchain/sandbox_profile.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// One shell the terminal settings offer.
struct TerminalShellOption {
  /// One of the ids the terminal settings accept.
  std::string id;
  std::string label;
  LoginShell shell;
  /// The executable was found.
  bool available = false;
  bool operator==(const TerminalShellOption&) const = default;
};

/// One entry of the settings page's shell picker.
struct TerminalShellPickerEntry {
  std::string id;
  std::string label;
  bool enabled = false;
  bool operator==(const TerminalShellPickerEntry&) const = default;
};

/// The picker's entries for `options`, in their order: a shell that is not installed is
/// disabled and its label ends in " (설치 안됨)".
std::vector<TerminalShellPickerEntry> terminalShellPickerEntries(const std::vector<TerminalShellOption>& options);

/// The shells that can be offered on a computer, worked out from its environment and a check
/// whether a file exists.
///
/// Linux: the login shell ("system", labelled with its name and " (로그인 셸)"), then "zsh", "bash" and
/// "fish" as found on PATH. Windows (kept as pure logic): the system shell, then "pwsh",
/// "powershell" and "cmd" found on PATH or under SystemRoot.
class TerminalShellCatalog {
 public:
  using FileExists = std::function<bool(const std::string&)>;

  /// `passwordShell` is the login shell of the user's password entry (Linux only).
  TerminalShellCatalog(DesktopPlatform platform, EnvironmentMap environment, FileExists fileExists,
                       std::optional<std::string> passwordShell = std::nullopt);
  /// This computer: the process environment, and executables that exist.
  static TerminalShellCatalog host();

  std::vector<TerminalShellOption> options() const;
  DesktopPlatform platform() const { return platform_; }

 private:
  std::vector<TerminalShellOption> linuxOptions() const;
  std::vector<TerminalShellOption> windowsOptions() const;

  DesktopPlatform platform_;
  EnvironmentMap environment_;
  FileExists fileExists_;
  std::optional<std::string> passwordShell_;
};

}  // namespace tarvik
