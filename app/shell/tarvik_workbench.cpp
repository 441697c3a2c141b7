#include "app/shell/tarvik_workbench.hpp"

#include "app/shell/app_exit_request.hpp"

#include "app/shell/desktop_about_section.hpp"
#include "app/shell/editor_stack_feed.hpp"
#include "app/shell/explorer_loads.hpp"
#include "app/shell/explorer_tree.hpp"
#include "app/shell/explorer_watch.hpp"
#include "app/shell/launch_folder.hpp"
#include "app/shell/managed_workspace_sessions.hpp"
#include "app/shell/preview_feedback_bridge.hpp"
#include "app/shell/shell_commands.hpp"
#include "app/shell/shell_sidebar.hpp"
#include "app/shell/shell_top_bar.hpp"
#include "app/shell/workbench_code_panel.hpp"
#include "app/shell/workbench_commands.hpp"
#include "app/shell/workbench_run_preview.hpp"
#include "app/shell/workbench_view.hpp"

#include "app/agent/managed_agent_host.hpp"
#include "app/builder/builder_session_store.hpp"
#include "app/builder/workspace_chat.hpp"
#include "app/contracts/contract_registry.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_groups_view.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/editor_stack_image_preview.hpp"
#include "app/editor/editor_stack_page.hpp"
#include "app/editor/forge/tarvik_forge_surface.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/tarvik_language_id.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/editor/tarvik_syntax_scheme.hpp"
#include "app/editor/web/monaco_history.hpp"
#include "app/language/editor/problems_bloc.hpp"
#include "app/language/file_uri.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/preview_inspector/preview_inspect_controller.hpp"
#include "app/run/preview/editor_preview_tab.hpp"
#include "app/search/explorer_view.hpp"
#include "app/search/file_name_filter.hpp"
#include "app/search/navigation_pane.hpp"
#include "app/search/search_bloc.hpp"
#include "app/search/tree_order_store.hpp"
#include "app/settings/preview_settings_store.hpp"
#include "app/settings/terminal_settings_store.hpp"
#include "app/settings/terminal_shell_profile.hpp"
#include "app/settings/views/settings_page.hpp"
#include "app/source_control/git_workspace_controller.hpp"
#include "app/source_control/git_workspace_service.hpp"
#include "app/source_control/tarvik_git_write_notice.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/workspace/git_status_service.hpp"
#include "app/workspace/ignore_matcher.hpp"
#include "app/workspace/path_key.hpp"
#include "app/workspace/workspace_scanner.hpp"
#include "app/workspace/workspace_search.hpp"
#include "engine/widgets/listener.hpp"

#include "app/design/components/menu/menubar.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/cancelled.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <algorithm>
#include <cctype>

namespace tarvik {
namespace {

/// The desktop opener as the git notice's "open the remote" wants it: a failure to open
/// is thrown, so that the notice shows it.
awaitable<void> openOrFail(AboutSection::OpenAddress open, std::string address) {
  if (!co_await open(std::move(address))) throw platform::StateError("OPEN_FAILED", "the address was not opened");
}

engine::Color hostColor(engine::BuildContext& context, CoreColorToken token) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(CoreColor(token)));
}

/// A region whose own view comes later: its name on the region's surface.
engine::WidgetRef hostPlaceholder(const std::string& key, std::string label, CoreColorToken fill) {
  return engine::Builder({.builder = [key, label = std::move(label), fill](engine::BuildContext& context) -> engine::WidgetRef {
    return engine::ColoredBox(
        {.key = engine::ValueKey(key),
         .color = hostColor(context, fill),
         .child = engine::Center({.child = engine::Text(
                                      {.text = label,
                                       .style = engine::TextStyle{.color = hostColor(context, CoreColorToken::onSurfaceVariant),
                                                                  .fontSize = 13}})})});
  }});
}

/// The editor of one tab's document, with the problems' gutter marks; a file's editor saves
/// on Ctrl+S.
engine::WidgetRef hostEditorBody(engine::BuildContext& context, const EditorBodyRequest& request,
                                 const std::map<std::string, TarvikGutterDiagnostics>& gutter,
                                 TarvikSemanticTokenSink* tokens, WorkbenchCommands& commands) {
  TarvikGutterDiagnostics marks;
  const auto* file = std::get_if<EditorFileTabId>(&request.tabId);
  if (file) {
    if (const auto found = gutter.find(file->pathKey); found != gutter.end()) marks = found->second;
  }
  const bool dark = kit::Theme::of(context).brightness() == engine::Brightness::dark;
  engine::WidgetRef view = TarvikEditorView(
      {.document = request.controller,
       .chrome = {.primary = hostColor(context, CoreColorToken::primary),
                  .secondary = hostColor(context, CoreColorToken::secondary),
                  .onSurfaceVariant = hostColor(context, CoreColorToken::onSurfaceVariant),
                  .surfaceContainer = hostColor(context, CoreColorToken::surfaceContainer),
                  .outline = hostColor(context, CoreColorToken::outline)},
       .syntaxScheme = dark ? TarvikSyntaxScheme::dark() : TarvikSyntaxScheme::light(),
       .highlightModes = tarvikHighlightModesOf(request.languageId),
       .gutterDiagnostics = std::move(marks),
       .focusNode = request.focusNode,
       .tokenSink = tokens,
       .documentUri = request.documentAddress,
       .revealRequests = request.revealedLine});
  if (!file) return view;
  // Ctrl+S, and only Ctrl: the editor's own save key, for the document it shows.
  const engine::SingleActivator saveKey{.trigger = engine::LogicalKeyboardKey::character(U's'), .control = true};
  return engine::CallbackShortcuts(
      {.bindings = {{saveKey, [&commands, pathKey = file->pathKey] { commands.save(pathKey); }}},
       .child = std::move(view)});
}

awaitable<void> hostOpenTree(platform::WeakPtr<TarvikWorkbenchState> weak) {
  if (weak) co_await weak->openWorkspaceTree();
}

