#pragma once

#include "app/main_window/renewal_navigation.hpp"
#include "app/shell/explorer_index_snapshot.hpp"
#include "app/shell/workbench_chat_panels.hpp"
#include "app/shell/workbench_props.hpp"
#include "app/shell/workbench_services.hpp"
#include "app/source_control/change_badges.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {
class FocusNode;
}

namespace tarvik::platform {
class TaskSet;
}

namespace tarvik::views {
class TarvikCommandRegistry;
struct TarvikTreeNode;
}  // namespace tarvik::views

namespace tarvik {

class ExplorerFileActions;
class ExplorerLoads;
class ExplorerTree;
class ExplorerWatch;
class FileNameIndex;
class GitStatusService;
class GitWorkspaceController;
class RenewalTaskController;
class SearchBloc;
class TarvikMonacoHistoryHandoff;
class WorkbenchCodePanel;
class WorkbenchCommands;
class WorkbenchLayoutState;
class WorkbenchRunPreview;
class WorkspaceSearch;
struct PreviewAnnotation;
struct PreviewScreenInfo;

/// The services of one open folder and the pieces built over them: it makes them in order,
/// hands each the others it needs, reads the folder's tree, git status and search, and
/// releases everything on `dispose`. The view that shows it reads it and answers what only
/// a view can (its inputs, frames, dialogs, focus). Holds no logic of the pieces
/// themselves. Loop thread only.
///
/// Every coroutine it starts runs on its task set, cancelled on `dispose`, and checks after
/// every wait that the model still lives and its view is shown; results that arrive later
/// are dropped. The closes that go on after it run to their end on its owner's tasks
/// (`WorkbenchProps::closes`).
class WorkbenchModel {
 public:
  /// What the model asks of the view showing it. The view outlives the model.
  class View {
   public:
    virtual ~View() = default;
    /// The view's current inputs; they may change between calls.
    virtual const WorkbenchProps& props() const = 0;
    virtual bool shown() const = 0;
    /// Something the view shows changed.
    virtual void modelChanged() = 0;
    virtual void revealLocation(std::string path, int line, int column) = 0;
    virtual awaitable<bool> openProblem(TarvikProblemEntryRef entry, std::function<bool()> isCurrent) = 0;
    virtual void focusExplorer() = 0;
    virtual void checkForUpdates() = 0;
    virtual void navigate(RenewalDestination destination) = 0;
    virtual void askCloseDirtyTab(const std::string& pathKey, const std::string& title) = 0;
    virtual void copyText(std::string text) = 0;
    /// The main window's task slot above the view, if any.
    virtual RenewalTaskController* taskSlot() = 0;
    virtual engine::WidgetRef managedChat(ManagedChatViewInputs in) = 0;
    virtual engine::WidgetRef builderChat(const std::filesystem::path& folder, std::function<bool()> mayApply) = 0;
    virtual engine::WidgetRef reviewPage(ManagedReviewPageInputs in) = 0;
  };

  /// The focus nodes stay the view's; they must outlive the model.
  WorkbenchModel(View& view, engine::FocusNode& findFocus, engine::FocusNode& editorFocus);
  ~WorkbenchModel();
  WorkbenchModel(const WorkbenchModel&) = delete;
  WorkbenchModel& operator=(const WorkbenchModel&) = delete;

  /// Starts the services and, with a folder, the first tree load.
  void start();
  /// The view's inputs changed from `old`.
  void viewUpdated(const WorkbenchProps& old);
  void dispose();

  WorkbenchServices& services() { return *services_; }
  WorkbenchLayoutState& layout() { return *layout_; }
  ExplorerTree& explorerTree() { return *tree_; }
  ExplorerLoads& explorerLoads() { return *loads_; }
  ExplorerFileActions& fileActions() { return *fileActions_; }
  TarvikMonacoHistoryHandoff& history() { return *history_; }
  WorkbenchCodePanel& codePanel() { return *codePanel_; }
  WorkbenchRunPreview& runPreview() { return *runPreview_; }
  WorkbenchChatPanels& chatPanels() { return *chatPanels_; }
  WorkbenchCommands& commands() { return *commands_; }
  /// Null once disposed.
  const views::TarvikCommandRegistry* commandRegistry() const { return commandRegistry_.get(); }
  platform::TaskSet& tasks() { return *tasks_; }
  const ChangeBadges& changeBadges() const { return changeBadges_; }
  const std::optional<GitStatus>& gitStatus() const { return gitStatus_; }
  const std::optional<std::string>& gitBranch() const { return gitBranch_; }
  /// Made by the tree load; none before it.
  GitWorkspaceController* gitController() const { return gitController_.get(); }

