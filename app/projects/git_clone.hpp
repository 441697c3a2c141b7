#pragma once

#include "app/projects/git_clone_progress.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvik {

class LaunchedProcess;
class ProcessLauncher;

/// The name of the repository an https, ssh or user@host:path address names, such as
/// "repo" for "git@host:owner/repo.git"; nothing for any other text. A text that begins
/// with "-" names none: git would read it as an option.
std::optional<std::string> repositoryNameOf(std::string_view text);
inline bool isCloneableRepositoryUrl(std::string_view text) { return repositoryNameOf(text).has_value(); }

/// Whether a clone into `path` must be refused: something that is not a directory, a
/// directory with any entry, or a folder that cannot be listed. A missing path is free.
bool isOccupiedCloneDestination(const std::string& path);

struct GitCloneSucceeded {
  bool operator==(const GitCloneSucceeded&) const = default;
};
struct GitCloneFailed {
  int exitCode = 0;
  /// The last non-blank line git wrote to its error output.
  std::optional<std::string> lastLine;
  bool operator==(const GitCloneFailed&) const = default;
};
struct GitCloneLaunchFailed {
  std::string error;
  bool operator==(const GitCloneLaunchFailed&) const = default;
};
using GitCloneResult = std::variant<GitCloneSucceeded, GitCloneFailed, GitCloneLaunchFailed>;

/// Runs `git clone --progress` through the launcher, in a session of its own so that a
/// credential prompt fails at once instead of waiting on a terminal nobody watches.
class GitClone {
 public:
  explicit GitClone(ProcessLauncher& launcher) : launcher_(launcher) {}

  /// Clones `url` into `destination`. `onStarted` gets the running git, valid until this
  /// completes (kill it to cancel: the result is then a failure). `onProgress` gets every
  /// progress line as git writes it.
  awaitable<GitCloneResult> run(std::string destination, std::function<void(const GitCloneProgress&)> onProgress,
                                std::function<void(LaunchedProcess&)> onStarted, std::string url);

 private:
  ProcessLauncher& launcher_;
};

}  // namespace tarvik
