#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class LaunchedProcess;
class ProcessLauncher;

/// How one read-only git command runs.
struct GitCommandOptions {
  /// After this the child's process group is killed and the run fails with
  /// `GitCommandTimeout`.
  platform::Duration timeLimit = std::chrono::seconds(5);
  /// Written to standard input while the output is read (so that neither side can fill
  /// a pipe and wait for the other); standard input is closed afterwards.
  std::optional<std::string> standardInput{};
  /// Each output stream keeps at most this many bytes; the rest is read and dropped.
  std::size_t outputLimit = 64u << 20;
  /// Whether the person trusts the repository. Until then its own configuration must not
  /// make git start programs: see `untrustedRepositoryOverrides`.
  bool trustedRepository = false;
};

struct GitCommandResult {
  int exitCode = 0;
  /// Raw bytes: git prints paths as the file system holds them.
  std::string standardOutput{};
  /// Decoded as UTF-8, malformed bytes replaced.
  std::string standardError{};
  /// One of the streams went past `outputLimit`.
  bool outputTruncated = false;
};

class GitCommandTimeout : public std::runtime_error {
 public:
  GitCommandTimeout() : std::runtime_error("git did not finish in time") {}
};

/// The `-c` options put before every command of an untrusted repository: no file-system
/// monitor hook and no hooks. Repository configuration can name programs for both, and
/// git would start them just to read the index.
std::vector<std::string> untrustedRepositoryOverrides();

/// Runs `git` with `arguments` in `root` through the launcher (profile `humanTerminal`,
/// no extra environment, no terminal), prefixed with `untrustedRepositoryOverrides()`
/// unless the repository is trusted. Throws what the launcher throws when git cannot be
/// started and `GitCommandTimeout` after killing a run that took too long.
awaitable<GitCommandResult> runGitCommand(ProcessLauncher& launcher, platform::Clock& clock,
                                          std::filesystem::path root, std::vector<std::string> arguments,
                                          GitCommandOptions options);

/// Starts the same git as `runGitCommand` and hands over the running child, for a
/// command that is talked to while it runs (`standardInput`, `timeLimit` and
/// `outputLimit` are the caller's to honour).
awaitable<std::unique_ptr<LaunchedProcess>> startGitCommand(ProcessLauncher& launcher, std::filesystem::path root,
                                                            std::vector<std::string> arguments,
                                                            const GitCommandOptions& options);

/// The `-c` options that switch off every content filter driver the repository's
/// configuration declares (clean, smudge and long-running process commands), found by
/// asking git to list the configuration (which starts nothing). Empty when git cannot
/// tell.
awaitable<std::vector<std::string>> filterDriverOverrides(ProcessLauncher& launcher, platform::Clock& clock,
                                                          std::filesystem::path root, platform::Duration timeLimit);

/// The same options for the output of `git config --null --name-only --get-regexp
/// ^filter\.` (NUL-separated configuration names).
std::vector<std::string> filterDriverOverridesOf(std::string_view configNames);

}  // namespace tarvik
