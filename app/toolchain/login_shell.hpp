#pragma once

#include "app/toolchain/process_launch_request.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvik {

/// PowerShell: runs a command line with "-NoLogo", "-Command".
struct PowerShellLoginShell {
  std::string executable;
  std::vector<std::string> commandArguments(const std::string& commandLine) const;
  bool operator==(const PowerShellLoginShell&) const = default;
};

/// The Windows command prompt: runs a command line with "/c".
struct CommandPromptShell {
  std::string executable;
  std::vector<std::string> commandArguments(const std::string& commandLine) const;
  bool operator==(const CommandPromptShell&) const = default;
};

/// A POSIX shell (the user's login shell on Linux): runs a command line with "-i", "-c".
struct PosixLoginShell {
  std::string executable;
  std::vector<std::string> commandArguments(const std::string& commandLine) const;
  bool operator==(const PosixLoginShell&) const = default;
};

/// The shell that terminals and shell commands run in.
using LoginShell = std::variant<PowerShellLoginShell, CommandPromptShell, PosixLoginShell>;

const std::string& executableOf(const LoginShell& shell);
std::vector<std::string> commandArgumentsOf(const LoginShell& shell, const std::string& commandLine);

/// `name` in `directory` by Windows rules: one backslash between them unless the folder
/// ends in a separator.
std::string joinWindowsPath(std::string_view directory, std::string_view name);

/// The Windows choice: PowerShell 7 or Windows PowerShell found on PATH, else the Windows
/// PowerShell under SystemRoot when it exists, else the command prompt of ComSpec (or
/// "cmd.exe"). Never fails.
LoginShell resolveLoginShell(const EnvironmentMap& environment,
                             const std::function<bool(const std::string&)>& fileExists);

/// The Linux choice: SHELL from the environment, else the shell of the user's entry in
/// the password database (`passwordShell`), else "/bin/sh".
LoginShell resolvePosixLoginShell(const EnvironmentMap& environment, const std::optional<std::string>& passwordShell);

/// The shell of the current user's password-database entry, if it names one.
std::optional<std::string> currentUserPasswordShell();

/// Whether the shell at `executable` takes "-l" to start as a login shell.
bool takesLoginFlag(const std::string& executable);

}  // namespace tarvik
