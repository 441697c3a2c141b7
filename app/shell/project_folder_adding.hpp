#pragma once

#include "app/contracts/workspace_trust.hpp"
#include "app/projects/project_registry.hpp"
#include "app/projects/views/add_project_dialog.hpp"
#include "app/settings/trust_store.hpp"
#include "app/shell/workbench_layout.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

/// Lets the user choose a folder through the file-drop plug-in's folder dialog, starting
/// at `start`; none when nothing was chosen or the dialog is not available.
awaitable<std::optional<std::filesystem::path>> pickProjectFolder(std::optional<std::filesystem::path> start);

/// Adding, switching to and removing projects from the workbench: the add-project dialog's
/// outcome gets a repository trust decision (asked for an existing folder, recorded for a
/// created one or a clone) and is then opened through the application state; choosing to
/// build with chat sends the main window to its new-app page. Trust-store failures never
/// block adding a folder: they are logged and the folder opens. Every step after a dialog
/// checks that the workbench is still shown and ends silently when it is not.
class ProjectFolderAdding {
 public:
  using ShowAddProjectDialog =
      std::function<awaitable<AddProjectOutcome>(AddProjectMethod method, std::vector<ProjectEntry> entries)>;
  struct Options {
    boost::asio::any_io_executor executor{};
    /// Must outlive the flow. Null: every trust step counts as failed (logged).
    const WorkspaceTrustStore* trust = nullptr;
    /// The trust question over the workbench.
    AskTrust askTrust{};
    /// Until the add-project dialog exists: the folder dialog, answering a local folder.
    ShowAddProjectDialog showAddProjectDialog{};
    std::function<std::vector<ProjectEntry>()> entries{};
    std::function<std::optional<std::string>()> openFolder{};
    /// The workbench view is still shown.
    std::function<bool()> shown{};
    std::function<awaitable<void>(std::string path, ProjectSource source, TarvikShellMode mode)> openProject{};
    std::function<void(std::string name)> askNewApp{};
    std::function<void()> showNewAppPage{};
    std::function<awaitable<bool>(std::string path)> selectProject{};
    std::function<awaitable<void>(std::string path)> removeProject{};
    std::function<awaitable<bool>(ProjectEntry entry)> confirmRemoveMissingProject{};
    std::function<awaitable<bool>(ProjectEntry entry, bool isOpen)> confirmRemoveProject{};
  };

  static constexpr const char* kTrustFailed = "Could not record the workspace trust decision.";

  explicit ProjectFolderAdding(Options options);
  ~ProjectFolderAdding();

  /// Runs the add flow without waiting; navigates to the new-app page when building with
  /// chat was chosen.
  void openAddProjectDialog(std::optional<AddProjectMethod> method = std::nullopt);
  /// True only when building with chat was chosen.
  awaitable<bool> runAddProjectDialog(std::optional<AddProjectMethod> method = std::nullopt);
  /// Whether the folder may be opened: a local folder needs an answer to the trust
  /// question; a created one gets its trust recorded; a clone was decided already.
  awaitable<bool> admitFolder(std::string path, ProjectSource source);
  /// Switches to the project; a folder that is gone is offered for removal.
  awaitable<void> onProjectPicked(std::string path);
  /// Asks before removing a listed project, telling whether it is the open one.
  awaitable<void> onRemoveProjectRequested(std::string path);

 private:
  bool shown() const { return !options_.shown || options_.shown(); }
  std::optional<ProjectEntry> projectOf(const std::string& path) const;
  /// Runs a trust-store write; a failure is logged and otherwise ignored.
  static awaitable<void> writeTrust(std::function<awaitable<void>()> operation);

  Options options_;
  /// The dialog runs; they stop with the flow, a trust record already begun excepted.
  platform::TaskSet tasks_;
  platform::WeakPtrFactory<ProjectFolderAdding> weak_{this};
};

}  // namespace tarvik
