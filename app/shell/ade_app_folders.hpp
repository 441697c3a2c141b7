#pragma once

#include "platform/async/awaitable.hpp"

#include <filesystem>
#include <optional>

namespace tarvik::kit {
class ThemeData;
}

namespace tarvik {

/// Lets the user choose a folder in the system's folder dialog (the file-drop plug-in's),
/// starting in `start`, its confirm button reading "열기"; none when cancelled or when no
/// dialog is available.
awaitable<std::optional<std::filesystem::path>> pickWorkspaceFolder(std::optional<std::filesystem::path> start);

/// The same dialog for the add-project flows, which offer a typed path instead: throws
/// `FolderDialogUnavailable` when the desktop has no folder dialog, and the plug-in's
/// error for any other failure.
awaitable<std::optional<std::filesystem::path>> pickWorkspaceFolderOrThrow(std::optional<std::filesystem::path> start);

/// The application's light theme, made once: the kit's light preset over the house light
/// colour scheme, with tap sounds on.
const kit::ThemeData& tarvikLightTheme();

}  // namespace tarvik