awaitable<HumanWriteResult> hostSave(platform::WeakPtr<TarvikWorkbenchState> weak, std::string pathKey) {
  if (!weak) co_return HumanWriteFailed{HumanWriteRefusal::invalidPath, WorkbenchServices::kNoWorkspaceMessage};
  HumanWriteResult result = co_await weak->services().save(std::move(pathKey));
  co_return result;
}

awaitable<AppExitResponse> hostExitRequested(platform::WeakPtr<TarvikWorkbenchState> weak) {
  if (!weak) co_return AppExitResponse::exit;
  const AppExitResponse response = co_await weak->didRequestAppExit();
  co_return response;
}

/// The folder's path made absolute and normalised, without a trailing separator.
std::string hostNormalisedPath(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) absolute = folder;
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool hostBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

std::unique_ptr<engine::StateBase> TarvikWorkbench::createState() const {
  return std::make_unique<TarvikWorkbenchState>();
}

TarvikWorkbenchState::TarvikWorkbenchState() = default;
TarvikWorkbenchState::~TarvikWorkbenchState() = default;

void TarvikWorkbenchState::initState() {
  model_ = std::make_unique<WorkbenchModel>(static_cast<WorkbenchModel::View&>(*this), findFocus_, editorFocus_);
  if (auto* exit = widget().props.exitRequest) {
    exitHandlerId_ = exit->setHandler([weak = weak_.weak()] { return hostExitRequested(weak); });
  }
  model_->start();
}

void TarvikWorkbenchState::didUpdateWidget(const TarvikWorkbench& oldWidget) {
  model_->viewUpdated(oldWidget.props);
}

void TarvikWorkbenchState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  weak_.invalidate();
  if (auto* exit = widget().props.exitRequest) exit->clearHandler(exitHandlerId_);
  model_->dispose();
}

// --- what the model asks of the view ----------------------------------------------------

const WorkbenchProps& TarvikWorkbenchState::props() const {
  return widget().props;
}

bool TarvikWorkbenchState::shown() const {
  return alive();
}

void TarvikWorkbenchState::modelChanged() {
  rebuild();
}

void TarvikWorkbenchState::revealLocation(std::string path, int line, int column) {
  showLocation(std::move(path), line, column, nullptr);
}

void TarvikWorkbenchState::askCloseDirtyTab(const std::string& pathKey, const std::string& title) {
  if (!alive() || closingTabs_.contains(pathKey)) return;
  closingTabs_.insert(pathKey);
  model_->tasks().spawn(closeDirtyTab(weak_.weak(), pathKey, title));
}

void TarvikWorkbenchState::copyText(std::string text) {
  engine::Clipboard& clipboard = context().binding().platformDispatcher().clipboard();
  model_->tasks().spawn(clipboard.setText(std::move(text)));
}

RenewalTaskController* TarvikWorkbenchState::taskSlot() {
  if (!alive() || !widget().props.managedReviewPage) return nullptr;
  return RenewalTaskScope::lookUp(context());
}

engine::WidgetRef TarvikWorkbenchState::managedChat(ManagedChatViewInputs in) {
  if (!widget().props.managedChat) return hostPlaceholder("tarvik.placeholder.chat", "채팅", CoreColorToken::surface);
  return widget().props.managedChat(std::move(in));
}

engine::WidgetRef TarvikWorkbenchState::builderChat(const std::filesystem::path& folder, std::function<bool()> mayApply) {
  if (!widget().props.builderChat) return hostPlaceholder("tarvik.placeholder.chat", "채팅", CoreColorToken::surface);
  return widget().props.builderChat(folder, std::move(mayApply));
}

engine::WidgetRef TarvikWorkbenchState::reviewPage(ManagedReviewPageInputs in) {
  if (!widget().props.managedReviewPage) return engine::SizedBox({});
  return widget().props.managedReviewPage(std::move(in));
}

// --- what the model reads ---------------------------------------------------------------

awaitable<void> TarvikWorkbenchState::openWorkspaceTree() {
  return model_->openWorkspaceTree();
}

awaitable<void> TarvikWorkbenchState::refreshGitStatus(bool refreshWrites) {
  return model_->refreshGitStatus(refreshWrites);
}

std::optional<std::string> TarvikWorkbenchState::addFeedbackToChat(const std::filesystem::path& folder,
                                                                   const std::vector<PreviewAnnotation>& annotations,
                                                                   const PreviewScreenInfo& screen) {
  return model_->addFeedbackToChat(folder, annotations, screen);
}

void TarvikWorkbenchState::onNodeSelected(const views::TarvikTreeNode& node) {
  model_->onNodeSelected(node);
}

void TarvikWorkbenchState::rebuild() {
  if (alive()) setState();
}

awaitable<bool> TarvikWorkbenchState::openAtLocation(std::string path, int line, int column,
                                                     std::function<bool()> isCurrent) {
  return openLocation(weak_.weak(), std::move(path), line, column, std::move(isCurrent));
}

void TarvikWorkbenchState::showLocation(std::string path, int line, int column, std::function<bool()> isCurrent) {
  if (!alive()) return;
  model_->tasks().spawn([](awaitable<bool> open) -> awaitable<void> { co_await std::move(open); }(
      openLocation(weak_.weak(), std::move(path), line, column, std::move(isCurrent))));
}

awaitable<bool> TarvikWorkbenchState::openProblem(TarvikProblemEntryRef entry, std::function<bool()> isCurrent) {
  // No entry names no path, which opens nothing.
  if (!entry) return openLocation(platform::WeakPtr<TarvikWorkbenchState>{}, {}, 1, 1, nullptr);
  return openLocation(weak_.weak(), entry->path, entry->line, entry->column, std::move(isCurrent));
}

void TarvikWorkbenchState::activateProblem(const TarvikProblemEntryRef& entry) {
  auto* problems = model_->services().problems();
  if (!problems || !entry || !alive()) return;
  problems->add(ProblemSelected{entry});
  // The list may have refused the selection (a filtered or vanished row).
  if (problems->state().selected != entry) return;
  model_->tasks().spawn([](platform::WeakPtr<TarvikWorkbenchState> weak, TarvikProblemEntryRef e) -> awaitable<void> {
    if (weak) co_await weak->openProblem(std::move(e));
  }(weak_.weak(), entry));
}

awaitable<bool> TarvikWorkbenchState::openLocation(platform::WeakPtr<TarvikWorkbenchState> weak, std::string path,
                                                   int line, int column, std::function<bool()> isCurrent) {
  if (!weak || !weak->alive() || path.empty()) co_return false;
  weak->model_->layout().showCodePanel(NavigationTab::explore);
  const auto generation = weak->model_->layout().beginOpenLocation();
  auto* session = weak->model_->services().session();
  if (!session) co_return false;
  std::string pathKey = path;
  if (const auto& folder = weak->widget().props.folder; folder && std::filesystem::path(path).is_absolute()) {
    const auto relative = std::filesystem::path(path).lexically_normal().lexically_relative(folder->lexically_normal());
    // A file outside the folder is not one of its documents.
    if (relative.empty() || *relative.begin() == "..") co_return false;
    pathKey = relativePathKeyFrom(path, *folder);
  }
  auto current = [weak, generation, isCurrent = std::move(isCurrent)] {
    return weak && weak->alive() && weak->model_->layout().isCurrentOpenLocation(generation) && (!isCurrent || isCurrent());
  };
  const auto name = std::filesystem::path(pathKey).filename().string();
  const EditorSessionBloc::Reveal reveal{std::max(line, 1), std::max(column, 1)};
  const bool opened = co_await session->openDocument(name, pathKey, reveal, true, current);
  if (!opened || !current()) co_return false;
  // The frame after this one is the first that surely shows the tab.
  auto& scheduler = weak->context().binding().scheduler();
  scheduler.addPostFrameCallback([weak, pathKey, current] { focusEditorOn(weak, pathKey, current, 3); });
  scheduler.scheduleFrame();
  co_return true;
}

void TarvikWorkbenchState::focusEditorOn(platform::WeakPtr<TarvikWorkbenchState> weak, std::string pathKey,
                                         std::function<bool()> current, int frames) {
  if (!weak || !weak->alive()) return;
  // The session may have switched the tab before the view built it: the focus waits for a
  // frame that shows the tab. The editor's node is handed from the old tab's editor to the
  // new one's, and when the old one leaves the tree last it takes the node with it; a
  // rebuild places the node again.
  auto& scheduler = weak->context().binding().scheduler();
  scheduler.addPostFrameCallback([weak, pathKey, current, frames] {
    if (!weak || !weak->alive() || !current()) return;
    auto* s = weak->model_->services().session();
    if (!s || s->isClosed()) return;
    const auto& tab = s->state().layout.activeTab();
    const auto* file = tab ? std::get_if<EditorFileTabId>(&*tab) : nullptr;
    if (!file || file->pathKey != pathKey) return;
    if (weak->editorFocus_.context()) {
      weak->editorFocus_.requestFocus();
      return;
    }
    if (frames <= 1) return;
    weak->rebuild();
    focusEditorOn(weak, pathKey, current, frames - 1);
  });
  scheduler.scheduleFrame();
}

void TarvikWorkbenchState::setExplorerMode(ExplorerFindMode mode) {
  if (mode == model_->layout().explorerMode()) return;
  model_->layout().showCodePanel(NavigationTab::explore, mode);
  if (mode == ExplorerFindMode::name && hostBlank(model_->codePanel().findController().text())) model_->explorerLoads().invalidateFileIndex();
  if (model_->findsNames()) model_->ensureFileIndex();
  findFocus_.requestFocus();
}

void TarvikWorkbenchState::focusExplorer() {
  model_->layout().showCodePanel(NavigationTab::explore, ExplorerFindMode::name);
  model_->codePanel().selectCodePanelTab(NavigationTab::explore);
  if (model_->findsNames()) model_->ensureFileIndex();
  context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
    if (!weak || !weak->alive()) return;
    if (weak->treeFocus_.context()) {
      weak->treeFocus_.requestFocus();
    } else {
      weak->findFocus_.requestFocus();
    }
  });
}

// --- closing ----------------------------------------------------------------------------

awaitable<bool> TarvikWorkbenchState::closeWorkspace(WorkspaceScope::StopCallback stop,
                                                     WorkspaceScope::AskDisposition ask) {
  co_return co_await model_->services().closeWorkspace(std::move(stop), std::move(ask));
}

awaitable<bool> TarvikWorkbenchState::closeWorkspace(WorkspaceScope::StopCallback stop,
                                                     views::TarvikClosePurpose purpose,
                                                     std::optional<std::string> targetProjectName) {
  WorkspaceScope::AskDisposition ask = askDisposition(purpose, std::move(targetProjectName));
  co_return co_await model_->services().closeWorkspace(std::move(stop), std::move(ask));
}

awaitable<AppExitResponse> TarvikWorkbenchState::didRequestAppExit(WorkspaceScope::AskDisposition ask) {
  co_return co_await model_->services().didRequestAppExit(std::move(ask));
}

awaitable<AppExitResponse> TarvikWorkbenchState::didRequestAppExit() {
  WorkspaceScope::AskDisposition ask = askDisposition(views::TarvikClosePurpose::quitApp);
  co_return co_await model_->services().didRequestAppExit(std::move(ask));
}

WorkspaceScope::AskDisposition TarvikWorkbenchState::askDisposition(views::TarvikClosePurpose purpose,
                                                                    std::optional<std::string> targetProjectName) {
  return [weak = weak_.weak(), purpose, target = std::move(targetProjectName)](WorkspaceClosePrompt prompt) {
    return askDispositionOver(weak, std::move(prompt), purpose, target);
  };
}

awaitable<WorkspaceCloseDecision> TarvikWorkbenchState::askDispositionOver(
    platform::WeakPtr<TarvikWorkbenchState> weak, WorkspaceClosePrompt prompt, views::TarvikClosePurpose purpose,
    std::optional<std::string> targetProjectName) {
  const bool needsDecision = !prompt.dirtyPathKeys.empty() || !prompt.runningSessionNames.empty();
  if (!needsDecision) co_return WorkspaceCloseDecision::proceed;
  // Nobody left to ask: nothing is dropped unasked.
  if (!weak || !weak->alive()) co_return WorkspaceCloseDecision::cancel;
  std::optional<std::string> workspaceName;
  if (const auto& folder = weak->widget().props.folder) workspaceName = folder->filename().string();
  // Path keys are already relative to the folder.
  std::function<std::string(const std::string&)> labelOf = [](const std::string& key) { return key; };
  DispositionSave save = [weak](std::string key) { return hostSave(weak, std::move(key)); };
  engine::BuildContext& context = weak->context();
  const WorkspaceCloseDecision decision =
      co_await askWorkspaceDisposition(context, std::move(workspaceName), std::move(labelOf), std::move(prompt),
                                       purpose, std::move(save), std::move(targetProjectName));
  co_return decision;
}

awaitable<void> TarvikWorkbenchState::closeDirtyTab(platform::WeakPtr<TarvikWorkbenchState> weak,
                                                    std::string pathKey, std::string title) {
  if (!weak || !weak->alive() || !weak->model_->services().session()) {
    if (weak) weak->closingTabs_.erase(pathKey);
    co_return;
  }
  DispositionRelease release = [weak](const std::string& key, bool discardEdits) {
    if (!weak) return;
    if (auto* session = weak->model_->services().session()) session->add(CloseDocumentRequested{key, discardEdits});
  };
  DispositionSave save = [weak](std::string key) { return hostSave(weak, std::move(key)); };
  engine::BuildContext& context = weak->context();
  // A failed save leaves the tab open; the page's banner offers the retry.
  co_await requestCloseTab(context, true, std::move(title), pathKey, std::move(release), std::move(save));
  if (weak) weak->closingTabs_.erase(pathKey);
}

// --- views ------------------------------------------------------------------------------

engine::WidgetRef TarvikWorkbenchState::explorerView() {
  const auto& p = widget().props;
  auto weak = weak_.weak();
  auto* actions = &model_->fileActions();
  auto* tree = &model_->explorerTree();
  auto* tasks = &model_->tasks();
  const ChangeBadges& badges = model_->changeBadges();
  return TarvikExplorerView({
      .key = engine::ValueKey(std::string("tarvik.explorer")),
      .mode = model_->layout().explorerMode(),
      .onModeChanged =
          [weak](ExplorerFindMode mode) {
            if (weak) weak->setExplorerMode(mode);
          },
      .findController = &model_->codePanel().findController(),
      .findFocusNode = &findFocus_,
      .onFindChanged =
          [weak](const std::string& text) {
            if (weak) weak->model_->onFindChanged(text);
          },
      .root = p.folder,
      .onOpenFolder = p.openFolder,
      .outline = model_->explorerTree().outline(),
      .treeLoadError = model_->explorerLoads().treeLoadError(),
      .onRetryTreeLoad = [weak, tasks] { tasks->spawn(hostOpenTree(weak)); },
      .loadChildren = [tree](std::string path) { return tree->loadTreeChildren(std::move(path)); },
      .onNodeSelected =
          [weak](const views::TarvikTreeNode& node) {
            if (weak) weak->onNodeSelected(node);
          },
      .onPlaceNode = [actions, tasks](const views::TarvikTreeNode& node,
                                      const views::TarvikTreePlacement& placement) {
        tasks->spawn(actions->placeTreeNode(node, placement));
      },
      .canPlaceNode = [actions](const views::TarvikTreeNode& node,
                                const views::TarvikTreePlacement& placement) { return actions->canPlaceNode(node, placement); },
      .onAddDroppedFiles = [actions, tasks](const std::vector<pellant::PellantItemRef>& items,
                                            const views::TarvikTreePlacement& placement) {
        tasks->spawn(actions->addFiles(items, placement));
      },
      .onRenameNode = [actions, tasks](const views::TarvikTreeNode& node,
                                       const std::string& name) { tasks->spawn(actions->renameTreeNode(node, name)); },
      .onOpenInEditor =
          [weak](const views::TarvikTreeNode& node) {
            if (weak) weak->onNodeSelected(node);
          },
      .badgeBuilder = [badges](engine::BuildContext&, const views::TarvikTreeNode& node) -> engine::WidgetRef {
        const auto status = badges.first.find(node.path);
        const bool contains = badges.second.contains(node.path);
        if (status == badges.first.end() && !contains) return nullptr;
        return TarvikChangeStatusBadge(
            {.key = engine::ValueKey("tarvik.explorer.badge." + node.path),
             .status = status == badges.first.end() ? TarvikChangeStatus::none : status->second,
             .containsChanges = contains});
      },
      .onAddFiles = [actions, tasks] { tasks->spawn(actions->pickExplorerFiles()); },
      .treeNotice = model_->explorerLoads().notice(),
      .treeNoticeIsError = model_->explorerLoads().noticeIsError(),
      .busy = model_->explorerTree().fileActionBusy(),
      .selectedPath = model_->explorerTree().selectedPath(),
      .treeFocusNode = &treeFocus_,
      .gitUnavailable = model_->explorerTree().ignoreMatcher() && model_->explorerTree().ignoreMatcher()->mode() == IgnoreMode::fileRulesFallback,
      .onCollapseAll = model_->explorerTree().outline() ? std::function<void()>([tree] { tree->collapseTree(); }) : std::function<void()>{},
      .onRefresh = model_->explorerTree().scanner() ? std::function<void()>([tree, tasks] { tasks->spawn(tree->refreshExplorer()); })
                                    : std::function<void()>{},
      .fileIndex = model_->explorerFileIndex(),
      .queryField = model_->codePanel().searchQueryField(),
      .searchPane = model_->codePanel().searchPanel(),
      .onSelectTab =
          [weak](NavigationTab tab) {
            if (!weak) return;
            weak->model_->layout().showCodePanel(tab);
            weak->model_->codePanel().selectCodePanelTab(tab);
          },
  });
}

std::string TarvikWorkbenchState::workspaceDisplayName() const {
  const auto& p = widget().props;
  if (!p.folder) return "새 작업";
  const std::string path = hostNormalisedPath(*p.folder);
  for (const auto& entry : p.projects) {
    if (hostNormalisedPath(entry.path) == path) return entry.name;
  }
  if (p.projectName) {
    if (auto name = p.projectName()) return *name;
  }
  return workspaceNameOf(*p.folder);
}

void TarvikWorkbenchState::toggleSidebar() {
  model_->layout().toggleSidebar();
}

void TarvikWorkbenchState::navigate(RenewalDestination destination) {
  if (alive()) context().dispatchNotification(renewalNavigationRequest(destination));
}

engine::WidgetRef TarvikWorkbenchState::topBarTitle(bool inSidebar) {
  const auto& p = widget().props;
  std::vector<TarvikWorkspaceIdentity::Project> projects;
  projects.reserve(p.projects.size());
  for (const auto& entry : p.projects) projects.push_back({entry.name, entry.path});
  auto weak = weak_.weak();
  return TarvikWorkspaceIdentity(
      {.key = engine::ValueKey(std::string(inSidebar ? "tarvik.workbench.identity.sidebar" : "tarvik.workbench.identity.top_bar")),
       .name = workspaceDisplayName(),
       .path = p.folder ? std::optional<std::string>(hostNormalisedPath(*p.folder)) : std::nullopt,
       .projects = std::move(projects),
       .onPick =
           [weak](std::string path) {
             if (weak && weak->alive() && weak->widget().props.pickProject) weak->widget().props.pickProject(std::move(path));
           },
       .onAddProject =
           [weak] {
             if (weak && weak->alive() && weak->widget().props.openFolder) weak->widget().props.openFolder();
           },
       .inSidebar = inSidebar});
}

engine::WidgetRef TarvikWorkbenchState::topBar(const std::optional<std::string>& saveText) {
  const auto& p = widget().props;
  auto weak = weak_.weak();
  auto* session = model_->services().session();
  bool previewTabActive = false;
  bool activeTab = false;
  if (session) {
    const auto& tab = session->state().layout.activeTab();
    activeTab = tab.has_value();
    previewTabActive = tab && std::holds_alternative<EditorToolTabId>(*tab);
  }
  const TarvikWorkspaceView view = model_->layout().currentView(previewTabActive);

  TarvikShellTopBar::Props bar{
      .key = engine::ValueKey(std::string("tarvik.workbench.top_bar")),
      .identity = topBarTitle(false),
      .showIdentity = model_->layout().identityInTopBar(p.folder.has_value()),
      .branch = model_->gitBranch(),
      .onBranch =
          [weak] {
            if (!weak) return;
            weak->model_->layout().showCodePanel(NavigationTab::sourceControl);
            weak->model_->codePanel().selectCodePanelTab(NavigationTab::sourceControl);
          },
      .statusLabel = saveText,
      .statusHealthy = saveText == std::optional<std::string>("저장됨"),
      .view = view,
      .onView = [weak](TarvikWorkspaceView chosen) {
        if (weak) weak->selectWorkspaceView(chosen);
      },
      .rightPanelOpen = model_->layout().rightPanelShown(),
  };
  if (model_->layout().previewViewSelected() || model_->layout().mode() == TarvikShellMode::chat) {
    bar.onSplit = [weak] {
      if (!weak) return;
      if (weak->model_->layout().previewViewSelected()) {
        weak->model_->layout().leavePreviewView();
        weak->model_->runPreview().openPreview();
      } else if (weak->model_->runPreview().effectivePreviewPlacement() == PreviewPlacement::hidden) {
        weak->model_->runPreview().openPreview();
      } else {
        weak->model_->runPreview().hidePreview();
      }
    };
  } else if (activeTab) {
    bar.onSplit = [commands = &model_->commands()] { commands->splitActiveRight(); };
  }
  if (model_->layout().hasRightPanel()) bar.onRightPanel = [layout = &model_->layout()] { layout->toggleRightPanel(); };
  if (auto target = model_->runPreview().previewTarget()) {
    bar.onRun = [weak, target = *target] {
      if (!weak) return;
      weak->model_->runPreview().openPreview();
      weak->model_->tasks().spawn(weak->model_->runPreview().runPreview(target));
    };
  }
  if (p.folder) bar.onDeploy = [weak] {
      if (weak) weak->navigate(RenewalDestination::deploy);
    };
  return TarvikShellTopBar(std::move(bar));
}

void TarvikWorkbenchState::selectWorkspaceView(TarvikWorkspaceView view) {
  auto* session = model_->services().session();
  if (!session) {
    model_->layout().selectWorkspaceView(view, nullptr);
    return;
  }
  const auto& tab = session->state().layout.activeTab();
  auto* preview = &model_->runPreview();
  auto* commands = &model_->commands();
  WorkspaceViewEditorHooks hooks{
      .previewTabActive = tab && std::holds_alternative<EditorToolTabId>(*tab),
      .showPreviewTab = [preview] { preview->showPreviewTab(); },
      .activateLastFileTab =
          [services = &model_->services()] {
            auto* s = services->session();
            if (!s) return false;
            const auto& layout = s->state().layout;
            const auto& tabs = layout.activeGroup().tabs;
            for (auto it = tabs.rbegin(); it != tabs.rend(); ++it) {
              if (!std::holds_alternative<EditorFileTabId>(*it)) continue;
              s->add(ActivateTabRequested{*it, layout.activeGroupId()});
              return true;
            }
            return false;
          },
      .closeActiveTab = [commands] { commands->closeActiveTab(); },
  };
  model_->layout().selectWorkspaceView(view, &hooks);
}

