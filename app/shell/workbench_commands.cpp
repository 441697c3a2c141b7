#include "app/shell/workbench_commands.hpp"

#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/language/editor/problems_bloc.hpp"
#include "app/language/language_server_service.hpp"
#include "app/shell/workbench_layout.hpp"
#include "app/shell/workbench_services.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "platform/base/errors.hpp"

namespace tarvik {

WorkbenchCommands::WorkbenchCommands(WorkbenchServices& services, WorkbenchLayoutState& layout,
                                     WorkbenchCommandHooks hooks)
    : services_(services), layout_(layout), hooks_(std::move(hooks)), tasks_(services.executor(), "tarvik.workspace") {}

WorkbenchCommands::~WorkbenchCommands() = default;

ShellCommandHandlers WorkbenchCommands::handlers() {
  auto bound = [weak = weak_.weak()](void (WorkbenchCommands::*method)()) {
    return std::function<void()>([weak, method] {
      if (auto* self = weak.get()) (self->*method)();
    });
  };
  auto hook = [](const std::function<void()>& fn) { return fn ? fn : std::function<void()>([] {}); };
  ShellCommandHandlers out{
      {"workspace.open", hook(hooks_.openFolder)},
      {"workspace.close", hook(hooks_.closeFolder)},
      {"editor.save", bound(&WorkbenchCommands::saveActive)},
      {"editor.saveAll", bound(&WorkbenchCommands::saveAll)},
      {"editor.closeTab", bound(&WorkbenchCommands::closeActiveTab)},
      {"editor.splitRight", bound(&WorkbenchCommands::splitActiveRight)},
      {"app.quit", hook(hooks_.requestExit)},
      {"app.checkForUpdates", hook(hooks_.checkForUpdates)},
      {"view.navigation",
       [this] {
         if (hooks_.focusExplorer) {
           hooks_.focusExplorer();
         } else {
           layout_.showCodePanel(NavigationTab::explore, ExplorerFindMode::name);
         }
       }},
      {"view.search", [this] { layout_.showCodePanel(NavigationTab::explore, ExplorerFindMode::content); }},
      {"search.workspace", [this] { layout_.showCodePanel(NavigationTab::explore, ExplorerFindMode::content); }},
      {"view.problems", [this] { layout_.showBottomPane(BottomPaneTab::problems); }},
      {"view.terminal", [this] { layout_.showBottomPane(BottomPaneTab::terminal); }},
      {"terminal.new", bound(&WorkbenchCommands::openTerminal)},
      {"terminal.closeTab", bound(&WorkbenchCommands::closeActiveTerminal)},
      {"terminal.kill", bound(&WorkbenchCommands::killActiveTerminal)},
      {"language.restart", bound(&WorkbenchCommands::restartLanguageServer)},
      {"run.start", hook(hooks_.runPrimaryTarget)},
      {"run.rerun", bound(&WorkbenchCommands::rerunActive)},
      {"run.stop", bound(&WorkbenchCommands::stopActiveRun)},
      // The workbench keeps no task-file watch, so there is never a marked task to show.
      {"crossing.showTask", [] {}},
      {"preview.inspect", hook(hooks_.inspectPreview)},
  };
  return out;
}

void WorkbenchCommands::saveActive() {
  auto* session = services_.session();
  if (!session) return;
  const auto& active = session->state().activeTab();
  const auto* file = active ? std::get_if<EditorFileTabId>(&*active) : nullptr;
  if (!file) return;
  save(file->pathKey);
}

void WorkbenchCommands::save(std::string pathKey) {
  auto run = [](platform::WeakPtr<WorkbenchCommands> weak, std::string pathKey) -> awaitable<void> {
    if (!weak) co_return;
    co_await weak->services_.save(std::move(pathKey));
  };
  tasks_.spawn(run(weak_.weak(), std::move(pathKey)));
}

void WorkbenchCommands::saveAll() {
  auto* session = services_.session();
  if (!session) return;
  // The unsaved set as it is now; saves run one after another.
  std::vector<std::string> keys(session->state().dirtyPathKeys.begin(), session->state().dirtyPathKeys.end());
  auto saveEach = [](platform::WeakPtr<WorkbenchCommands> weak, std::vector<std::string> keys) -> awaitable<void> {
    for (auto& key : keys) {
      if (!weak) co_return;
      co_await weak->services_.save(std::move(key));
    }
  };
  tasks_.spawn(saveEach(weak_.weak(), std::move(keys)));
}

void WorkbenchCommands::closeActiveTab() {
  auto* session = services_.session();
  if (!session) return;
  const auto& state = session->state();
  const auto& active = state.activeTab();
  if (!active) return;
  closeTab(*active, state.layout.activeGroupId());
}

void WorkbenchCommands::closeTab(const EditorTabId& tab, int group) {
  auto* session = services_.session();
  if (!session) return;
  const auto& state = session->state();
  if (const auto* tool = std::get_if<EditorToolTabId>(&tab)) {
    if (hooks_.hidePreviewTab) hooks_.hidePreviewTab();
    session->add(CloseToolTabRequested{*tool, group});
    return;
  }
  const auto pathKey = std::get<EditorFileTabId>(tab).pathKey;
  if (state.layout.groupsOf(tab).size() >= 2) {
    // Still open elsewhere: only this group's tab goes, the edits stay with the document.
    session->add(CloseDocumentRequested{pathKey, false, group});
    return;
  }
  // An edit younger than the dirty check's settling time counts too: the session would
  // otherwise refuse to close the document without a word.
  const auto* registry = services_.registry();
  const auto document = registry ? registry->find(pathKey) : nullptr;
  const bool unsaved = state.dirtyPathKeys.contains(pathKey) || (document && document->hasUnsavedChanges());
  if (!unsaved) {
    session->add(CloseDocumentRequested{pathKey, false, group});
    return;
  }
  const auto* summary = state.summaryOf(pathKey);
  const auto title = summary && !summary->displayName.empty() ? summary->displayName : services_.labelOf(pathKey);
  if (hooks_.askCloseDirtyTab) hooks_.askCloseDirtyTab(pathKey, title);
}

void WorkbenchCommands::splitActiveRight() {
  auto* session = services_.session();
  if (!session || session->isClosed()) return;
  const auto& layout = session->state().layout;
  const auto& active = layout.activeTab();
  if (!active) return;
  session->add(SplitTabRequested{*active, layout.activeGroupId(), EditorSplitDirection::right, layout.activeGroupId(),
                                 /*copy=*/true});
}

void WorkbenchCommands::openTerminal() {
  auto* terminals = services_.terminals();
  if (!terminals) return;
  // The new shell is shown: a hidden bottom pane opens on the terminal tab.
  layout_.showBottomPane(BottomPaneTab::terminal);
  layout_.setStatusNotice(std::nullopt);
  auto open = [](platform::WeakPtr<WorkbenchCommands> weak) -> awaitable<void> {
    if (!weak || !weak->services_.terminals()) co_return;
    co_await weak->services_.terminals()->openShell();
  };
  tasks_.spawn(open(weak_.weak()));
}

void WorkbenchCommands::closeActiveTerminal() {
  auto* terminals = services_.terminals();
  if (!terminals) return;
  const auto active = terminals->active();
  if (!active) return;
  auto close = [](platform::WeakPtr<WorkbenchCommands> weak, std::string id) -> awaitable<void> {
    if (!weak || !weak->services_.terminals()) co_return;
    co_await weak->services_.terminals()->close(std::move(id));
  };
  tasks_.spawn(close(weak_.weak(), active->id));
}

void WorkbenchCommands::killActiveTerminal() {
  auto* terminals = services_.terminals();
  if (!terminals) return;
  const auto active = terminals->active();
  if (!active) return;
  auto kill = [](platform::WeakPtr<WorkbenchCommands> weak, std::string id) -> awaitable<void> {
    if (!weak || !weak->services_.terminals()) co_return;
    co_await weak->services_.terminals()->terminate(std::move(id));
  };
  tasks_.spawn(kill(weak_.weak(), active->id));
}

void WorkbenchCommands::restartLanguageServer() {
  if (!services_.languageServer()) return;
  layout_.setLanguageServerFailure(std::nullopt);
  auto restart = [](platform::WeakPtr<WorkbenchCommands> weak) -> awaitable<void> {
    auto* server = weak ? weak->services_.languageServer() : nullptr;
    if (!server) co_return;
    co_await server->restart();
    if (!weak || weak->services_.isDisposed()) co_return;
    std::optional<std::string> failure;
    if (auto* problems = weak->services_.problems()) {
      if (const auto* absent = std::get_if<LanguageServerAbsent>(&problems->state().serverStatus)) {
        failure = absent->message;
      }
    }
    weak->layout_.setLanguageServerFailure(std::move(failure));
  };
  tasks_.spawn(restart(weak_.weak()));
}

void WorkbenchCommands::rerunActive() {
  auto* terminals = services_.terminals();
  const auto active = terminals ? terminals->active() : nullptr;
  if (!active || !active->runTargetId) {
    if (hooks_.runPrimaryTarget) hooks_.runPrimaryTarget();
    return;
  }
  layout_.setBottomTab(BottomPaneTab::terminal);
  layout_.setStatusNotice(std::nullopt);
  const auto owner = terminals->ownerEntryFor(active->id);
  const auto& entry = owner ? *owner : *active;
  const auto targetId = entry.runTargetId.value_or("");
  std::vector<RunTarget> targets = hooks_.runTargets ? hooks_.runTargets() : std::vector<RunTarget>{};
  std::optional<RunTarget> target;
  for (const auto& candidate : targets) {
    if (candidate.id() == targetId || candidate.previewRunId() == targetId) {
      target = candidate;
      break;
    }
  }
  auto rerun = [](platform::WeakPtr<WorkbenchCommands> weak, TerminalSessionManager* manager, std::string id,
                  std::optional<RunTarget> target, std::vector<RunTarget> all) -> awaitable<void> {
    std::exception_ptr failure;
    try {
      const bool restarted = co_await manager->restart(id);
      if (restarted && target && target->kind == RunTargetKind::serverpodStack && weak &&
          weak->services_.terminals() == manager) {
        co_await manager->runTarget(*target, std::move(all));
      }
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    if (failure && weak && weak->services_.terminals() == manager) {
      weak->layout_.setStatusNotice("실행할 수 없습니다: " + platform::errorText(failure));
    }
  };
  tasks_.spawn(rerun(weak_.weak(), terminals, entry.id, std::move(target), std::move(targets)));
}

void WorkbenchCommands::stopActiveRun() {
  auto* terminals = services_.terminals();
  const auto active = terminals ? terminals->active() : nullptr;
  if (!active || !active->runTargetId) return;
  auto stop = [](platform::WeakPtr<WorkbenchCommands> weak, std::string id) -> awaitable<void> {
    if (!weak || !weak->services_.terminals()) co_return;
    co_await weak->services_.terminals()->stopRun(std::move(id));
  };
  tasks_.spawn(stop(weak_.weak(), active->id));
}

}  // namespace tarvik
