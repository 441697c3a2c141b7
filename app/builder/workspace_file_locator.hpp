#pragma once

#include "platform/fs_beneath/beneath_directory.hpp"

#include <string>
#include <string_view>

namespace tarvik {

/// The project-relative path of a file a workspace edit may read and write, checked below
/// the root's open descriptor so that a link swapped in on the way cannot lead outside.
/// `WorkspaceEditFailure` for an absolute path, a ".." segment or a link on the way; a
/// file-system error when the file does not exist.
std::string locateWorkspaceFile(const platform::BeneathDirectory& root, std::string_view relative);

/// The located file's text; `FormatError` when it is not UTF-8.
std::string readWorkspaceFileText(const platform::BeneathDirectory& root, std::string_view relative);

}  // namespace tarvik
