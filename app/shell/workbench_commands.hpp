#pragma once

#include "app/editor/editor_layout.hpp"
#include "app/run/run_targets.hpp"
#include "app/shell/shell_commands.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class WorkbenchLayoutState;
class WorkbenchServices;

/// What the commands need from outside the folder's services: the host's callbacks and
/// the run and preview side.
struct WorkbenchCommandHooks {
  std::function<void()> openFolder{};
  /// Absent when the host gives no close.
  std::function<void()> closeFolder{};
  /// Asks the platform to exit; the request comes back as the app-exit question, so the
  /// open folder is closed (and unsaved edits asked about) before the program ends.
  std::function<void()> requestExit{};
  std::function<void()> checkForUpdates{};
  std::function<std::vector<RunTarget>()> runTargets{};
  std::function<void()> runPrimaryTarget{};
  std::function<void()> inspectPreview{};
  /// Hides the preview when it is shown as an editor tab.
  std::function<void()> hidePreviewTab{};
  /// Shows the explorer finding names and focuses it; without it the command only shows
  /// the panel.
  std::function<void()> focusExplorer{};
  /// Asks about one unsaved document whose last tab closes (the tab-close dialog).
  std::function<void(const std::string& pathKey, const std::string& title)> askCloseDirtyTab{};
};

/// The handlers of the workbench's commands over its services and layout. Work a handler
/// starts runs in the object's own task set and ends with it. Loop thread only.
class WorkbenchCommands {
 public:
  /// `services` and `layout` must outlive the commands.
  WorkbenchCommands(WorkbenchServices& services, WorkbenchLayoutState& layout, WorkbenchCommandHooks hooks);
  ~WorkbenchCommands();

  /// Handlers for the 22 commands the workbench serves.
  ShellCommandHandlers handlers();

  void saveActive();
  /// Saves one document in the background (the editor body's save key).
  void save(std::string pathKey);
  void saveAll();
  void closeActiveTab();
  /// Closes `tab` of `group`: a tool tab at once, a file tab at once when the document
  /// stays open in another group or has no unsaved edits, else through the tab-close
  /// question.
  void closeTab(const EditorTabId& tab, int group);
  void splitActiveRight();
  void openTerminal();
  void closeActiveTerminal();
  void killActiveTerminal();
  void restartLanguageServer();
  void rerunActive();
  void stopActiveRun();
  /// Spawned work still running, for tests and orderly shutdown.
  awaitable<void> drain() { return tasks_.drain(); }

 private:
  WorkbenchServices& services_;
  WorkbenchLayoutState& layout_;
  WorkbenchCommandHooks hooks_;
  platform::TaskSet tasks_;
  platform::WeakPtrFactory<WorkbenchCommands> weak_{this};
};

}  // namespace tarvik
