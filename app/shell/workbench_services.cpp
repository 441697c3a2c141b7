#include "app/shell/workbench_services.hpp"

#include "app/contracts/contract_registry.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/editor_document_source.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/external_change.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/language/editor/problem_quick_fix_use_case.hpp"
#include "app/language/editor/problems_bloc.hpp"
#include "app/language/file_uri.hpp"
#include "app/language/language_server_service.hpp"
#include "app/settings/terminal_settings_store.hpp"
#include "app/settings/terminal_shell_catalog.hpp"
#include "app/settings/terminal_shell_profile.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/workspace/file_change_watcher.hpp"
#include "app/workspace/human_edit_writer.hpp"
#include "app/workspace/path_key.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

namespace tarvik {
namespace {

constexpr std::string_view kWorkbenchLogger = "tarvik.workspace";

awaitable<void> openWorkspaceScope(std::shared_ptr<WorkspaceScope> scope, WorkspaceScope::CreateService create) {
  // The frame holds the scope, so the opening may outlive the workbench that began it.
  co_await scope->open(std::move(create));
}

awaitable<void> syncWatcherDocuments(std::shared_ptr<FileChangeWatcher> watcher, WatcherSyncPlan plan) {
  for (const auto& key : plan.startWatching) co_await watcher->watchDocument(key);
  for (const auto& key : plan.stopWatching) co_await watcher->unwatchDocument(key);
}

awaitable<void> windDownLanguageServer(std::shared_ptr<LanguageServerService> server,
                                       std::shared_ptr<EditorDocumentSource> documents,
                                       std::shared_ptr<DocumentBufferRegistry> registry) {
  // The source and the registry stay alive until the server has stopped reading them.
  co_await server->stop();
  (void)documents;
  (void)registry;
}

awaitable<void> disposeWatcher(std::shared_ptr<FileChangeWatcher> watcher) { co_await watcher->dispose(); }

}  // namespace

WorkbenchServices::WorkbenchServices(Options options)
    : options_(std::move(options)), tasks_(options_.executor, std::string(kWorkbenchLogger)) {
  if (!options_.clock) throw platform::ArgumentError("clock", "is required");
  if (!options_.contracts) throw platform::ArgumentError("contracts", "is required");
}

WorkbenchServices::~WorkbenchServices() {
  dispose();
  // A close may still hold the scope while its dialog or stop callback runs.
  if (scope_) scope_->detach();
}

void WorkbenchServices::start() {
  if (scope_ || disposed_ || !options_.folder) return;
  auto expectedWrites = platform::bindWeak(weak_.weak(), [](WorkbenchServices& self, const std::string& pathKey,
                                                             const std::string& hash) {
    if (self.watcher_) self.watcher_->expectHashAfterWrite(pathKey, hash);
  });
  writer_ = std::make_unique<HumanEditWriter>(*options_.folder, std::move(expectedWrites));
  diagnostics_ = dynamic_cast<TarvikDiagnosticsSink*>(&options_.contracts->get<DiagnosticsSink>());
  if (!diagnostics_) throw platform::StateError("DIAGNOSTICS_SINK", "the diagnostics sink is not the editor's");
  scope_ = std::make_shared<WorkspaceScope>(*this);
  auto create = [weak = weak_.weak()](WorkspaceScopeService service) { return createService(weak, service); };
  opening_ = platform::SharedResult<void>::start(options_.executor, openWorkspaceScope(scope_, std::move(create)));
}

awaitable<void> WorkbenchServices::opened() {
  if (!opening_) co_return;
  auto opening = *opening_;
  try {
    co_await opening.get();
  } catch (const std::exception& error) {
    platform::logWarning(kWorkbenchLogger, std::string("opening the folder's services failed: ") + error.what());
  }
}

awaitable<void> WorkbenchServices::createService(platform::WeakPtr<WorkbenchServices> weak,
                                                 WorkspaceScopeService service) {
  // A step that begins after disposal makes nothing.
  if (!weak || weak->disposed_ || !weak->options_.folder) co_return;
  switch (service) {
    case WorkspaceScopeService::documentBuffers:
      weak->createDocumentBuffers();
      break;
    case WorkspaceScopeService::ignoreRules:
      break;
    case WorkspaceScopeService::fileWatcher:
      weak->createFileWatcher();
      break;
    case WorkspaceScopeService::terminalSessions: {
      auto& self = *weak;
      const TerminalSettingsStore settings(*self.options_.preferences);
      const auto catalog = TerminalShellCatalog::host();
      auto& launcher = self.options_.contracts->get<ProcessLauncher>();
      auto profile = co_await TerminalShellProfile::load(settings, catalog, launcher, *self.options_.clock);
      // The view may have gone while the shell was probed: then nothing is created.
      if (!weak || weak->disposed_) co_return;
      weak->createTerminalSessions(std::move(profile));
      break;
    }
    case WorkspaceScopeService::runConfigurations:
      if (weak->options_.detectRunTargets) weak->options_.detectRunTargets();
      break;
    case WorkspaceScopeService::languageServer:
      weak->createLanguageServer();
      break;
  }
}

void WorkbenchServices::createDocumentBuffers() {
  registry_ = std::make_shared<DocumentBufferRegistry>(*options_.clock);
  if (writer_) session_ = std::make_unique<EditorSessionBloc>(options_.executor, *registry_, *writer_);
}

void WorkbenchServices::createFileWatcher() {
  watcher_ = std::make_shared<FileChangeWatcher>(options_.executor, *options_.folder);
  changeSubscription_ = watcher_->changes().listen(
      platform::bindWeak(weak_.weak(), [](WorkbenchServices& self, const FileChange& change) {
        self.onExternalChange(change);
      }));
  if (registry_) {
    registryListener_ = registry_->addListener(
        platform::bindWeak(weak_.weak(), [](WorkbenchServices& self) { self.syncWatchedDocuments(); }));
  }
  syncWatchedDocuments();
}

void WorkbenchServices::createTerminalSessions(TerminalShellProfile profile) {
  shellProfile_ = std::make_unique<TerminalShellProfile>(profile);
  TerminalSessionManager::Options options;
  options.workspaceRoot = options_.folder->string();
  options.shell = std::move(profile.shell);
  options.environment = std::move(profile.environment);
  options.shellFailure = std::move(profile.error);
  options.scrollbackLines = [preferences = options_.preferences]() -> awaitable<int> {
    co_return static_cast<int>(TerminalSettingsStore(*preferences).scrollbackLines());
  };
  terminals_ = std::make_unique<TerminalSessionManager>(options_.contracts->get<ProcessLauncher>(), options_.executor,
                                                        *options_.clock, std::move(options));
  notifyChanged();
}

void WorkbenchServices::createLanguageServer() {
  if (!registry_) return;
  const auto root = *options_.folder;
  documentSource_ = std::make_shared<EditorDocumentSource>(
      *registry_, [root](const std::string& pathKey) { return fileUriOfPath((root / pathKey).string()); });
  languageServer_ = std::make_shared<LanguageServerService>(
      options_.executor, *options_.clock, options_.contracts->get<ProcessLauncher>(), *documentSource_,
      options_.contracts->get<SemanticTokenSink>(), *diagnostics_, root.string());
  ProblemQuickFixUseCase::OpenProblem openProblem = options_.openProblem;
  if (!openProblem) openProblem = [](TarvikProblemEntryRef, std::function<bool()>) -> awaitable<bool> { co_return false; };
  // The folder's editors are native: no web editor page holds input or edit snapshots of
  // its own, so there is nothing to flush or capture.
  auto flush = [](std::string) -> awaitable<void> { co_return; };
  auto capture = [](std::string) -> awaitable<std::optional<std::vector<std::shared_ptr<TarvikMonacoEditSnapshot>>>> {
    co_return std::nullopt;
  };
  auto requestFixes = [server = std::weak_ptr<LanguageServerService>(languageServer_)](
                          std::string uri, Diagnostic diagnostic) -> awaitable<LspQuickFixResult> {
    auto live = server.lock();
    if (!live) throw platform::StateError("LANGUAGE_SERVER_GONE");
    co_return co_await live->requestQuickFixes(std::move(uri), std::move(diagnostic));
  };
  quickFixes_ = std::make_unique<ProblemQuickFixUseCase>(*registry_, *documentSource_, std::move(openProblem),
                                                         std::move(flush), std::move(capture), std::move(requestFixes));
  problems_ = std::make_unique<ProblemsBloc>(
      options_.executor, *options_.clock, *quickFixes_,
      [root](const std::string& uri) {
        const auto path = pathOfFileUri(uri);
        return path ? relativePathKeyFrom(*path, root) : uri;
      },
      *diagnostics_);
  auto startServer = [](std::shared_ptr<LanguageServerService> server) -> awaitable<void> { co_await server->start(); };
  // Not cut by `dispose`: a server that comes up after the stop is killed by the start
  // itself, which a cut start would never reach.
  tasks_.spawn(platform::runUncancellable(startServer(languageServer_)));
}

void WorkbenchServices::syncWatchedDocuments() {
  if (!registry_ || !watcher_) return;
  auto plan = watcherSyncPlan(registry_->openPathKeys(), watcher_->watchedDocuments());
  if (plan.startWatching.empty() && plan.stopWatching.empty()) return;
  tasks_.spawn(syncWatcherDocuments(watcher_, std::move(plan)));
}

void WorkbenchServices::onExternalChange(const FileChange& change) {
  if (session_) session_->add(ExternalChangeDetected{change});
}

awaitable<HumanWriteResult> WorkbenchServices::save(std::string pathKey) {
  if (!session_) co_return HumanWriteFailed{HumanWriteRefusal::invalidPath, kNoWorkspaceMessage};
  auto weak = weak_.weak();
  auto result = co_await session_->saveDocument(std::move(pathKey));
  if (!weak || weak->disposed_) co_return result;
  const bool applied = std::holds_alternative<HumanWriteApplied>(result);
  lastSaveText_ = applied ? "저장됨" : "저장 실패";
  notifyChanged();
  if (applied) scheduleGitStatusRefresh();
  co_return result;
}

void WorkbenchServices::scheduleGitStatusRefresh() {
  if (!options_.refreshGitStatus) return;
  gitTimer_ = options_.clock->callAfter(kGitRefreshDelay, platform::bindWeak(weak_.weak(), [](WorkbenchServices& self) {
                                          if (!self.disposed_) self.options_.refreshGitStatus();
                                        }));
}

awaitable<bool> WorkbenchServices::stopAppAgents() {
  if (!options_.closeAppFeatures) co_return true;
  try {
    co_await options_.closeAppFeatures();
    co_return true;
  } catch (const std::exception& error) {
    platform::logWarning(kWorkbenchLogger, std::string("closing the app's features failed: ") + error.what());
    co_return false;
  }
}

awaitable<bool> WorkbenchServices::closeWorkspace(WorkspaceScope::StopCallback stop,
                                                  WorkspaceScope::AskDisposition ask) {
  if (!scope_) {
    const auto answer = co_await stop();
    co_return answer.value_or(true);
  }
  auto weak = weak_.weak();
  auto scope = scope_;
  co_await opened();
  if (!weak || weak->disposed_) co_return true;
  const auto outcome = co_await scope->close(std::move(stop), std::move(ask));
  co_return outcome != WorkspaceCloseOutcome::cancelled;
}

awaitable<AppExitResponse> WorkbenchServices::didRequestAppExit(WorkspaceScope::AskDisposition ask) {
  auto stop = [weak = weak_.weak()]() -> awaitable<std::optional<bool>> {
    if (!weak) co_return true;
    co_return co_await weak->stopAppAgents();
  };
  const bool closed = co_await closeWorkspace(std::move(stop), std::move(ask));
  co_return closed ? AppExitResponse::exit : AppExitResponse::cancel;
}

std::string WorkbenchServices::labelOf(const std::string& pathKey) const {
  if (registry_) {
    if (const auto document = registry_->find(pathKey); document && !document->buffer().displayName.empty()) {
      return document->buffer().displayName;
    }
  }
  return pathKey;
}

std::vector<std::string> WorkbenchServices::dirtyPathKeys() {
  std::vector<std::string> keys;
  if (!registry_) return keys;
  for (const auto& key : registry_->openPathKeys()) {
    // Counts an edit younger than the dirty flag's settling time by its content hash.
    if (const auto document = registry_->find(key); document && document->hasUnsavedChanges()) keys.push_back(key);
  }
  return keys;
}

std::vector<std::string> WorkbenchServices::runningSessionNames() {
  std::vector<std::string> names;
  if (terminals_) names = terminals_->runningNames();
  if (options_.managedSessionNames) {
    for (auto& name : options_.managedSessionNames()) names.push_back(std::move(name));
  }
  return names;
}

awaitable<void> WorkbenchServices::cancelSearches() {
  if (options_.cancelSearches) co_await options_.cancelSearches();
}

awaitable<void> WorkbenchServices::stopLanguageServer() {
  // The close that asks for this runs on the owner's closes and may outlive the services.
  auto weak = weak_.weak();
  std::exception_ptr failure;
  if (auto server = languageServer_) {
    try {
      co_await server->stop();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (weak && weak->diagnostics_) weak->diagnostics_->clear();
  if (failure) std::rethrow_exception(failure);
}

awaitable<void> WorkbenchServices::terminateSessions() {
  if (terminals_) co_await terminals_->terminateAll();
}

awaitable<void> WorkbenchServices::stopWatching() {
  if (auto watcher = watcher_) co_await watcher->dispose();
}

awaitable<void> WorkbenchServices::releaseBuffers() {
  if (registry_) registry_->releaseAll();
  co_return;
}

void WorkbenchServices::notifyChanged() {
  if (options_.changed && !disposed_) options_.changed();
}

void WorkbenchServices::dispose() {
  if (disposed_) return;
  disposed_ = true;
  weak_.invalidate();
  gitTimer_ = {};
  registryListener_ = {};
  changeSubscription_ = {};
  // The watcher is released below: the documents it watches no longer matter.
  tasks_.cancelAll();
  if (problems_) problems_->dispose();
  // The stops run on after the services, to their end: on the owner's closes, else on the
  // services' own tasks.
  platform::TaskSet& closes = options_.closes ? *options_.closes : tasks_;
  if (languageServer_) {
    closes.spawn(platform::runUncancellable(windDownLanguageServer(languageServer_, documentSource_, registry_)));
  }
  if (documentSource_) documentSource_->dispose();
  if (watcher_) closes.spawn(platform::runUncancellable(disposeWatcher(watcher_)));
  if (session_) session_->close();
  if (registry_) registry_->dispose();
  if (terminals_) terminals_->dispose();
}

}  // namespace tarvik
