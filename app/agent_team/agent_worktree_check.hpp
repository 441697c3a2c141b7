#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/errors.hpp"

namespace tarvik {

/// The person is not sent into an agent's worktree, and the program runs no git
/// there: its message says why.
class UnsafeWorktree final : public platform::StateError {
 public:
  using StateError::StateError;
};

/// One repository found inside an agent's worktree: a `.git` folder, file or
/// link, or a folder laid out as a bare repository. The person's git would read
/// its settings and run its hooks in that folder.
struct NestedRepository {
  /// Where it lies, relative to the worktree.
  std::string where{};
  /// The settings files git reads there, those that exist.
  std::vector<std::filesystem::path> settings{};
  /// Hooks that are not git's own samples.
  std::vector<std::string> hooks{};
  /// A `.git` file or link that names no folder git could use.
  bool unreadable = false;
};

/// What the program finds in an agent's worktree before the person is sent into
/// it.
struct WorktreeScan {
  /// The worktree's `.git` is the link to `adminDirectory` that `git worktree
  /// add` wrote.
  bool linkIntact = false;
  std::vector<NestedRepository> nested{};
};

/// Looks through `worktree` without following links. Blocking: run it off the
/// event loop.
WorktreeScan scanAgentWorktree(const std::filesystem::path& worktree, const std::filesystem::path& adminDirectory);

/// True for a setting (`section.key` or `section.subsection.key` as `git config
/// --list` prints it) whose value git runs as a command or which pulls in
/// another settings file.
bool runsCommandOrIncludes(const std::string& key);

/// The person-facing reason the worktree is unsafe for git, from the scan and
/// the keys found in each nested repository's settings (`keys[i]` for
/// `scan.nested[i]`); none when it is safe.
std::optional<std::string> worktreeHazardText(const WorktreeScan& scan,
                                              const std::vector<std::vector<std::string>>& keys);

}  // namespace tarvik
