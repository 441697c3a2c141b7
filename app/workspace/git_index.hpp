#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The paths of a git index file's entries, each followed by a NUL, as `git ls-files -z`
/// run at the top of the work tree prints them (in index order; a conflicted path once per
/// stage). Reading the file saves starting git just to list its index.
///
/// Null wherever this reading could differ from git's, so that the caller asks git
/// instead: an index of a version other than 2 to 4, one whose entries or extensions git
/// would have to resolve further (a split or sparse index, any required extension), one
/// without a matching SHA-1 checksum (a SHA-256 repository's, one written without a
/// checksum, a damaged or cut-off file), or a file that cannot be read. A missing file is
/// an empty index, as git reads it.
std::optional<std::string> readGitIndexPaths(const std::filesystem::path& indexFile);

/// The same for the bytes of an index file.
std::optional<std::string> gitIndexPathsOf(std::string_view bytes);

}  // namespace tarvik
