#pragma once

#include "app/main_window/renewal_navigation.hpp"
#include "app/main_window/renewal_session.hpp"
#include "app/projects/project_registry.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class DeploymentController;
struct KnowledgeTrace;
struct RenewalShellInputs;

/// Evidence the knowledge page is asked to show; a new serial repeats a request for the
/// same trace.
struct RenewalEvidenceRequest {
  int serial = 0;
  std::shared_ptr<const KnowledgeTrace> trace{};
};

/// What the agent-team page is given.
struct RenewalAgentTeamPageArgs {
  std::function<void()> onOpenApps{};
  std::function<void()> onAgentSettings{};
  std::function<void(std::string path)> onOpenWorktree{};
  std::function<void(std::shared_ptr<const KnowledgeTrace>)> onShowEvidence{};
};

/// What the knowledge page is given.
struct RenewalKnowledgePageArgs {
  std::optional<std::string> folder{};
  std::function<void()> onOpenApps{};
  std::optional<RenewalEvidenceRequest> evidence{};
};

/// What the deployment and store-screenshot pages are given.
struct RenewalToolPageArgs {
  std::function<void()> onOpenApps{};
  std::function<void()> onAgentSettings{};
};

/// What the new-app page is given.
struct RenewalNewAppPageArgs {
  std::function<void()> onOpenWorkbench{};
};

/// What the account page is given: how to leave, and where to report the breadcrumb of
/// the settings section chosen in it.
struct RenewalAccountPageArgs {
  std::function<void()> onClose{};
  std::function<void(std::string title)> onTitleChanged{};
};

/// What the task panel is given.
struct RenewalTaskPanelArgs {
  const std::vector<RenewalSession>* sessions = nullptr;
  std::function<void(const RenewalSession&)> onOpenSession{};
  std::function<void()> onClose{};
  std::function<void()> onShowAll{};
  std::function<void()> onShowBoard{};
  /// The opened task's id while one is open, else the card last opened.
  std::optional<std::string> selectedId{};
  std::function<void(std::string path)> onOpenWorktree{};
  std::function<void()> onAgentSettings{};
};

/// What the window's own pages (dashboard, apps, task board) read and call: the window's
/// inputs and page state as they are in this build, and the window's operations. The
/// operations stay safe to call after the window is gone (they do nothing then);
/// `inputs` and `columnOrder` are valid only during the build that hands them out.
struct RenewalShellPageArgs {
  const RenewalShellInputs* inputs = nullptr;
  std::string query{};
  bool listBoard = false;
  std::optional<std::string> selectedSessionId{};
  std::optional<std::string> detailProjectPath{};
  std::optional<std::string> pendingAgentTeamPath{};
  const std::map<int, std::vector<std::string>>* columnOrder = nullptr;

  /// Navigates: clears the detail page, closes an opened task, shows the destination.
  std::function<void(RenewalDestination)> go{};
  /// Opens a session card the way the task panel and the board do.
  std::function<void(const RenewalSession&)> openSession{};
  /// Shows the workbench, then hands the path to `onPickProject`.
  std::function<void(std::string path)> selectApp{};
  std::function<void()> onAgentSettings{};
  std::function<void(std::string path)> onOpenWorktree{};
  std::function<void(std::string)> setQuery{};
  std::function<void(bool)> setListBoard{};
  std::function<void(int column, std::vector<std::string> order)> setColumnOrder{};
  std::function<void(std::optional<std::string> path)> setDetailProjectPath{};
  std::function<void(std::optional<std::string> path)> setPendingAgentTeamPath{};
  /// Opens or closes the task panel.
  std::function<void(bool)> setTaskPanelOpen{};
  /// Whether the window still exists (for answers that arrive later).
  std::function<bool()> mounted{};
};

template <class Args>
using RenewalPageBuilder = std::function<engine::WidgetRef(engine::BuildContext&, const Args&)>;

