#pragma once

#include "app/source_control/git_push_target.hpp"
#include "app/source_control/git_write_failure.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

class ProcessLauncher;

/// What the repository looked like when it was read. A plain value: it never refreshes
/// itself, and every write compares it with a fresh read before changing anything.
struct GitWorkspaceSnapshot {
  /// Short name of the current branch; none on a detached HEAD.
  std::optional<std::string> branch{};
  /// Full object name of HEAD; none before the first commit.
  std::optional<std::string> head{};
  /// git's raw staged diff, verbatim: it names blob ids, so any change to what is staged
  /// changes it.
  std::string stagedDiff{};
  /// Repository-relative staged paths in git's order, each once.
  std::vector<std::string> stagedPaths{};
  bool hasConflicts = false;
  std::optional<GitPushTarget> pushTarget{};

  bool isStaged(std::string_view path) const;
};

using GitSnapshotRef = std::shared_ptr<const GitWorkspaceSnapshot>;

struct GitCommitted {
  /// Read after the commit.
  GitSnapshotRef snapshot{};
  /// Files the new commit changed.
  int fileCount = 0;
};

struct GitPushed {
  /// The snapshot the push was made from.
  GitSnapshotRef snapshot{};
  /// Commits newly sent, when git's report allows counting them.
  std::optional<int> commitCount{};
  /// The remote already had this commit.
  bool upToDate = false;
};

struct GitWriteProblem {
  GitWriteFailure failure;
  /// The snapshot of a failed push, so that it can be retried; none for other writes.
  GitSnapshotRef pushSnapshot{};
};

/// The outcome of a write that the notice shows. Compared by identity (through the
/// shared pointer that holds it), never by value.
using GitWriteNotice = std::variant<GitCommitted, GitPushed, GitWriteProblem>;

/// The only part of the source-control panel that changes a repository: reads a snapshot,
/// stages or unstages one path, commits what is staged and pushes HEAD to the upstream
/// branch, each by running git through the launcher. At most one git child runs at a time;
/// a second command while one runs fails at once with `unavailable` (never queued).
///
/// Every operation fails only with `GitWriteFailure`. Until the repository is trusted the
/// reads switch off what the repository's own configuration could make git start (the
/// file-system monitor, hooks, content filters), so reading a folder just opened runs none
/// of its commands; stage, commit and push are the user's own actions and run as git does.
///
/// The service may be destroyed while a command runs: the command's coroutine keeps the
/// state it needs, and `close` (also run by the destructor) kills the child.
class GitWorkspaceService {
 public:
  struct Options {
    /// Each git command is killed after this and fails with `timeout`.
    platform::Duration timeLimit = std::chrono::seconds(120);
    bool trustedRepository = false;
  };

  /// `launcher` and `clock` must outlive every command started through the service.
  GitWorkspaceService(ProcessLauncher& launcher, platform::Clock& clock, const std::filesystem::path& directory,
                      Options options);
  GitWorkspaceService(ProcessLauncher& launcher, platform::Clock& clock, const std::filesystem::path& directory)
      : GitWorkspaceService(launcher, clock, directory, Options{}) {}
  ~GitWorkspaceService();
  GitWorkspaceService(const GitWorkspaceService&) = delete;
  GitWorkspaceService& operator=(const GitWorkspaceService&) = delete;

  const std::filesystem::path& root() const;
  void setTrustedRepository(bool trusted);

  awaitable<GitSnapshotRef> read();
  /// Unstages `path` when `staged`, else stages it. `path` is repository-relative with "/".
  awaitable<void> stage(GitSnapshotRef snapshot, std::string path, bool staged);
  awaitable<GitCommitted> commit(GitSnapshotRef snapshot, std::string message);
  awaitable<GitPushed> push(GitSnapshotRef snapshot);
  /// Final: kills the running child; every later command fails with `cancelled`.
  void close();
  bool closed() const;

  /// Whether a path may be handed to git: not empty, not the root, not inside ".git",
  /// relative on POSIX and on Windows, without ".." segments or NUL characters.
  static bool acceptsPath(std::string_view path);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvik
