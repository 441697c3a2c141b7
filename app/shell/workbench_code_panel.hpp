#pragma once

#include "app/contracts/document_results.hpp"
#include "app/contracts/workspace_search_port.hpp"
#include "app/search/navigation_pane.hpp"
#include "app/search/replace_all.hpp"
#include "app/search/search_event.hpp"
#include "app/workspace/git_status_service.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {
class PopoverController;
}

namespace tarvik::views {
struct TarvikTreeNode;
}

namespace tarvik {

class DocumentBufferRegistry;
class EditorSessionBloc;
class GitWorkspaceController;
class SearchBloc;
struct SearchState;

/// The content search, source-control and tasks sides of the code panel: the texts the
/// search fields edit (they outlive every search bloc), the replace-all failures, the side
/// panel's current tab and the latest git status, and the views built over them. Holds
/// none of the folder's services: the host hands them in and replaces them as folders and
/// tree loads come and go. Notifies when the host should rebuild. Loop thread only.
class WorkbenchCodePanel final : public engine::ChangeNotifier {
 public:
  struct Options {
    boost::asio::any_io_executor executor;
    /// The open folder; none without one.
    std::optional<std::filesystem::path> folder{};
    /// The open folder's editor session and document buffers, null until they exist.
    std::function<EditorSessionBloc*()> session{};
    std::function<DocumentBufferRegistry*()> registry{};
    /// Saves one open document as the editor's own save does.
    std::function<awaitable<HumanWriteResult>(std::string pathKey)> save{};
    /// Reads the git status again (and, on the source-control tab, the git panel's data).
    std::function<void()> refreshGitStatus{};
    /// Whether the host view is still in the tree; results arriving later are dropped.
    std::function<bool()> mounted{};
    /// Selects a file of the explorer and opens it in the editor.
    std::function<void(const views::TarvikTreeNode&)> onNodeSelected{};
    /// The explorer's selected path, shown as the selection in the change list.
    std::function<std::optional<std::string>()> selectedPath{};
    /// The explorer's find field and the editor; not owned, may be null.
    engine::FocusNode* findFocusNode = nullptr;
    engine::FocusNode* editorFocusNode = nullptr;
  };

  explicit WorkbenchCodePanel(Options options);
  ~WorkbenchCodePanel() override;

  /// The content query: the same text as the explorer's find field.
  engine::TextEditingController& findController() { return findController_; }
  engine::TextEditingController& replaceController() { return replaceController_; }
  engine::TextEditingController& excludeController() { return excludeController_; }
  engine::FocusNode& resultsFocus() { return resultsFocus_; }

  /// The search of the latest tree load; not owned, and must be replaced (or set to null)
  /// before it dies.
  void setSearchBloc(SearchBloc* bloc);
  SearchBloc* searchBloc() const { return searchBloc_; }
  /// Whether a git-status service exists: the read-only panel offers refresh only then.
  void setHasGitStatusService(bool has);
  /// The git controller of the latest tree load; not owned, same rule as the bloc.
  void setGitController(GitWorkspaceController* controller);
  /// Set by the git-status refresh.
  void setGitStatus(std::optional<GitStatus> status, bool loading);
  const std::optional<GitStatus>& gitStatus() const { return gitStatus_; }
  bool gitStatusLoading() const { return gitStatusLoading_; }

  const std::vector<ReplaceSaveFailure>& replaceFailures() const { return replaceFailures_; }
  void dismissReplaceFailures();

  NavigationTab navigationTab() const { return navigationTab_; }
  /// Switches the side panel's tab; the source-control tab always reads git again.
  void selectCodePanelTab(NavigationTab tab);

  /// The explorer's content query field; none without a search bloc.
  engine::WidgetRef searchQueryField();
  /// Replace and exclude fields, summary, failure alert and results; none without a bloc.
  engine::WidgetRef searchPanel();
  engine::WidgetRef gitPanel();
  engine::WidgetRef sourceControlMenu();
  engine::WidgetRef taskInspector();

  /// Forwards a view event to `bloc`; clearing also empties the query text.
  void onSearchEvent(SearchBloc& bloc, SearchEvent event);
  /// Opens the hit's file at its line and column; false without an editor session or when
  /// the file did not open.
  awaitable<bool> openSearchHit(SearchHit hit);
  /// Whether the hit's file still exists under the open folder; false without one.
  bool searchHitExists(const std::string& path) const;
  /// Replaces every match of `state`'s query in every file of `bloc`'s results, saving
  /// each, and keeps the files that failed as the replace failures. Does nothing when
  /// `bloc` is no longer the current search bloc.
  awaitable<void> replaceAll(SearchBloc& bloc, SearchState state);

  void dispose() override;

 private:
  static awaitable<void> runReplaceAll(platform::WeakPtr<WorkbenchCodePanel> weak, SearchBloc* bloc, SearchState state);
  void clearSearch(SearchBloc& bloc);
  void openChangedFile(const std::string& path);

  Options options_;
  engine::TextEditingController findController_;
  engine::TextEditingController replaceController_;
  engine::TextEditingController excludeController_;
  engine::FocusNode resultsFocus_{"tarvik.search.results"};
  SearchBloc* searchBloc_ = nullptr;
  bool hasGitStatusService_ = false;
  GitWorkspaceController* gitController_ = nullptr;
  std::optional<GitStatus> gitStatus_;
  bool gitStatusLoading_ = false;
  std::vector<ReplaceSaveFailure> replaceFailures_;
  NavigationTab navigationTab_ = NavigationTab::explore;
  std::unique_ptr<kit::PopoverController> sourceControlMenu_;
  platform::TaskSet tasks_;
  bool disposed_ = false;
  platform::WeakPtrFactory<WorkbenchCodePanel> weak_{this};
};

}  // namespace tarvik
