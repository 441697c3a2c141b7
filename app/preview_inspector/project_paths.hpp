#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The project folder as the directory URI that the inspector registers with the app, and
/// the way back from the file URIs the app reports to project-relative paths.
class ProjectPaths {
 public:
  /// Throws `ArgumentError` ("projectRoot") for a root that is not absolute.
  explicit ProjectPaths(std::string_view projectRoot);

  /// "file:///C:/work/app/" for C:\work\app, "file:///home/me/app/" for /home/me/app.
  const std::string& rootUri() const { return rootUri_; }
  /// The project-relative path ("lib/main.dart") of a file URI inside the project, or none.
  /// Drive letters and Windows roots compare without case; POSIX roots exactly.
  std::optional<std::string> relativize(const std::optional<std::string>& fileUri) const;

 private:
  std::string rootUri_;
  std::vector<std::string> rootSegments_;
  bool windowsForm_ = false;
};

/// The folder with symbolic links resolved; the path unchanged when that fails.
std::string resolveProjectRoot(const std::string& folder);

}  // namespace tarvik
