#pragma once

#include "app/toolchain/sandbox_profile.hpp"
#include "platform/base/hash.hpp"
#include "platform/process/child_process.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// Environment variables in order, names unique.
using EnvironmentMap = platform::EnvironmentEntries;

/// One child process to start. The executable is a name looked up on the child's PATH,
/// or a path; the arguments go to it as they are (no shell).
struct ProcessLaunchRequest {
  std::string executable{};
  SandboxProfile profile = SandboxProfile::humanTerminal;
  std::vector<std::string> arguments{};
  /// Ours when absent.
  std::optional<std::string> workingDirectory{};
  /// The child writes to a terminal: the allow list also passes the terminal variables.
  bool terminal = false;
  /// Extra variables; every name must pass the allow list.
  EnvironmentMap environment{};
  /// Folders besides the working folder that a contained agent may read (never write).
  std::vector<std::string> readableFolders{};
  /// `start` and `run` only: the child gets a session of its own and so no controlling
  /// terminal; a credential prompt then fails at once instead of waiting for input.
  bool newSession = false;

  bool operator==(const ProcessLaunchRequest&) const = default;
};

/// A child in a pseudo-terminal of `rows` by `columns`; `login` starts a shell as a
/// login shell.
struct PtyLaunchRequest {
  ProcessLaunchRequest process{};
  int rows = 24;
  int columns = 80;
  bool login = false;

  bool operator==(const PtyLaunchRequest&) const = default;
};

/// What the launcher hands to the pseudo-terminal spawner: the child gets exactly this.
struct ResolvedPtyLaunch {
  std::string executable;
  std::vector<std::string> arguments;
  std::optional<std::string> workingDirectory;
  EnvironmentMap environment;
  int rows = 24;
  int columns = 80;

  bool operator==(const ResolvedPtyLaunch&) const = default;
};

/// A finished run: the exit code and both output streams as UTF-8 text.
struct ProcessRunResult {
  int exitCode = 0;
  std::string stdout;
  std::string stderr;

  bool operator==(const ProcessRunResult&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::ProcessLaunchRequest> {
  std::size_t operator()(const tarvik::ProcessLaunchRequest& r) const {
    std::vector<std::string> environment;
    for (const auto& [name, value] : r.environment) environment.push_back(name + "=" + value);
    return tarvik::platform::hashOf(r.executable, r.profile, r.arguments, r.workingDirectory, r.terminal,
                                    environment, r.newSession);
  }
};

template <>
struct std::hash<tarvik::PtyLaunchRequest> {
  std::size_t operator()(const tarvik::PtyLaunchRequest& r) const {
    return tarvik::platform::hashOf(std::hash<tarvik::ProcessLaunchRequest>{}(r.process), r.rows, r.columns,
                                    r.login);
  }
};

template <>
struct std::hash<tarvik::ProcessRunResult> {
  std::size_t operator()(const tarvik::ProcessRunResult& r) const {
    return tarvik::platform::hashOf(r.exitCode, r.stdout, r.stderr);
  }
};
