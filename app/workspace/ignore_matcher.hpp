#pragma once

#include "app/workspace/gitignore_rules.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/enum_names.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvik {

class ProcessLauncher;

/// How a matcher answers. `gitAuthoritative`: the root holds `.git` and git runs there, so
/// git decides (nested ignore files, exclude files and global excludes included).
/// `fileRules`: no `.git` at the root; the root `.gitignore` decides.
/// `fileRulesFallback`: `.git` is there but git did not run; the root `.gitignore` decides,
/// and the files of the index read directly are kept.
enum class IgnoreMode { gitAuthoritative, fileRules, fileRulesFallback };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::IgnoreMode> {
  static constexpr std::string_view type = "IgnoreMode";
  static constexpr std::array<std::string_view, 3> values{"gitAuthoritative", "fileRules", "fileRulesFallback"};
};

namespace tarvik {

/// Tells which entries of a listed folder git ignores. One per open folder; answers are
/// cached per folder until `invalidate`. Loop thread only.
///
/// A walk may ask for thousands of folders at once. One `git check-ignore` process serves
/// them, folder after folder through its input and output, with a second beside it while
/// the first is still answering earlier folders; each exits once nothing has been asked
/// for a second (or the rules are invalidated, or the matcher goes). Git's
/// index is listed once (until `invalidate`) to keep tracked files that match a rule, as
/// git itself lists them; git is asked only about the entries that are not tracked.
class IgnoreMatcher {
 public:
  struct Options {
    /// The longest any one git run may take; the run is killed after it.
    platform::Duration timeLimit = std::chrono::seconds(5);
    /// See `GitCommandOptions::trustedRepository`.
    bool trustedRepository = false;
    /// How many git processes may run at once; 0 means one per processor. The matcher
    /// runs at most two check-ignore processes at a time, and never more than this.
    std::size_t maxGitProcesses = 0;
  };

  /// Reads the root `.gitignore` and settles the mode (asking git whether the root is a
  /// work tree when it holds `.git`). `launcher` and `clock` must outlive the matcher.
  static awaitable<std::unique_ptr<IgnoreMatcher>> open(ProcessLauncher& launcher, platform::Clock& clock,
                                                        std::filesystem::path root, Options options);
  static awaitable<std::unique_ptr<IgnoreMatcher>> open(ProcessLauncher& launcher, platform::Clock& clock,
                                                        std::filesystem::path root) {
    return open(launcher, clock, std::move(root), Options{});
  }

  ~IgnoreMatcher();

  IgnoreMode mode() const { return mode_; }
  const std::filesystem::path& root() const { return root_; }
  const GitignoreRules& rules() const { return *rules_; }

  /// The ignored ones among the entries of one folder (relative path keys; `directories`
  /// names those that are folders). The folder is the parent of the first path; a folder
  /// asked before gets its stored answer. A tracked file, and a folder that holds one, is
  /// never ignored, in every mode (without git, the index file is read directly). In
  /// `gitAuthoritative` mode a git run that exits with an error is no answer: that call is
  /// judged by the root `.gitignore` (tracked files still kept), nothing is stored, and the
  /// next call asks git again. A run that takes too long is no answer for it and for every
  /// call after it until `invalidate`, so that a listing waits for git's time limit once
  /// (the first such run until `invalidate` is logged). Git failing to start, or its
  /// streams not being connected, passes to the caller.
  awaitable<std::set<std::string>> ignoredAmong(std::vector<std::string> paths, std::set<std::string> directories);

  /// Forgets every stored answer and reads the root `.gitignore` again.
  awaitable<void> invalidate();

  /// The most git processes that ran at the same time so far.
  std::size_t mostGitProcessesAtOnce() const;

  struct GitQueue;

 private:
  IgnoreMatcher() = default;
  /// The ignored paths git reports, or null when git gave no answer in time.
  awaitable<std::shared_ptr<const std::set<std::string>>> askGit(std::vector<std::string> paths);
  /// The root `.gitignore`'s answer; a large folder is judged off the loop.
  awaitable<std::set<std::string>> judgeByRules(std::vector<std::string> paths, std::set<std::string> directories);

  IgnoreMode mode_ = IgnoreMode::fileRules;
  std::filesystem::path root_;
  Options options_;
  std::shared_ptr<const GitignoreRules> rules_ = std::make_shared<GitignoreRules>();
  std::unordered_map<std::string, std::shared_ptr<const std::set<std::string>>> cache_;
  std::shared_ptr<GitQueue> queue_;
  bool unansweredLogged_ = false;
};

/// The root `.gitignore` of a folder: no rules when it is missing, unreadable or not
/// UTF-8.
GitignoreRules readRootIgnoreRules(const std::filesystem::path& root);

}  // namespace tarvik
