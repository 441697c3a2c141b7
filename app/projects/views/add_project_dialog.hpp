#pragma once

#include "app/contracts/workspace_trust.hpp"
#include "app/projects/folder_dialog_unavailable.hpp"
#include "app/projects/project_path_rules.hpp"
#include "app/projects/project_registry.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

class ProcessLauncher;

namespace platform {
class TaskSet;
}

// The add-project outcome types are the ones the workbench's add flow acts on; they live
// here, below the workbench, so the dialog and the flow share them.

/// The tab the add-project dialog opens on.
enum class AddProjectMethod { folder, clone, create };

/// "AddProjectMethod." and the method's name.
std::string toString(AddProjectMethod method);

/// An existing or newly created folder, ready to open.
struct ProjectFolderReady {
  std::string path;
  ProjectSource source = ProjectSource::local;
  bool operator==(const ProjectFolderReady&) const = default;
};
/// A clone, with the trust the user chose for it.
struct ProjectCloned {
  std::string path;
  WorkspaceTrust trust = WorkspaceTrust::untrusted;
  bool operator==(const ProjectCloned&) const = default;
};
/// The user chose to describe a new app in chat instead.
struct BuildWithChatChosen {
  std::string text;
  bool operator==(const BuildWithChatChosen&) const = default;
};
using AddProjectResult = std::variant<ProjectFolderReady, ProjectCloned, BuildWithChatChosen>;
/// None: the dialog was closed.
using AddProjectOutcome = std::optional<AddProjectResult>;

/// What the dialog and its sections say when the folder dialog is missing.
inline constexpr const char* kFolderDialogUnavailableText =
    "폴더 선택 창을 열 수 없어요. 데스크톱 포털(xdg-desktop-portal)이 실행되고 있지 않아요. 아래 칸에 폴더 경로를 "
    "입력해 열거나, xdg-desktop-portal 을 설치한 뒤 다시 시도하세요.";

/// The platform's folder dialog: the initial folder and the confirm-button text in, the
/// chosen folder or nothing out. It may throw when the dialog cannot be shown, and throws
/// `FolderDialogUnavailable` when the desktop has none.
using AddProjectFolderPicker =
    std::function<awaitable<std::optional<std::string>>(std::string initialFolder, std::string confirmText)>;

/// Whether a path is an existing directory; throws when that cannot be told.
using ProjectFolderCheck = std::function<awaitable<bool>(std::string path)>;

/// The `count` most recently used entries, newest first: an entry's time is when it was
/// last opened, or when it was added if it never was.
std::vector<ProjectEntry> recentProjectEntries(std::vector<ProjectEntry> entries, std::size_t count = 2);

/// The stat of `path` off the event loop: true for a directory, false when nothing or
/// something else is there, an exception when it cannot be told (no permission).
awaitable<bool> projectFolderExists(std::string path);

/// The open-folder tab: a large browse button, the last failure, the two newest recent
/// folders and a close button. The dialog owns its state.
class OpenProjectSection final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    bool busy = false;
    std::optional<std::string> error{};
    /// Shown as they are given (the dialog picks the two newest).
    std::vector<ProjectEntry> recent{};
    std::string defaultParent{};
    std::optional<std::string> home{};
    engine::FocusNode* pickFocus = nullptr;
    std::function<void()> onBrowse{};
    std::function<void(const ProjectEntry&)> onOpenRecent{};
    /// Shown once the folder dialog turned out to be missing: a path field and its button.
    bool typedPath = false;
    std::string typedPathText{};
    std::function<void(const std::string&)> onTypedPathChanged{};
    std::function<void()> onOpenTypedPath{};
    std::function<void()> onClose{};
    ProjectPathRules rules{};
  };
  explicit OpenProjectSection(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The add-project dialog's panel: the three tabs over the open-folder, clone and create
/// sections. It never touches the registry; `onClose` hears the outcome once (none when
/// the user closed it). Escape closes it at any time; closing it stops a running clone.
class AddProjectDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    ProcessLauncher* launcher = nullptr;
    AddProjectFolderPicker pickFolder{};
    std::optional<std::string> home{};
    AddProjectMethod initialMethod = AddProjectMethod::folder;
    /// Normally every registry entry.
    std::vector<ProjectEntry> recent{};
    std::function<void(AddProjectOutcome)> onClose{};
    /// None: `projectFolderExists`.
    ProjectFolderCheck folderExists{};
    ProjectPathRules rules{};
  };
  explicit AddProjectDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class AddProjectDialogState final : public engine::State<AddProjectDialog> {
 public:
  AddProjectDialogState();
  ~AddProjectDialogState() override;

  void initState() override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  AddProjectMethod method() const { return method_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::string& defaultParent() const { return defaultParent_; }

  void selectMethod(AddProjectMethod method);
  void browse();
  void openRecent(const ProjectEntry& entry);
  /// Opens the folder typed into the path field ("~" is the home folder).
  void openTypedPath();
  bool typedPathShown() const { return typedPath_; }
  const std::string& typedPathText() const { return typedPathText_; }
  void close(AddProjectOutcome outcome = std::nullopt);

 private:
  void focusPickAfterFrame();
  void keepFocusAfterFrame();
  static awaitable<void> runBrowse(platform::WeakPtr<AddProjectDialogState> alive, AddProjectFolderPicker picker,
                                   std::string initial);
  static awaitable<void> runOpenRecent(platform::WeakPtr<AddProjectDialogState> alive, ProjectFolderCheck check,
                                       std::string path);
  void openPath(std::string path);
  engine::WidgetRef buildTabs();
  engine::WidgetList buildSections(const std::function<void()>& onCloseAction);

  AddProjectMethod method_ = AddProjectMethod::folder;
  bool busy_ = false;
  bool closed_ = false;
  std::optional<std::string> error_;
  std::string defaultParent_;
  bool typedPath_ = false;
  std::string typedPathText_;
  engine::FocusNode keysFocus_{"tarvik.projects.add_dialog.keys"};
  engine::FocusNode pickFocus_{"tarvik.projects.folder.pick"};
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<AddProjectDialogState> weak_{this};
};

/// Shows the add-project dialog over `context`'s root navigator at once (before the first
/// suspension); a press beside it does not close it. Completes with the outcome, or none
/// when the dialog was closed.
awaitable<AddProjectOutcome> showAddProjectDialog(engine::BuildContext& context, ProcessLauncher& launcher,
                                                  AddProjectMethod initialMethod, std::vector<ProjectEntry> recent,
                                                  AddProjectFolderPicker pickFolder,
                                                  std::optional<std::string> home = userHomeDirectory());

}  // namespace tarvik
