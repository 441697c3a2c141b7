#pragma once

#include "platform/async/awaitable.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The file-drop plug-in's save dialog: the chosen path, or none when the user cancelled.
/// A missing plug-in or portal is an error.
awaitable<std::optional<std::filesystem::path>> pickCustomerSaveLocation(std::string suggestedName);

/// The file-drop plug-in's open dialog with one type group: the chosen path, or none when
/// the user cancelled. A missing plug-in or portal is an error.
awaitable<std::optional<std::filesystem::path>> pickCustomerFile(std::string typeLabel,
                                                                 std::vector<std::string> extensions);

}  // namespace tarvik