engine::WidgetRef TarvikWorkbenchState::chatSidebar() {
  const auto& p = widget().props;
  auto weak = weak_.weak();
  std::vector<TarvikSidebarConversation> conversations;
  std::map<std::string, std::chrono::system_clock::time_point> dates;
  std::optional<std::string> selected;
  if (p.folder && p.builderSessions) {
    const auto sessions = p.builderSessions->sessionsFor(p.folder->string());
    for (const BuilderSession* session : sessions) {
      dates[session->id()] = session->createdAt();
      if (auto title = session->workspaceTitle()) {
        conversations.push_back({.key = session->id(), .status = session->workspaceStatus(), .title = *title});
      }
    }
    // Asking for the active session of a folder without any would make one.
    if (!sessions.empty()) selected = p.builderSessions->activeFor(p.folder->string()).id();
  }
  return TarvikSidebar(
      {.key = engine::ValueKey(std::string("tarvik.workbench.chat_sidebar")),
       .title = workspaceDisplayName(),
       .onNewConversation =
           [weak] {
             if (!weak || !weak->alive()) return;
             const auto& props = weak->widget().props;
             if (props.folder && props.builderSessions) {
               auto& session = props.builderSessions->startNew(props.folder->string());
               props.builderSessions->activate(props.folder->string(), session.id());
             }
             weak->rebuild();
           },
       .onBack =
           [weak] {
             if (weak) weak->navigate(RenewalDestination::apps);
           },
       .conversations = std::move(conversations),
       .selectedKey = std::move(selected),
       .dates = std::move(dates),
       .onOpen =
           [weak](std::string key) {
             if (!weak || !weak->alive()) return;
             const auto& props = weak->widget().props;
             if (props.folder && props.builderSessions) props.builderSessions->activate(props.folder->string(), key);
             weak->rebuild();
           }});
}

engine::WidgetRef TarvikWorkbenchState::codeSidebar() {
  const auto& folder = widget().props.folder;
  int changeCount = 0;
  if (model_->gitStatus()) {
    if (const auto* changes = std::get_if<GitStatusChanges>(&*model_->gitStatus())) changeCount = int(changes->entries.size());
  }
  auto weak = weak_.weak();
  return TarvikCodeSidebar(
      {.key = engine::ValueKey(std::string("tarvik.code_sidebar")),
       .header = TarvikAppSidebarHeader({.title = workspaceDisplayName(),
                                         .onBack =
                                             [weak] {
                                               if (weak) weak->navigate(RenewalDestination::apps);
                                             },
                                         .identity = topBarTitle(true)}),
       .navigationPane = TarvikNavigationPane({.selected = model_->layout().navigationTab(),
                                               .onSelect =
                                                   [weak](NavigationTab tab) {
                                                     if (!weak) return;
                                                     weak->model_->layout().showCodePanel(tab);
                                                     weak->model_->codePanel().selectCodePanelTab(tab);
                                                   },
                                               .explorer = explorerView(),
                                               .sourceControl = folder ? model_->codePanel().gitPanel() : nullptr,
                                               .changeCount = changeCount,
                                               .tasks = model_->codePanel().taskInspector()})});
}

engine::WidgetRef TarvikWorkbenchState::editorPage(const EditorGroup& group) {
  auto* session = model_->services().session();
  auto* registry = model_->services().registry();
  const EditorLayout& layout = session->state().layout;
  const int id = group.id;
  const bool active = id == layout.activeGroupId();
  auto* tasks = &model_->tasks();
  auto* history = &model_->history();
  auto* services = &model_->services();
  auto* scheduler = &context().binding();
  auto drop = [tasks, history, services, scheduler, id](const EditorTabDrag& drag, std::optional<int> index,
                                                         std::optional<EditorSplitDirection> split) {
    const auto& focus = scheduler->focusManager();
    const bool alt = focus.isPressed(engine::LogicalKeyboardKey::altLeft) ||
                     focus.isPressed(engine::LogicalKeyboardKey::altRight);
    tasks->spawn(dropEditorTab(
        EditorTabDrop{.tab = drag.tabId, .sourceGroupId = drag.sourceGroupId, .targetGroupId = id, .index = index,
                      .split = split, .copy = alt},
        [history](std::string path, int groupId) { return history->capture(std::move(path), groupId); },
        [services] { return services->session(); }));
  };
  const auto previewTitle = previewToolTabTitle(model_->runPreview().previewState());
  // The one panel lives in the preview's host group while it is shown as a tab.
  const bool hostsPreview =
      model_->runPreview().effectivePreviewPlacement() == PreviewPlacement::tab && model_->runPreview().previewHostGroupId() == id;
  engine::WidgetRef previewBody = hostsPreview ? previewPanel() : previewElsewhereNotice();
  auto toolTab = [previewTitle, previewBody](const EditorToolTabId& tab) {
    return EditorTabData{.id = tab, .title = previewTitle, .body = EditorTabWidget{.view = previewBody}};
  };
  std::map<std::string, TarvikGutterDiagnostics> gutter;
  if (auto* problems = model_->services().problems()) gutter = gutterDiagnosticsOf(problems->state().entries);
  auto* tokens = dynamic_cast<TarvikSemanticTokenSink*>(&widget().props.contracts->get<SemanticTokenSink>());
  // The same addresses the language server is told, so the tokens it sends find their view.
  std::function<std::optional<std::string>(const std::string&)> addressOf;
  if (const auto& folder = widget().props.folder) {
    addressOf = [root = *folder](const std::string& pathKey) -> std::optional<std::string> {
      return fileUriOfPath((root / pathKey).string());
    };
  }
  return TarvikEditorStackPage(
      {.tabs = EditorSessionBloc::editorTabsOfGroup(session->state(), *registry, group, toolTab,
                                                    [](const std::string& imagePath) -> engine::WidgetRef {
                                                      return TarvikImagePreview(
                                                          {.key = engine::ValueKey(imagePath), .path = imagePath});
                                                    }),
       .activeIndex = EditorSessionBloc::activeIndexOfGroup(group),
       .editorFocusNode = active ? &editorFocus_ : nullptr,
       .semanticTokenSink = tokens,
       .documentAddressOf = std::move(addressOf),
       .dnd = EditorTabDnd{.groupId = id,
                           .onMoveToIndex = [drop](const EditorTabDrag& d, int index) { drop(d, index, std::nullopt); },
                           .onDropZone = [drop](const EditorTabDrag& d,
                                                EditorDropZone zone) { drop(d, std::nullopt, splitDirectionOf(zone)); },
                           .isActiveGroup = active,
                           .isSplit = layout.isSplit()},
       .editorBody = [gutter, tokens, commands = &model_->commands()](engine::BuildContext& context,
                                                                       const EditorBodyRequest& request) {
         return hostEditorBody(context, request, gutter, tokens, *commands);
       },
       .onSelectTab =
           [services, preview = &model_->runPreview(), id, group](int index) {
             auto* s = services->session();
             if (!s || index < 0 || index >= int(group.tabs.size())) return;
             const auto& tab = group.tabs[std::size_t(index)];
             // Choosing the preview's tab shows the preview in this group.
             if (std::holds_alternative<EditorToolTabId>(tab)) preview->previewTabSelected();
             s->add(ActivateTabRequested{tab, id});
           },
       .onCloseTab = [commands = &model_->commands(), id](const EditorTabId& tab) { commands->closeTab(tab, id); },
       .onOpenFile =
           [weak = weak_.weak()] {
             if (weak) weak->focusExplorer();
           },
       .onRetrySave = [commands = &model_->commands()](const std::string& pathKey) { commands->save(pathKey); },
       .onReload =
           [services](const std::string& pathKey) {
             if (auto* s = services->session()) s->add(ReloadDocumentRequested{pathKey});
           },
       .onKeepMyEdits =
           [services](const std::string& pathKey) {
             if (auto* s = services->session()) s->add(KeepMyEditsRequested{pathKey});
           }});
}

