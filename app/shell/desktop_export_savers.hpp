#pragma once

#include "platform/async/awaitable.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// What a save dialog offers: a suggested file name and one group of accepted types.
struct SaveDialogRequest {
  std::string suggestedName;
  std::string typeLabel;
  std::vector<std::string> extensions;
  std::string mimeType;
  bool operator==(const SaveDialogRequest&) const = default;
};

/// The system's save dialog: the chosen path, or nothing when the user cancelled.
class SaveFileDialog {
 public:
  virtual ~SaveFileDialog() = default;
  virtual awaitable<std::optional<std::filesystem::path>> chooseSavePath(SaveDialogRequest request) = 0;
};

/// Saves the account export as "tarvik-account.json" wherever the user chooses; the
/// file URI of the saved file, or nothing when cancelled. Dialog and write errors
/// propagate. Every saver replaces an existing file atomically.
awaitable<std::optional<std::string>> saveDesktopAccountExport(SaveFileDialog& dialog, std::string text);

/// Saves a CSV file. `content` runs only after a path was chosen; true when a file was
/// written (false when cancelled or when `content` gives nothing).
awaitable<bool> saveDesktopUsageCsv(SaveFileDialog& dialog, std::string suggestedName,
                                    std::function<std::optional<std::string>()> content);

/// Saves a JSON file; `content` is awaited only after a path was chosen.
awaitable<bool> saveDesktopOperationalLogJson(SaveFileDialog& dialog, std::string suggestedName,
                                              std::function<awaitable<std::optional<std::string>>()> content);

}  // namespace tarvik
