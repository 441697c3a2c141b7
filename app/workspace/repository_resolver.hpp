#pragma once

#include "app/contracts/repository_key.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarvik {

/// Finds the git repository that holds a folder, following a linked worktree back to its
/// main checkout, and names it by a `RepositoryKey` that is equal however the path was
/// spelt. Reads a few small files directly and never starts git; stateless.
class FileRepositoryResolver final : public RepositoryResolver {
 public:
  /// Runs `locateNow` off the loop.
  awaitable<RepositoryLocation> locate(std::string directory) override;

  /// The folder's real path and its repository's key (the folder's own key when it is in
  /// no repository). A blank path throws `ArgumentError` "directory".
  RepositoryLocation locateNow(std::string_view directory) const;

  /// The display form of the repository's remote address ("origin" first), or nothing.
  std::optional<std::string> remoteUrlOf(const RepositoryKey& key) const;
};

/// The raw remote address in the text of a git configuration file: "origin"'s, else the
/// first remote's; only a remote's first address counts.
std::optional<std::string> remoteUrlFromGitConfig(std::string_view config);

/// A remote address fit to show: display-unsafe characters removed, user information of
/// an http(s) address removed, at most 300 characters and an ellipsis.
std::string displayRemoteUrl(std::string_view url);

/// The path with every control character and bidirectional mark replaced by U+FFFD.
std::string displayRepositoryPath(std::string_view path);

}  // namespace tarvik
