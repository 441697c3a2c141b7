#include "app/shell/ade_app_folders.hpp"

#include "app/design/components/theme/theme_data.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/projects/folder_dialog_unavailable.hpp"
#include "app/views/pellant/pellant_dispatcher.hpp"
#include "engine/embedding/encodable_value.hpp"
#include "engine/embedding/method_channel.hpp"
#include "platform/base/log.hpp"

#include <string>

namespace tarvik {

awaitable<std::optional<std::filesystem::path>> pickWorkspaceFolderOrThrow(std::optional<std::filesystem::path> start) {
  engine::EncodableMap arguments;
  if (start) arguments.emplace(engine::EncodableValue(std::string("initialDirectory")), engine::EncodableValue(start->string()));
  arguments.emplace(engine::EncodableValue(std::string("confirmLabel")), engine::EncodableValue(std::string("열기")));
  engine::EncodableValue answer;
  try {
    answer = co_await pellant::PellantDispatcher::instance().invokeMethod("pickDirectory", std::move(arguments));
  } catch (const engine::PlatformException& error) {
    // The plug-in could not make a dialog at all: on Linux, no file-chooser portal.
    if (error.error().code == "dialog_create_failed") throw FolderDialogUnavailable(error.what());
    throw;
  } catch (const engine::MissingPluginException& error) {
    throw FolderDialogUnavailable(error.what());
  }
  const auto* path = std::get_if<std::string>(&answer);
  if (!path || path->empty()) co_return std::nullopt;
  co_return std::filesystem::path(*path);
}

awaitable<std::optional<std::filesystem::path>> pickWorkspaceFolder(std::optional<std::filesystem::path> start) {
  try {
    co_return co_await pickWorkspaceFolderOrThrow(std::move(start));
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.workspace", std::string("The folder dialog is not available: ") + error.what());
  }
  co_return std::nullopt;
}

const kit::ThemeData& tarvikLightTheme() {
  // The kit's light preset already is the house light scheme with tap sounds on.
  static const kit::ThemeData theme = kit::ThemeData::fromCore(CoreThemePresets::light());
  return theme;
}

}  // namespace tarvik