/// Everything the application state hands the main window at each rebuild. Absent
/// builders show the window's unavailable page in their place.
struct RenewalShellInputs {
  engine::Key key{};
  /// Shown in its own slot and never rebuilt away.
  engine::WidgetRef workbench{};
  std::vector<ProjectEntry> projects{};
  std::vector<RenewalSession> sessions{};
  /// The folder open in the workbench.
  std::optional<std::string> folder{};
  /// The workbench's own sidebar state (not owned); the window rebuilds when it changes.
  engine::ValueListenable<bool>* workbenchSidebarCollapsed = nullptr;
  std::function<void()> onToggleWorkbenchSidebar{};
  RenewalPageBuilder<RenewalAgentTeamPageArgs> agentTeamPageBuilder{};
  std::function<awaitable<bool>(std::string path)> onSelectProject{};
  std::function<void()> onOpenAgentSettings{};
  std::function<void(std::string path)> onOpenProjectPath{};
  std::string accountName{};
  std::string accountEmail{};
  std::optional<std::string> roleLabel{};
  /// Replaces the role badge in the title bar.
  engine::WidgetRef connectionBadge{};
  /// Shown above the content.
  engine::WidgetRef notice{};
  /// False locks the window: no pointer input, no focus, no shortcuts.
  bool interactive = true;
  std::optional<std::string> workspaceName{};
  engine::WidgetRef workspaceMenu{};
  RenewalPageBuilder<ProjectEntry> screenGalleryBuilder{};
  RenewalPageBuilder<ProjectEntry> screenPreviewBuilder{};
  std::function<awaitable<bool>(std::string path)> onPreviewProject{};
  std::function<void()> onSignOut{};
  std::function<void(std::string path)> onRemoveProject{};
  /// Fails with a state error when the registry refuses the name.
  std::function<awaitable<void>(std::string path, std::string name)> onRenameProject{};
  engine::WidgetRef resourceButton{};
  engine::WidgetRef usageCard{};
  engine::WidgetRef usagePage{};
  RenewalPageBuilder<RenewalToolPageArgs> logsPageBuilder{};
  std::function<engine::WidgetRef(engine::BuildContext&)> membersPageBuilder{};
  RenewalPageBuilder<RenewalKnowledgePageArgs> knowledgePageBuilder{};
  RenewalPageBuilder<RenewalAccountPageArgs> accountPageBuilder{};
  std::function<void()> onShowShortcuts{};
  RenewalPageBuilder<RenewalToolPageArgs> deployPageBuilder{};
  RenewalPageBuilder<RenewalToolPageArgs> storeScreenshotsPageBuilder{};
  /// Not owned.
  DeploymentController* deployments = nullptr;
  RenewalPageBuilder<RenewalNewAppPageArgs> newAppPageBuilder{};
  std::function<void(std::string path)> onPickProject{};
  /// True only when the user chose to build a new app by chat.
  std::function<awaitable<bool>()> onAddProject{};
  std::function<void()> onNewSession{};
  std::function<void()> onSearchWorkspace{};

  /// The window's own pages and the task panel.
  RenewalPageBuilder<RenewalShellPageArgs> dashboardPageBuilder{};
  RenewalPageBuilder<RenewalShellPageArgs> appsPageBuilder{};
  RenewalPageBuilder<RenewalShellPageArgs> boardPageBuilder{};
  RenewalPageBuilder<RenewalTaskPanelArgs> taskPanelBuilder{};
};

/// The frame of the development environment's main window around the workbench: the
/// search and command dialog, the title bar, the sidebar of destinations, the content
/// stack and the task panel. It owns no domain data, only what it shows: the destination,
/// the pages visited (the workbench, a visited knowledge page and a visited agent-team page
/// keep their state while other destinations show), whether the dialog and the task panel
/// are open, and the like. That state lives as long as the window keeps its place in the
/// tree.
class RenewalShell final : public engine::StatefulWidget {
 public:
  using Props = RenewalShellInputs;
  static constexpr double kSidebarWidth = 232;
  static constexpr double kCompactSidebarWidth = 64;
  static constexpr double kTaskPanelWidth = 320;
  /// From this width the task panel docks and opens by itself.
  static constexpr double kWideLayoutWidth = 1100;

  explicit RenewalShell(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The header row of the window's own pages: the eyebrow (15, secondary) over the title
/// (20, bold) taking the free width, then `actions`, all on one bottom line.
engine::WidgetRef renewalPageHeader(std::string title, std::string eyebrow, engine::WidgetList actions = {});

/// The placeholder of a destination whose page is not connected: its label, a message and
/// one primary button, centred and 460 wide. `onOpenApps` and `onSettings` are the
/// button's two possible actions.
engine::WidgetRef renewalServiceUnavailable(RenewalDestination destination, std::function<void()> onOpenApps,
                                            std::function<void()> onSettings);

}  // namespace tarvik
