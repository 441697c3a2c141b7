#include "app/shell/ade_app_operations.hpp"

#include "app/projects/cloud_watch_log_reader.hpp"
#include "app/projects/deployment_health_probe.hpp"
#include "app/shell/desktop_export_savers.hpp"
#include "app/views/pellant/pellant_dispatcher.hpp"
#include "engine/embedding/encodable_value.hpp"
#include "platform/base/log.hpp"

#include <utility>

namespace tarvik {
namespace {

awaitable<void> adeDeploymentTrusted(std::shared_ptr<AdeAppServices> services, std::string path) {
  // Awaited in a statement of its own: g++ 12 reads the result of a co_await inside `||`
  // before the coroutine has set it.
  bool trusted = false;
  if (services) trusted = co_await services->isTrusted(std::move(path));
  if (!trusted) throw DeploymentFailure(DeploymentFailureKind::denied);
}

// Connecting a repository asks for its trust over the window when it has none yet.
awaitable<void> adeDeploymentConnect(std::weak_ptr<DevelopmentState> weak, std::string path) {
  auto state = weak.lock();
  if (!state) throw DeploymentFailure(DeploymentFailureKind::denied);
  co_await state->deploymentConnectGuard(std::move(path));
}

awaitable<void> adeLogsConnect(std::weak_ptr<DevelopmentState> weak, std::string path) {
  auto state = weak.lock();
  if (!state) throw OperationalLogFailure(OperationalLogFailureKind::denied);
  co_await state->logsConnectGuard(std::move(path));
}

awaitable<std::optional<std::string>> adeExportBytes(std::string bytes) { co_return bytes; }

awaitable<void> adeLogsTrusted(std::shared_ptr<AdeAppServices> services, std::string path) {
  bool trusted = false;
  if (services) trusted = co_await services->isTrusted(std::move(path));
  if (!trusted) throw OperationalLogFailure(OperationalLogFailureKind::denied);
}

/// The file-drop plug-in's save dialog.
class PellantSaveFileDialog final : public SaveFileDialog {
 public:
  awaitable<std::optional<std::filesystem::path>> chooseSavePath(SaveDialogRequest request) override {
    engine::EncodableMap arguments;
    arguments.emplace(engine::EncodableValue(std::string("suggestedName")), engine::EncodableValue(request.suggestedName));
    arguments.emplace(engine::EncodableValue(std::string("confirmLabel")), engine::EncodableValue(std::string("저장")));
    auto answer = co_await pellant::PellantDispatcher::instance().invokeMethod("pickSaveLocation", std::move(arguments));
    co_return pellant::pickedPath(answer);
  }
};

}  // namespace

std::unique_ptr<OperationalLogController> makeAdeOperationalLogs(std::weak_ptr<DevelopmentState> state,
                                                                 std::shared_ptr<AdeAppServices> services,
                                                                 ProcessLauncher* launcher) {
  OperationalLogControllerInputs inputs;
  inputs.projects = [state] {
    auto shared = state.lock();
    return shared ? shared->projects().entries() : std::vector<ProjectEntry>{};
  };
  inputs.launcher = launcher;
  inputs.remoteAllowed = [state] {
    auto shared = state.lock();
    return shared && shared->mounted() && shared->remoteAllowed();
  };
  inputs.trusted = [services](std::string path) { return adeLogsTrusted(services, std::move(path)); };
  inputs.confirmAccess = [state](std::string path) { return adeLogsConnect(state, std::move(path)); };
  return std::make_unique<OperationalLogController>(std::move(inputs));
}

std::unique_ptr<DeploymentController> makeAdeDeployments(boost::asio::any_io_executor executor, platform::Clock& clock,
                                                         std::weak_ptr<DevelopmentState> state,
                                                         std::shared_ptr<AdeAppServices> services,
                                                         ProcessLauncher& launcher, std::string actorName) {
  DeploymentControllerInputs inputs;
  inputs.projects = [state] {
    auto shared = state.lock();
    return shared ? shared->projects().entries() : std::vector<ProjectEntry>{};
  };
  inputs.launcher = &launcher;
  inputs.remoteAllowed = [state] {
    auto shared = state.lock();
    return shared && shared->mounted() && shared->remoteAllowed();
  };
  inputs.trusted = [services](std::string path) { return adeDeploymentTrusted(services, std::move(path)); };
  inputs.actorName = [actorName] { return actorName; };
  inputs.confirmAccess = [state](std::string path) { return adeDeploymentConnect(state, std::move(path)); };
  inputs.probes = DeploymentHealthProbe::factory(executor, clock);
  return std::make_unique<DeploymentController>(executor, clock, std::move(inputs));
}

awaitable<bool> saveAdeDeploymentExport(std::string suggestedName, std::string bytes) {
  PellantSaveFileDialog dialog;
  co_return co_await saveDesktopOperationalLogJson(dialog, std::move(suggestedName),
                                                   [bytes = std::move(bytes)] { return adeExportBytes(bytes); });
}

awaitable<bool> saveAdeUsageCsv(std::string suggestedName, std::function<std::optional<std::string>()> content) {
  PellantSaveFileDialog dialog;
  co_return co_await saveDesktopUsageCsv(dialog, std::move(suggestedName), std::move(content));
}

awaitable<std::optional<std::filesystem::path>> pickAdeFile(std::string confirmText) {
  engine::EncodableMap arguments;
  arguments.emplace(engine::EncodableValue(std::string("confirmLabel")), engine::EncodableValue(std::move(confirmText)));
  engine::EncodableValue answer;
  try {
    answer = co_await pellant::PellantDispatcher::instance().invokeMethod("pickFile", std::move(arguments));
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.projects", std::string("The file dialog is not available: ") + error.what());
    co_return std::nullopt;
  }
  const auto* path = std::get_if<std::string>(&answer);
  if (!path || path->empty()) co_return std::nullopt;
  co_return std::filesystem::path(*path);
}

awaitable<std::vector<pellant::PlatformPickedFileData>> pickAdeFiles(std::filesystem::path start) {
  engine::EncodableMap arguments;
  arguments.emplace(engine::EncodableValue(std::string("initialDirectory")), engine::EncodableValue(start.string()));
  // A dialog that cannot open throws to the explorer, which says so.
  const auto answer = co_await pellant::PellantDispatcher::instance().invokeMethod("pickFiles", std::move(arguments));
  std::vector<pellant::PlatformPickedFileData> picked;
  if (const auto* list = std::get_if<engine::EncodableList>(&answer)) {
    for (const auto& item : *list) {
      const auto* path = std::get_if<std::string>(&item);
      if (path && !path->empty()) picked.push_back({.path = *path});
    }
  }
  co_return picked;
}

awaitable<bool> saveAdeOperationalLogExport(std::string suggestedName, OperationalLogController::ExportProducer producer) {
  PellantSaveFileDialog dialog;
  co_return co_await saveDesktopOperationalLogJson(dialog, std::move(suggestedName), std::move(producer));
}

}  // namespace tarvik
