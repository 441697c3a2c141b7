#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// Where a push of the current branch goes: a remote, the full upstream branch ref and the
/// remote's push URLs (at least one, in git's order).
struct GitPushTarget {
  std::string remote{};
  /// Always begins with "refs/heads/".
  std::string mergeRef{};
  std::vector<std::string> pushUrls{};

  /// "origin/main" for the remote origin and the ref refs/heads/main.
  std::string label() const;
  /// Same remote, same ref and the same push URLs in the same order; false without `other`.
  bool sameAs(const GitPushTarget* other) const;
  /// The repository's web page on GitHub ("https://github.com/owner/repo"), when the target
  /// has exactly one push URL and it names an owner and a repository on GitHub over https
  /// or ssh (also in git's short "git@github.com:owner/repo" form), without a query or a
  /// fragment. Built afresh from the path, so credentials in the URL never reach it.
  std::optional<std::string> githubUri() const;
};

/// GitHub's public host.
inline constexpr const char* kGithubHost = "github.com";

}  // namespace tarvik
