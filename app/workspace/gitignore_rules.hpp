#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// One line of a `.gitignore` file. Immutable; matching is safe from any thread.
class GitignoreRule {
 public:
  /// Parses one (non-comment) line. A pattern that does not compile throws
  /// `FormatError` with the engine's message.
  static GitignoreRule parse(std::string_view line);

  /// The line began with "!": a match un-ignores.
  bool negated() const { return negated_; }
  /// The line ended with "/": the rule matches folders only.
  bool directoryOnly() const { return directoryOnly_; }
  /// The pattern contains "/": it is matched against the whole relative path rather than
  /// any trailing run of whole segments.
  bool anchored() const { return anchored_; }
  /// The translated expression, anchored at both ends.
  const std::string& pattern() const { return pattern_; }

  /// Whether the rule matches a relative path key ("/" separators).
  bool matches(std::string_view relativePath, bool isDirectory) const;

 private:
  struct Compiled;
  bool negated_ = false;
  bool directoryOnly_ = false;
  bool anchored_ = false;
  std::string pattern_;
  std::shared_ptr<const Compiled> compiled_;
};

/// The rules of one `.gitignore` file in file order; the last matching rule decides.
class GitignoreRules {
 public:
  GitignoreRules() = default;
  explicit GitignoreRules(std::vector<GitignoreRule> rules) : rules_(std::move(rules)) {}

  /// Parses a whole file. Empty lines, lines that start with "#" and lines of spaces alone
  /// are no rules (white space before a "#", or a line of tabs, is a pattern, as git reads
  /// it); a rule that does not compile is skipped, so that one bad line never takes the
  /// others down with it.
  static GitignoreRules parse(std::string_view text);

  bool isEmpty() const { return rules_.empty(); }
  const std::vector<GitignoreRule>& rules() const { return rules_; }

  /// Whether the path itself is ignored (entries below an ignored folder are not judged
  /// ignored on their own account: callers stop descending there).
  bool isIgnored(std::string_view relativePath, bool isDirectory) const;

 private:
  std::vector<GitignoreRule> rules_;
};

}  // namespace tarvik
