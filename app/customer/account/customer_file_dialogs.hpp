#pragma once

#include "platform/async/awaitable.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik {

/// The desktop has no file dialog to show: the file-drop plug-in is missing, or (on Linux)
/// no file-chooser portal answers on the session bus.
class CustomerFileDialogUnavailable : public std::runtime_error {
 public:
  explicit CustomerFileDialogUnavailable(const std::string& detail) : std::runtime_error(detail) {}
};

/// What the account page says when the save dialog of the export cannot be shown.
inline constexpr const char* kCustomerSaveDialogUnavailableTitle = "저장할 위치를 고르는 창을 열 수 없어요";
inline constexpr const char* kCustomerSaveDialogUnavailableText =
    "파일 선택 창을 띄우는 데스크톱 포털(xdg-desktop-portal)이 실행되고 있지 않아요. xdg-desktop-portal 을 설치하거나 "
    "실행한 뒤 다시 내보내 주세요.";

/// The file-drop plug-in's save dialog: the chosen path, or none when the user cancelled.
/// Throws `CustomerFileDialogUnavailable` when there is no dialog to show, and the
/// plug-in's error for any other failure.
awaitable<std::optional<std::filesystem::path>> pickCustomerSaveLocation(std::string suggestedName);

/// The file-drop plug-in's open dialog with one type group: the chosen path, or none when
/// the user cancelled. Fails as `pickCustomerSaveLocation` does.
awaitable<std::optional<std::filesystem::path>> pickCustomerFile(std::string typeLabel,
                                                                 std::vector<std::string> extensions);

}  // namespace tarvik
