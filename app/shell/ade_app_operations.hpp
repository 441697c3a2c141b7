#pragma once

#include "app/projects/deployment_controller.hpp"
#include "app/projects/operational_log_controller.hpp"
#include "app/shell/ade_app_services.hpp"
#include "app/shell/development_state.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/views/pellant/pellant_item.hpp"
#include "platform/async/awaitable.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The logs page's state over the application state's projects and remote access: a
/// project is read only when its repository is trusted. `launcher` runs `aws` and must
/// outlive the controller; null: every read fails as unavailable.
std::unique_ptr<OperationalLogController> makeAdeOperationalLogs(std::weak_ptr<DevelopmentState> state,
                                                                 std::shared_ptr<AdeAppServices> services,
                                                                 ProcessLauncher* launcher);

/// The deployment page's state over the same projects, access and trust, with the health
/// probe of each environment's address; `launcher` and `clock` must outlive it.
std::unique_ptr<DeploymentController> makeAdeDeployments(boost::asio::any_io_executor executor, platform::Clock& clock,
                                                         std::weak_ptr<DevelopmentState> state,
                                                         std::shared_ptr<AdeAppServices> services,
                                                         ProcessLauncher& launcher, std::string actorName);

/// Saves the deployment page's export (JSON) where the user chooses; false when cancelled.
awaitable<bool> saveAdeDeploymentExport(std::string suggestedName, std::string bytes);
/// Saves the company usage CSV through the file-drop plug-in's save dialog, replacing an
/// existing file atomically; `content` runs only once a path was chosen.
awaitable<bool> saveAdeUsageCsv(std::string suggestedName, std::function<std::optional<std::string>()> content);

/// The system's open-file dialog with `confirmText` on its button; none when cancelled or
/// when the dialog is not available.
awaitable<std::optional<std::filesystem::path>> pickAdeFile(std::string confirmText);

/// The system's dialog for choosing several files, starting in `start`; an empty list when
/// cancelled. Throws when the dialog cannot be shown.
awaitable<std::vector<pellant::PlatformPickedFileData>> pickAdeFiles(std::filesystem::path start);

/// Saves the logs page's export where the user chooses in the system's save dialog; false
/// when cancelled.
awaitable<bool> saveAdeOperationalLogExport(std::string suggestedName, OperationalLogController::ExportProducer producer);

}  // namespace tarvik