  /// Starts a new tree load of the open folder (it makes the ignore rules, scanner,
  /// manual order, search and git services of the folder); the returned wait ends with it.
  awaitable<void> openWorkspaceTree();
  /// Reads git status and branch; only the newest read publishes. With `refreshWrites`
  /// and the source-control tab shown the git panel's data is read again too.
  awaitable<void> refreshGitStatus(bool refreshWrites = true);
  /// Selects the node; a file also opens in the editor.
  void onNodeSelected(const views::TarvikTreeNode& node);
  /// Whether the explorer finds names for a query now.
  bool findsNames() const;
  void ensureFileIndex();
  /// The loaded file-name index as the explorer shows it: made once per index load, none
  /// while none is loaded.
  const std::shared_ptr<const FileNameIndex>& explorerFileIndex();
  /// The explorer's find text changed.
  void onFindChanged(const std::string& text);
  /// Hands requests made on the preview to the folder's chat: its active managed
  /// conversation when it has one, else its active builder chat. None once the chat took
  /// them, else the reason it did not.
  std::optional<std::string> addFeedbackToChat(const std::filesystem::path& folder,
                                               const std::vector<PreviewAnnotation>& annotations,
                                               const PreviewScreenInfo& screen);
  bool localWorkAllowed() const;

  static constexpr const char* kFeedbackSessionEnded =
      "이 세션은 끝나서 요청을 담을 수 없어요. 새 세션을 시작한 뒤 다시 담아 주세요.";
  static constexpr const char* kFeedbackChatUnavailable = "채팅을 열지 못해 요청을 담지 못했어요. 잠시 뒤 다시 담아 주세요.";

 private:
  const WorkbenchProps& props() const { return view_.props(); }
  bool alive() const { return !disposed_ && view_.shown(); }
  void changed();

  void makeLayout();
  void makeServices();
  void makeExplorer();
  void makeCodePanel();
  void makeChatPanels();
  void makeRunPreview();
  void makeCommands();
  void attachServiceListeners();

  static awaitable<void> readWorkspaceTree(platform::WeakPtr<WorkbenchModel> weak, std::filesystem::path folder,
                                           std::uint64_t generation);
  static awaitable<void> refreshGit(platform::WeakPtr<WorkbenchModel> weak, bool refreshWrites);
  static awaitable<void> refreshTreeFromDisk(platform::WeakPtr<WorkbenchModel> weak);
  void replaceSearch(std::shared_ptr<WorkspaceSearch> search, std::shared_ptr<SearchBloc> bloc);
  void replaceGitController(std::unique_ptr<GitWorkspaceController> controller);
  /// Watches the folders the tree shows, from the first tree on.
  void watchExplorerFolders();

  View& view_;
  engine::FocusNode& findFocus_;
  engine::FocusNode& editorFocus_;

  std::unique_ptr<WorkbenchLayoutState> layout_;
  std::unique_ptr<WorkbenchServices> services_;
  std::unique_ptr<TarvikMonacoHistoryHandoff> history_;
  std::unique_ptr<ExplorerLoads> loads_;
  std::unique_ptr<ExplorerTree> tree_;
  /// Made with the first tree; reads the tree again when the folders it shows change.
  std::unique_ptr<ExplorerWatch> explorerWatch_;
  std::unique_ptr<ExplorerFileActions> fileActions_;
  std::unique_ptr<WorkbenchCodePanel> codePanel_;
  std::unique_ptr<WorkbenchRunPreview> runPreview_;
  std::unique_ptr<WorkbenchChatPanels> chatPanels_;
  std::unique_ptr<WorkbenchCommands> commands_;
  std::unique_ptr<views::TarvikCommandRegistry> commandRegistry_;

  // Made by the latest tree load; shared with the reads and searches in flight.
  std::shared_ptr<WorkspaceSearch> search_;
  std::shared_ptr<SearchBloc> searchBloc_;
  std::shared_ptr<GitStatusService> gitStatusService_;
  std::unique_ptr<GitWorkspaceController> gitController_;
  platform::Subscription gitListener_;

  std::optional<GitStatus> gitStatus_;
  std::optional<std::string> gitBranch_;
  ChangeBadges changeBadges_;
  std::uint64_t gitGeneration_ = 0;
  ExplorerIndexSnapshot explorerIndex_;

  platform::Subscription layoutListener_;
  platform::Subscription treeListener_;
  platform::Subscription loadsListener_;
  platform::Subscription panelListener_;
  platform::Subscription sessionListener_;
  platform::Subscription registryListener_;
  platform::Subscription terminalsListener_;
  platform::Subscription problemsListener_;
  platform::Subscription diagnosticsListener_;
  platform::Subscription builderSessionsListener_;
  bool disposed_ = false;
  std::unique_ptr<platform::TaskSet> tasks_;
  // Last member: weak pointers are null before the state above is destroyed.
  platform::WeakPtrFactory<WorkbenchModel> weak_{this};
};

}  // namespace tarvik