engine::WidgetRef TarvikWorkbenchState::editorStack() {
  auto* session = model_->services().session();
  if (!session || !model_->services().registry()) {
    return hostPlaceholder("tarvik.placeholder.editor", widget().props.folder ? "" : "폴더를 열어 주세요",
                           CoreColorToken::surface);
  }
  auto weak = weak_.weak();
  return TarvikEditorGroupsView({.key = engine::ValueKey(std::string("tarvik.editor.groups")),
                                 .layout = session->state().layout,
                                 .pageBuilder = [weak](engine::BuildContext&, const EditorGroup& group) -> engine::WidgetRef {
                                   if (!weak || !weak->model_->services().session()) return engine::SizedBox({});
                                   // A press anywhere in a page makes its group the active one; the
                                   // press itself goes on to what is under it.
                                   return engine::Listener(
                                       {.onPointerDown =
                                            [weak, id = group.id](const engine::PointerEvent&) {
                                              auto* session = weak ? weak->model_->services().session() : nullptr;
                                              if (session && !session->isClosed() &&
                                                  session->state().layout.activeGroupId() != id) {
                                                session->add(ActivateGroupRequested{id});
                                              }
                                            },
                                        .behavior = engine::HitTestBehavior::translucent,
                                        .child = weak->editorPage(group)});
                                 }});
}

TarvikBottomPane::Props TarvikWorkbenchState::bottomPaneProps() {
  auto weak = weak_.weak();
  auto* tasks = &model_->tasks();
  auto* preview = &model_->runPreview();
  auto* commands = &model_->commands();
  TarvikBottomPane::Props bottom{
      .manager = model_->services().terminals(),
      .runTargets = model_->runPreview().runTargets(),
      .onRun = [tasks, preview](const RunTarget& target) { tasks->spawn(preview->run(target)); },
      .onStopRun = [commands] { commands->stopActiveRun(); },
      .onRerun = [commands] { commands->rerunActive(); },
      .onPreview = [preview] { preview->openPreview(); },
      .verificationPane = widget().props.verificationPane,
  };
  if (model_->services().terminals()) bottom.onNewTerminal = [commands] { commands->openTerminal(); };
  if (auto* problems = model_->services().problems()) {
    bottom.problems = problems->state().entries;
    bottom.selectedProblem = problems->state().selected;
    bottom.onProblemTap = [weak](const TarvikProblemEntryRef& entry) {
      if (weak) weak->activateProblem(entry);
    };
    bottom.problemsState = problems->state();
    bottom.onProblemsEvent = [weak](ProblemsEvent event) {
      if (weak && weak->model_->services().problems()) weak->model_->services().problems()->add(std::move(event));
    };
    const auto& status = problems->state().serverStatus;
    bottom.serverStatus = BottomPaneServerStatus{.kind = WorkbenchLayoutState::serverStatusKindOf(status),
                                                 .detail = WorkbenchLayoutState::statusDetailOf(status),
                                                 .restartFailure = model_->layout().languageServerFailure(),
                                                 .onRestart = [commands] { commands->restartLanguageServer(); }};
  }
  return bottom;
}

engine::WidgetRef TarvikWorkbenchState::build(engine::BuildContext& context) {
  const auto& p = widget().props;
  // The first preview start is tried after every frame until it can happen.
  context.binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
    if (weak && weak->alive()) weak->model_->runPreview().maybeStartChatPreview();
  });

  std::optional<WorkbenchServerCell> serverCell;
  if (auto* problems = model_->services().problems(); problems && model_->services().languageServer()) {
    serverCell = WorkbenchServerCell{.kind = WorkbenchLayoutState::serverStatusKindOf(problems->state().serverStatus)};
  }
  std::optional<std::string> saveText;
  if (auto* registry = model_->services().registry()) {
    const auto open = registry->openPathKeys();
    saveText = WorkbenchLayoutState::saveLabel(!model_->services().dirtyPathKeys().empty(), model_->services().lastSaveText(),
                                               !open.empty());
  }
  engine::WidgetRef gitNotice;
  if (model_->gitController() && model_->gitController()->notice()) {
    std::function<awaitable<void>(std::string)> openUri;
    if (p.openAddress) {
      openUri = [open = p.openAddress](std::string address) { return openOrFail(open, std::move(address)); };
    }
    gitNotice = TarvikGitWriteNotice({.key = engine::ValueKey(std::string("tarvik.workbench.git_notice")),
                                      .controller = model_->gitController(),
                                      .openUri = std::move(openUri)});
  }

  return TarvikWorkbenchView(
      {.key = engine::ValueKey(std::string("tarvik.workbench")),
       .state = &model_->layout(),
       .folderName = p.folder ? std::optional<std::string>(p.folder->filename().string()) : std::nullopt,
       .topBar = topBar(saveText),
       .menubar = kit::Menubar({.menus = buildShellMenus(*model_->commandRegistry())}),
       .chatSidebar = chatSidebar(),
       // Until code mode is first shown its face stays unbuilt, behind the chat face.
       .codeSidebar = model_->layout().codeFaceShown() ? codeSidebar() : nullptr,
       .chatArea = model_->chatPanels().chatArea(),
       .editorStack = model_->layout().codeFaceShown() ? editorStack() : nullptr,
       .sidePanel = model_->chatPanels().chatSidePanel(),
       .preview = model_->runPreview().effectivePreviewPlacement() == PreviewPlacement::tab ? engine::WidgetRef(engine::SizedBox({}))
                                                                                  : previewPanel(),
       .previewPlacement = model_->runPreview().effectivePreviewPlacement(),
       .bottomPane = bottomPaneProps(),
       .serverCell = serverCell,
       .lastSaveText = saveText,
       .settingsPage =
           [weak = weak_.weak()]() -> engine::WidgetRef {
             if (!weak) return engine::SizedBox({});
             return weak->settingsPage();
           },
       .gitNotice = gitNotice});
}

