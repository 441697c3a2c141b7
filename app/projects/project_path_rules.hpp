#pragma once

#include "app/toolchain/sandbox_profile.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// Where a relative path is resolved and whose separators and equality apply. The
/// program passes nothing and gets Linux rules with the process's working directory;
/// Windows rules are kept for the same inputs on that platform.
struct ProjectPathRules {
  DesktopPlatform platform = DesktopPlatform::linuxDesktop;
  /// The folder a relative path is joined to; empty means the process's working directory.
  std::string workingDirectory;
};

/// The absolute path with "." and ".." segments resolved, repeated separators collapsed
/// and no trailing separator (a root keeps its own). On Windows "/" becomes "\". No file
/// system access: links are not resolved.
std::string normalizeProjectPath(std::string_view path, const ProjectPathRules& rules = {});

/// True when both paths normalise to the same path; on Windows ASCII letters compare
/// without regard to case.
bool isSameProjectPath(std::string_view a, std::string_view b, const ProjectPathRules& rules = {});

/// The last segment of the path, or the whole path when that segment is empty.
std::string projectNameOf(std::string_view path, const ProjectPathRules& rules = {});

/// "HOME", else "USERPROFILE", else nothing.
std::optional<std::string> userHomeDirectory();

/// The path as shown: "~" for the home folder itself, "~/" and the rest for a path inside
/// it, anything else unchanged. An absent or empty home changes nothing.
std::string abbreviateHome(std::string_view path, const std::optional<std::string>& home,
                           const ProjectPathRules& rules = {});

/// Replaces a leading "~" or "~/" (on Windows also "~\") by the home folder; "~name" stays.
std::string expandHome(std::string_view text, const std::optional<std::string>& home,
                       const ProjectPathRules& rules = {});

/// The "Projects" folder of the home when it exists as a directory, else the home, else
/// (no home) the working directory.
std::string defaultProjectsParent(const std::optional<std::string>& home, const ProjectPathRules& rules = {});

}  // namespace tarvik
