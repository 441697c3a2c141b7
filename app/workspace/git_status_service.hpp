#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvik {

class ProcessLauncher;

/// The kind of change git reports for a path; views map the kinds by this order.
enum class GitChangeKind { modified, added, deleted, untracked, conflicted };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::GitChangeKind> {
  static constexpr std::string_view type = "GitChangeKind";
  static constexpr std::array<std::string_view, 5> values{"modified", "added", "deleted", "untracked", "conflicted"};
};

namespace tarvik {

/// One changed path, as git prints it (relative to the work tree, "/" separators).
struct GitChangeEntry {
  std::string path{};
  GitChangeKind kind = GitChangeKind::modified;
  /// git printed the path with a trailing "/": an untracked folder reported whole.
  bool isDirectory = false;
  bool operator==(const GitChangeEntry&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const GitChangeEntry& e) {
  return out << "GitChangeEntry(" << e.path << ", " << platform::enumValueName(e.kind)
             << (e.isDirectory ? ", dir" : "") << ")";
}

/// git ran and reported these paths (possibly none).
struct GitStatusChanges {
  std::vector<GitChangeEntry> entries{};
  bool operator==(const GitStatusChanges&) const = default;
};
/// The folder has neither a `.git` folder nor a `.git` file.
struct GitStatusNotRepository {
  bool operator==(const GitStatusNotRepository&) const = default;
};
/// git cannot be run, ended with an error or took too long.
struct GitStatusUnavailable {
  std::string message{};
  bool operator==(const GitStatusUnavailable&) const = default;
};

using GitStatus = std::variant<GitStatusChanges, GitStatusNotRepository, GitStatusUnavailable>;

/// Reads the git state of the open folder for the explorer's badges and the source
/// control panel. Never changes the repository; never throws. `launcher` and `clock`
/// must outlive the service.
class GitStatusService {
 public:
  struct Options {
    /// A status or branch query still running after this is killed, so that refreshes
    /// of a slow or stuck repository cannot pile up git processes.
    platform::Duration timeLimit = std::chrono::seconds(30);
    /// See `GitCommandOptions::trustedRepository`. Untrusted status reads also switch off
    /// the repository's content filters and do not look inside submodules.
    bool trustedRepository = false;
  };

  GitStatusService(ProcessLauncher& launcher, platform::Clock& clock, const std::filesystem::path& root,
                   Options options);
  GitStatusService(ProcessLauncher& launcher, platform::Clock& clock, const std::filesystem::path& root)
      : GitStatusService(launcher, clock, root, Options{}) {}

  const std::filesystem::path& root() const { return root_; }
  void setTrustedRepository(bool trusted) { options_.trustedRepository = trusted; }

  awaitable<GitStatus> read();
  /// The short name of the current branch, or nothing (detached HEAD, no repository, an
  /// error, a name with spaces or control characters).
  awaitable<std::optional<std::string>> readBranch();

  /// The entries of `git status --porcelain=v1 -z` output.
  static std::vector<GitChangeEntry> parsePorcelainZ(std::string_view output);

 private:
  ProcessLauncher& launcher_;
  platform::Clock& clock_;
  std::filesystem::path root_;
  Options options_;
};

}  // namespace tarvik
