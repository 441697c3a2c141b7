#pragma once

#include <filesystem>

namespace tarvik::platform {

/// XDG base directories, from the environment with the standard fallbacks under $HOME
/// (a relative value in the environment is ignored, as the XDG rules say).
std::filesystem::path homeDirectory();
std::filesystem::path xdgDataHome();
std::filesystem::path xdgConfigHome();
std::filesystem::path xdgStateHome();
std::filesystem::path xdgCacheHome();
/// $XDG_RUNTIME_DIR, or empty when unset.
std::filesystem::path xdgRuntimeDir();

/// The application-support folder: $XDG_DATA_HOME/tarvik.
std::filesystem::path applicationSupportDirectory();
/// Where the program's own configuration lives: $XDG_CONFIG_HOME/tarvik.
std::filesystem::path applicationConfigDirectory();

}  // namespace tarvik::platform
