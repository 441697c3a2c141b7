#pragma once

#include "app/editor/close_disposition.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/base/enum_names.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The per-folder services of the workbench, in the order they start.
enum class WorkspaceScopeService { documentBuffers, ignoreRules, fileWatcher, terminalSessions, runConfigurations, languageServer };

/// The steps of closing a folder, in the order they run.
enum class WorkspaceCloseStep { disposition, cancelSearches, stopLanguageServer, terminateSessions, stopWatching, releaseBuffers };

enum class WorkspaceCloseOutcome { closed, cancelled };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::WorkspaceScopeService> {
  static constexpr std::string_view type = "WorkspaceScopeService";
  static constexpr std::array<std::string_view, 6> values{"documentBuffers",  "ignoreRules",       "fileWatcher",
                                                          "terminalSessions", "runConfigurations", "languageServer"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::WorkspaceCloseStep> {
  static constexpr std::string_view type = "WorkspaceCloseStep";
  static constexpr std::array<std::string_view, 6> values{"disposition",       "cancelSearches", "stopLanguageServer",
                                                          "terminateSessions", "stopWatching",   "releaseBuffers"};
};

namespace tarvik {

/// What the close steps work on. Each call reads the service as it is at that moment,
/// so a step sees a service that started late and skips one that never started.
class ShellCloseActions {
 public:
  virtual ~ShellCloseActions() = default;
  virtual std::vector<std::string> dirtyPathKeys() = 0;
  virtual std::vector<std::string> runningSessionNames() = 0;
  virtual awaitable<void> cancelSearches() = 0;
  /// Clears the diagnostics also when the server's stop fails.
  virtual awaitable<void> stopLanguageServer() = 0;
  virtual awaitable<void> terminateSessions() = 0;
  virtual awaitable<void> stopWatching() = 0;
  virtual awaitable<void> releaseBuffers() = 0;
};

/// Starts the services of one open folder one after another and stops them in a fixed
/// order after asking the user about unsaved documents and running sessions. Loop thread
/// only.
///
/// Closes are serialised: a close that arrives while another runs waits for it; when
/// that one closed the folder, the later close only asks its stop callback.
class WorkspaceScope {
 public:
  using CreateService = std::function<awaitable<void>(WorkspaceScopeService)>;
  /// Answers whether the close may go on; nothing counts as no.
  using StopCallback = std::function<awaitable<std::optional<bool>>()>;
  using AskDisposition = std::function<awaitable<WorkspaceCloseDecision>(WorkspaceClosePrompt)>;

  static constexpr std::array<WorkspaceScopeService, 6> kStartOrder{
      WorkspaceScopeService::documentBuffers,  WorkspaceScopeService::ignoreRules,
      WorkspaceScopeService::fileWatcher,      WorkspaceScopeService::terminalSessions,
      WorkspaceScopeService::runConfigurations, WorkspaceScopeService::languageServer};

  /// `actions` must outlive the scope or `detach` it before they go.
  explicit WorkspaceScope(ShellCloseActions& actions) : actions_(&actions) {}

  /// Creates the services in start order, waiting for each; the first failure ends the
  /// opening and is passed on, the failed service is not listed as opened.
  awaitable<void> open(CreateService create);

  /// Asks (only when something is unsaved or running), then the stop callback, then runs
  /// every step. Before the stop callback said yes nothing has changed; a failing step
  /// ends the close with its failure.
  awaitable<WorkspaceCloseOutcome> close(StopCallback stop, AskDisposition ask);

  const std::vector<WorkspaceScopeService>& opened() const { return opened_; }
  /// The steps started by the last close that got past its wait.
  const std::vector<WorkspaceCloseStep>& closeSteps() const { return steps_; }
  bool isClosed() const { return closed_; }

  /// The actions are going (a close may still wait on its dialog or stop callback, which
  /// keep the scope): a close under way runs no further step and ends as closed, as the
  /// actions' own end stops the services; later closes only ask their stop callback.
  void detach();

 private:
  awaitable<WorkspaceCloseOutcome> closeNow(StopCallback stop, AskDisposition ask);

  /// Null once detached.
  ShellCloseActions* actions_;
  std::vector<WorkspaceScopeService> opened_;
  std::vector<WorkspaceCloseStep> steps_;
  bool closed_ = false;
  platform::SerialLane closeLane_;
};

}  // namespace tarvik