// --- updates, settings and preview -------------------------------------------------------

void TarvikWorkbenchState::checkForUpdates() {
  const auto& show = widget().props.updates.showDialog;
  if (!show || !alive()) return;
  auto weak = weak_.weak();
  show(context(), UpdateDialogCounts{.unsavedDocuments =
                                         [weak] {
                                           auto* registry = weak ? weak->model_->services().registry() : nullptr;
                                           return registry ? int(registry->dirtyPathKeys().size()) : 0;
                                         },
                                     .runningSessions =
                                         [weak] {
                                           auto* terminals = weak ? weak->model_->services().terminals() : nullptr;
                                           return terminals ? int(terminals->runningNames().size()) : 0;
                                         }});
}

engine::WidgetRef TarvikWorkbenchState::settingsPage() {
  const auto& p = widget().props;
  auto weak = weak_.weak();
  std::optional<std::string> shellId;
  std::optional<std::string> shellError;
  if (const auto* profile = model_->services().shellProfile()) {
    shellId = profile->shellId;
    shellError = profile->error;
  }
  return SettingsPage(
      {.key = engine::ValueKey(std::string("tarvik.settings.page.agents")),
       .closeOverride =
           [weak] {
             if (weak) weak->model_->layout().setSettingsOpen(false);
           },
       .notifications = p.notifications,
       .previewStore = PreviewSettingsStore(*p.preferences),
       .onPreviewChanged =
           [weak] {
             if (weak) weak->model_->tasks().spawn(weak->model_->runPreview().loadPreviewDisplaySettings());
           },
       .terminalStore = TerminalSettingsStore(*p.preferences),
       .workspaceShellId = std::move(shellId),
       .shellProfileError = std::move(shellError),
       .accountView = p.accountSettings,
       .aboutView = DesktopAboutSection({.versionLabel = p.updates.versionLabel,
                                         .onManageUpdate =
                                             [weak] {
                                               if (!weak || !weak->model_->commandRegistry()) return;
                                               const auto* command = weak->model_->commandRegistry()->find("app.checkForUpdates");
                                               if (command && command->isEnabled()) command->invokeAllowed();
                                             },
                                         .openAddress = p.openAddress}),
       .agentsView = p.agentSettings,
       .sandboxView = p.sandboxSettings,
       .trustView = p.trustSettings});
}

engine::WidgetRef TarvikWorkbenchState::previewElsewhereNotice() {
  auto* preview = &model_->runPreview();
  return engine::Builder({.builder = [preview](engine::BuildContext& context) -> engine::WidgetRef {
    return engine::ColoredBox(
        {.key = engine::ValueKey(std::string("tarvik.preview.elsewhere")),
         .color = hostColor(context, CoreColorToken::surface),
         .child = engine::Center({.child = engine::Column(
                                      {.mainAxisSize = engine::MainAxisSize::min,
                                       .spacing = 12,
                                       .children = {engine::Text({.text = "프리뷰는 오른쪽 패널에서 볼 수 있습니다",
                                                                  .style = engine::TextStyle{
                                                                      .color = hostColor(context, CoreColorToken::onSurfaceVariant),
                                                                      .fontSize = 13}}),
                                                    engine::Row(
                                                        {.mainAxisSize = engine::MainAxisSize::min,
                                                         .spacing = 8,
                                                         .children = {kit::Button({.key = engine::ValueKey(std::string(
                                                                                       "tarvik.preview.show_here")),
                                                                                   .child = engine::Text({.text = "이 탭에서 보기"}),
                                                                                   .onPressed = [preview] { preview->showPreviewTab(); },
                                                                                   .variant = CoreButtonVariant::secondary,
                                                                                   .size = CoreComponentSize::sm}),
                                                                      kit::Button({.key = engine::ValueKey(std::string(
                                                                                       "tarvik.preview.show_right")),
                                                                                   .child = engine::Text({.text = "오른쪽에서 보기"}),
                                                                                   .onPressed = [preview] { preview->openPreview(); },
                                                                                   .variant = CoreButtonVariant::ghost,
                                                                                   .size = CoreComponentSize::sm})}})}})})});
  }});
}

engine::WidgetRef TarvikWorkbenchState::previewPanel() {
  const auto& p = widget().props;
  if (!p.webViewFactory) {
    return hostPlaceholder("tarvik.placeholder.preview", "미리보기", CoreColorToken::surfaceContainerHighest);
  }
  EditorPreviewTab::Props panel = model_->runPreview().previewPanelProps();
  panel.key = engine::ValueKey(std::string("tarvik.preview.host_panel"));
  panel.webViewFactory = p.webViewFactory;
  panel.surface = p.previewSurface;
  return engine::Builder({.builder = [panel = std::move(panel)](engine::BuildContext& context) -> engine::WidgetRef {
    return engine::ColoredBox({.color = hostColor(context, CoreColorToken::surfaceContainerLow), .child = EditorPreviewTab(panel)});
  }});
}

}  // namespace tarvik
