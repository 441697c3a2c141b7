#include "app/shell/project_folder_adding.hpp"

#include "app/projects/project_path_rules.hpp"
#include "app/views/pellant/pellant_dispatcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/log.hpp"

#include "engine/embedding/encodable_value.hpp"

#include <exception>

namespace tarvik {

awaitable<std::optional<std::filesystem::path>> pickProjectFolder(std::optional<std::filesystem::path> start) {
  engine::EncodableMap arguments;
  if (start) arguments.emplace(engine::EncodableValue(std::string("initialDirectory")), engine::EncodableValue(start->string()));
  engine::EncodableValue answer;
  try {
    answer = co_await pellant::PellantDispatcher::instance().invokeMethod("pickDirectory", std::move(arguments));
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.workspace", std::string("The folder dialog is not available: ") + error.what());
    co_return std::nullopt;
  }
  const auto* path = std::get_if<std::string>(&answer);
  if (!path || path->empty()) co_return std::nullopt;
  co_return std::filesystem::path(*path);
}

namespace {

awaitable<AddProjectOutcome> pickedFolderOutcome(AddProjectMethod, std::vector<ProjectEntry>) {
  auto picked = co_await pickProjectFolder(std::nullopt);
  if (!picked) co_return std::nullopt;
  co_return ProjectFolderReady{.path = picked->string(), .source = ProjectSource::local};
}

awaitable<void> trustStoreDecide(const WorkspaceTrustStore* trust, std::string path, WorkspaceTrust state) {
  if (!trust) throw platform::StateError("NO_TRUST_STORE");
  co_await trust->decide(std::move(path), state);
}

awaitable<void> trustStoreCreated(const WorkspaceTrustStore* trust, std::string path) {
  if (!trust) throw platform::StateError("NO_TRUST_STORE");
  co_await trust->trustCreated(std::move(path));
}

}  // namespace

ProjectFolderAdding::ProjectFolderAdding(Options options)
    : options_(std::move(options)), tasks_(options_.executor, "tarvik.workspace") {
  if (!options_.showAddProjectDialog) options_.showAddProjectDialog = pickedFolderOutcome;
}

ProjectFolderAdding::~ProjectFolderAdding() { weak_.invalidate(); }

std::optional<ProjectEntry> ProjectFolderAdding::projectOf(const std::string& path) const {
  if (!options_.entries) return std::nullopt;
  for (auto& entry : options_.entries()) {
    if (isSameProjectPath(entry.path, path)) return entry;
  }
  return std::nullopt;
}

awaitable<void> ProjectFolderAdding::writeTrust(std::function<awaitable<void>()> operation) {
  try {
    co_await platform::runUncancellable(operation());
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.workspace_trust", std::string(kTrustFailed) + " " + error.what());
  }
}

void ProjectFolderAdding::openAddProjectDialog(std::optional<AddProjectMethod> method) {
  auto run = [](platform::WeakPtr<ProjectFolderAdding> weak, std::optional<AddProjectMethod> chosen) -> awaitable<void> {
    if (!weak) co_return;
    const bool buildWithChat = co_await weak->runAddProjectDialog(chosen);
    if (buildWithChat && weak && weak->shown() && weak->options_.showNewAppPage) weak->options_.showNewAppPage();
  };
  tasks_.spawn(run(weak_.weak(), method));
}

awaitable<bool> ProjectFolderAdding::runAddProjectDialog(std::optional<AddProjectMethod> method) {
  auto weak = weak_.weak();
  auto show = options_.showAddProjectDialog;
  // Named before the wait: g++ 12 destroys a temporary built inside a co_await twice.
  std::vector<ProjectEntry> entries;
  if (options_.entries) entries = options_.entries();
  const auto outcome = co_await show(method.value_or(AddProjectMethod::folder), std::move(entries));
  if (!weak || !weak->shown() || !outcome) co_return false;
  if (const auto* ready = std::get_if<ProjectFolderReady>(&*outcome)) {
    const bool admitted = co_await weak->admitFolder(ready->path, ready->source);
    if (admitted && weak && weak->shown() && weak->options_.openProject) {
      auto openProject = weak->options_.openProject;
      co_await openProject(ready->path, ready->source, TarvikShellMode::code);
    }
    co_return false;
  }
  if (const auto* cloned = std::get_if<ProjectCloned>(&*outcome)) {
    const WorkspaceTrustStore* trust = weak->options_.trust;
    const std::string path = cloned->path;
    const WorkspaceTrust state = cloned->trust;
    std::function<awaitable<void>()> decide = [trust, path, state] { return trustStoreDecide(trust, path, state); };
    co_await writeTrust(std::move(decide));
    if (weak && weak->shown() && weak->options_.openProject) {
      auto openProject = weak->options_.openProject;
      co_await openProject(path, ProjectSource::cloned, TarvikShellMode::code);
    }
    co_return false;
  }
  const auto& chat = std::get<BuildWithChatChosen>(*outcome);
  if (weak->options_.askNewApp) weak->options_.askNewApp(chat.text);
  co_return true;
}

awaitable<bool> ProjectFolderAdding::admitFolder(std::string path, ProjectSource source) {
  switch (source) {
    case ProjectSource::local: {
      if (!options_.trust) {
        platform::logWarning("tarvik.workspace_trust", kTrustFailed);
        co_return true;
      }
      std::optional<WorkspaceTrust> answer;
      bool failed = false;
      try {
        answer = co_await confirmWorkspaceTrust(*options_.trust, path, TrustReason::opened, std::nullopt,
                                                options_.askTrust);
      } catch (const std::exception& error) {
        platform::logWarning("tarvik.workspace_trust", std::string(kTrustFailed) + " " + error.what());
        failed = true;
      }
      co_return failed || answer.has_value();
    }
    case ProjectSource::created: {
      const WorkspaceTrustStore* trust = options_.trust;
      std::function<awaitable<void>()> record = [trust, path] { return trustStoreCreated(trust, path); };
      co_await writeTrust(std::move(record));
      co_return true;
    }
    case ProjectSource::cloned:
      co_return true;
  }
  co_return true;
}

awaitable<void> ProjectFolderAdding::onProjectPicked(std::string path) {
  auto weak = weak_.weak();
  auto select = options_.selectProject;
  if (!select) co_return;
  const bool switched = co_await select(path);
  if (switched || !weak || !weak->shown()) co_return;
  std::error_code error;
  if (std::filesystem::exists(path, error)) co_return;
  auto entry = weak->projectOf(path);
  auto confirm = weak->options_.confirmRemoveMissingProject;
  if (!entry || !confirm) co_return;
  const bool remove = co_await confirm(*entry);
  if (!remove || !weak || !weak->shown() || !weak->options_.removeProject) co_return;
  auto removeProject = weak->options_.removeProject;
  co_await removeProject(entry->path);
}

awaitable<void> ProjectFolderAdding::onRemoveProjectRequested(std::string path) {
  auto weak = weak_.weak();
  auto entry = projectOf(path);
  auto confirm = options_.confirmRemoveProject;
  if (!entry || !confirm) co_return;
  const auto open = options_.openFolder ? options_.openFolder() : std::nullopt;
  const bool isOpen = open && isSameProjectPath(*open, entry->path);
  const bool remove = co_await confirm(*entry, isOpen);
  if (!remove || !weak || !weak->shown() || !weak->options_.removeProject) co_return;
  auto removeProject = weak->options_.removeProject;
  co_await removeProject(entry->path);
}

}  // namespace tarvik
