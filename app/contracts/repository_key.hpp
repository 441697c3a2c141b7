#pragma once

#include "platform/async/awaitable.hpp"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace tarvik {

/// How a repository root path is turned into its identity.
struct RepositoryPathRules {
  /// Windows paths: "\" and "/" both separate, and the key uses "/".
  bool windowsPaths = false;
  /// The volume does not distinguish letter case: the key is also put into Unicode
  /// normalisation form C and lower-cased. False on Linux, where paths compare exactly.
  bool caseInsensitiveVolume = false;
};

/// The normalised identity of a repository, by which trust is recorded and looked up.
/// Equality and hashing use `value` alone.
struct RepositoryKey {
  /// The identity.
  std::string value{};
  /// The root path as found, normalised but not case-folded; shown to users and given to
  /// agents.
  std::string path{};

  /// The key of the repository rooted at `rootPath`.
  static RepositoryKey fromRoot(std::string_view rootPath, const RepositoryPathRules& rules = {});

  bool operator==(const RepositoryKey& other) const { return value == other.value; }
  /// "RepositoryKey(" path ")".
  std::string toString() const { return "RepositoryKey(" + path + ")"; }
};

inline std::ostream& operator<<(std::ostream& out, const RepositoryKey& key) { return out << key.toString(); }

/// Lexical normalisation of a path: repeated separators and "." segments go, ".." removes
/// the segment before it where there is one, a trailing separator goes; an empty path
/// becomes ".". With `rules.windowsPaths` both separators count and "\" is written.
std::string normalizeRepositoryPath(std::string_view path, const RepositoryPathRules& rules = {});

/// Where a directory's repository is.
struct RepositoryLocation {
  /// The real path of the directory that was asked about.
  std::string realPath{};
  /// The key of its repository root.
  RepositoryKey key{};
  bool operator==(const RepositoryLocation&) const = default;
};

/// Finds the repository that holds a directory (implemented by the workspace services).
class RepositoryResolver {
 public:
  virtual ~RepositoryResolver() = default;
  /// Refuses a blank directory with `ArgumentError` naming "directory".
  virtual awaitable<RepositoryLocation> locate(std::string directory) = 0;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::RepositoryKey> {
  std::size_t operator()(const tarvik::RepositoryKey& key) const { return std::hash<std::string>{}(key.value); }
};
