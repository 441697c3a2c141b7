#pragma once

#include "platform/async/awaitable.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

class ProcessLauncher;

/// What went wrong, for the person: a title and an optional detail.
struct ProjectFolderProblem {
  std::string title;
  std::optional<std::string> detail;
  bool operator==(const ProjectFolderProblem&) const = default;
};

/// Why a (trimmed) name cannot name a new project folder, or nothing.
std::optional<std::string> projectFolderNameProblem(std::string_view name);

/// Makes `parent`/`name` (an empty existing folder is used as it is) and, when asked, runs
/// `git init` in it. Nothing on success.
awaitable<std::optional<ProjectFolderProblem>> createProjectFolder(bool gitInit, ProcessLauncher& launcher,
                                                                   std::string name, std::string parent);

/// The last non-blank line of a tool's output, trimmed.
std::optional<std::string> lastOutputLine(std::string_view text);

}  // namespace tarvik
