#pragma once

#include "app/run/run_targets.hpp"
#include "app/terminal/sessions/preview_run_state.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/toolchain/login_shell.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

enum class TerminalSessionKind { shell, run };

struct TerminalSessionStarting {
  bool operator==(const TerminalSessionStarting&) const = default;
};
struct TerminalSessionAttached {
  std::shared_ptr<TarvikXtermSession> session;
  bool operator==(const TerminalSessionAttached&) const = default;
};
struct TerminalSessionFailed {
  /// Shown in place of the terminal.
  std::string message;
  bool operator==(const TerminalSessionFailed&) const = default;
};
using TerminalSessionStatus = std::variant<TerminalSessionStarting, TerminalSessionAttached, TerminalSessionFailed>;

/// A check run before a session's process starts: a text fails the session with it.
using TerminalPreflight = std::function<awaitable<std::optional<std::string>>()>;

/// How an entry's process starts.
struct TerminalLaunch {
  /// Arguments of the shell.
  std::vector<std::string> arguments{};
  /// A dim line written into the terminal right after it attaches.
  std::optional<std::string> notice{};
  TerminalPreflight preflight{};
  std::string workingDirectory{};
  /// The program started in place of the shell (a preview's tool).
  std::optional<std::string> executable{};
};

/// One session of the folder: one tab of the bottom pane. The manager changes it in
/// place; readers hold it while they look.
struct TerminalSessionEntry {
  std::string id;
  std::string title;
  TerminalSessionKind kind = TerminalSessionKind::shell;
  std::optional<std::string> runTargetId;
  TerminalLaunch launch;
  std::optional<int> pid;
  /// Present exactly for preview sessions.
  std::optional<RunTarget> previewTarget;
  /// A stack run whose output is watched for the server's ready line.
  bool observeServer = false;
  /// The last debug-service address this session reported (secret: log it masked).
  std::optional<std::string> debugService;
  /// For a preview that a stack run opened: that run's entry.
  std::optional<std::string> ownerEntryId;
  /// For an observed stack run: settles when the server is ready, fails when the process
  /// ends first or is terminated.
  std::optional<platform::SharedResult<void>> serverReady;
  TerminalSessionStatus status = TerminalSessionStarting{};

  /// Starting, or attached and the child has not exited.
  bool isRunning() const;
  /// The tab's label: the title, the short form of the program's title when it differs,
  /// and the exit code or the failure.
  std::string displayLabel() const;
};

/// The short form of a window title shown in a tab: after the last ":", the last
/// non-empty piece between "/", at most 24 characters (23 and "…").
std::string terminalTitleShortForm(std::string_view title);

/// Every terminal session of one open folder: interactive shells and commands run through
/// the user's login shell, runs of the folder's run targets and the web previews of its
/// apps, each on a pseudo-terminal shown by a terminal emulator. It notifies on every
/// change of the list, the active tab, an entry's status, title or exit, or a preview
/// state.
///
/// A Serverpod stack run waits for its server's ready line and then opens the previews of
/// its companion front-ends, which it owns: stopping, restarting or losing the stack ends
/// them first.
class TerminalSessionManager final : public engine::ChangeNotifier {
 public:
  using ScrollbackReader = std::function<awaitable<int>()>;

  struct Options {
    std::string workspaceRoot{};
    LoginShell shell{};
    /// Extra environment of the shell profile.
    EnvironmentMap environment{};
    /// When set, the profile could not be prepared: every session fails with this text.
    std::optional<std::string> shellFailure{};
    ScrollbackReader scrollbackLines{};
    /// Decides how previews are launched (through "cmd.exe" on Windows).
    DesktopPlatform platform = DesktopPlatform::linuxDesktop;
  };

  TerminalSessionManager(ProcessLauncher& launcher, boost::asio::any_io_executor executor, platform::Clock& clock,
                         Options options);
  ~TerminalSessionManager() override;

  /// An interactive shell in the workspace root titled "셸 " and its number.
  awaitable<std::shared_ptr<TerminalSessionEntry>> openShell();
  /// Runs `command` through the login shell in a tab of its own.
  awaitable<std::shared_ptr<TerminalSessionEntry>> openCommand(std::string command, std::string title,
                                                               bool observeServer, TerminalPreflight preflight,
                                                               std::optional<std::string> runTargetId,
                                                               std::string workingDirectory);
  /// Starts the entry again in place; false when it is missing, still starting, or closed
  /// meanwhile.
  awaitable<bool> restart(std::string id);
  /// Ends the entry's process; the tab stays. One termination per entry at a time.
  awaitable<void> terminate(std::string id, platform::Duration grace = std::chrono::seconds(2));
  /// Ends every process with a 5 s grace each.
  awaitable<void> terminateAll();
  /// Removes the tab and ends its process.
  awaitable<void> close(std::string id);
  void activate(const std::string& id);

  /// Starts the target's run, or selects it when it runs already; Flutter apps and Jaspr
  /// sites go to `openPreview`. A second call while a start is pending gets the same
  /// entry. A stack run returns once its server is ready and its companion previews run;
  /// when it is not ready within 120 s the run is ended and the error passed on.
  awaitable<std::shared_ptr<TerminalSessionEntry>> runTarget(RunTarget target, std::vector<RunTarget> all,
                                                             TerminalPreflight preflight = {});
  /// Starts, reuses or selects the target's web preview. With `parentRunTargetId` the
  /// preview is a companion of that running stack, which owns it.
  awaitable<std::shared_ptr<TerminalSessionEntry>> openPreview(RunTarget target,
                                                               std::optional<std::string> parentRunTargetId = {},
                                                               TerminalPreflight preflight = {});
  /// Ends a run; for a companion preview the whole stack run that owns it.
  awaitable<void> stopRun(std::string id);
  /// The stack run that owns a companion preview, else the entry itself; none when the
  /// id is unknown.
  std::shared_ptr<const TerminalSessionEntry> ownerEntryFor(const std::string& id) const;
  /// `PreviewIdle` when nothing is recorded for `previewRunId`.
  PreviewRunState previewStateFor(const std::string& previewRunId) const;
  /// Closes the manager at once: every session is disposed (ending its process) without
  /// waiting, and nothing changes or notifies afterwards.
  void dispose() override;

  std::vector<std::shared_ptr<const TerminalSessionEntry>> entries() const;
  /// The active entry, else the last one.
  std::shared_ptr<const TerminalSessionEntry> active() const;
  /// The newest running entry of a run target.
  std::shared_ptr<const TerminalSessionEntry> runningFor(const std::string& runTargetId) const;
  /// Labels of the running entries, in tab order.
  std::vector<std::string> runningNames() const;
  bool closed() const { return closed_; }
  /// The loop the manager runs on, for callers that start its operations.
  const boost::asio::any_io_executor& executor() const { return executor_; }
  /// Runs `work` (one of the operations above, asked for by a view) on the manager's own
  /// tasks, so that it does not end with the view; the manager's end cancels it.
  void start(awaitable<void> work);

  /// The user's login shell on this machine, for callers that know no shell profile.
  static LoginShell hostLoginShell();

  /// The arguments that run `command` in `shell`.
  static std::vector<std::string> commandArguments(const LoginShell& shell, const std::string& command);
  /// The text a start failure shows.
  static std::string reasonOf(std::exception_ptr error);

 private:
  using EntryPtr = std::shared_ptr<TerminalSessionEntry>;

  awaitable<EntryPtr> open(TerminalSessionKind kind, std::string title, TerminalLaunch launch,
                           std::optional<std::string> runTargetId, bool observeServer,
                           std::optional<RunTarget> previewTarget = std::nullopt);
  /// Waits for a pending start recorded under `key` in `pending`, then drops the record.
  awaitable<EntryPtr> awaitStart(std::map<std::string, platform::SharedResult<EntryPtr>>& pending, std::string key,
                                 platform::SharedResult<EntryPtr> start);
  awaitable<EntryPtr> startRun(RunTarget target, std::vector<RunTarget> all, TerminalPreflight preflight);
  awaitable<EntryPtr> startPreview(RunTarget target, TerminalPreflight preflight);
  awaitable<EntryPtr> restartCompanion(EntryPtr entry);
  awaitable<void> endOwnedPreviews(std::string ownerId, platform::Duration grace);
  std::unique_ptr<TarvikTerminalBackend> decorate(const EntryPtr& entry, std::unique_ptr<TarvikTerminalBackend> backend);
  bool isCurrentSession(const TerminalSessionEntry& entry) const;
  void setPreviewState(const std::string& key, PreviewRunState state);
  awaitable<void> start(EntryPtr entry);
  static awaitable<void> attach(platform::WeakPtr<TerminalSessionManager> self, EntryPtr entry);
  awaitable<void> terminateNow(EntryPtr entry, platform::Duration grace);
  void fail(const EntryPtr& entry, std::string reason);
  void listenTo(const EntryPtr& entry, TarvikXtermSession& session);
  void changed();
  bool holds(const EntryPtr& entry) const;
  EntryPtr find(const std::string& id) const;
  PtyLaunchRequest requestOf(const TerminalLaunch& launch) const;
  bool isTerminating(const std::string& id) const;
  std::optional<std::string> ownerOf(const std::string& previewRunId) const;
  void setOwner(const std::string& previewRunId, const std::string& ownerId);
  void dropOwner(const std::string& previewRunId);

  ProcessLauncher& launcher_;
  boost::asio::any_io_executor executor_;
  platform::Clock& clock_;
  Options options_;
  std::vector<EntryPtr> entries_;
  std::optional<std::string> activeId_;
  int shellCounter_ = 0;
  int idCounter_ = 0;
  bool closed_ = false;
  int generation_ = 0;
  std::map<const TerminalSessionEntry*, platform::SharedResult<void>> pendingAttaches_;
  std::map<std::string, platform::SharedResult<void>> pendingTerminations_;
  std::set<std::string> terminating_;
  std::map<const TerminalSessionEntry*, std::vector<engine::Subscription>> listening_;
  std::map<std::string, PreviewRunState> previewStates_;
  std::map<std::string, std::string> currentSessions_;
  /// Preview run id -> the owning stack run's entry id, in the order the owners were
  /// recorded.
  std::vector<std::pair<std::string, std::string>> previewOwners_;
  std::map<std::string, platform::SharedResult<EntryPtr>> pendingRunStarts_;
  std::map<std::string, platform::SharedResult<EntryPtr>> pendingPreviewStarts_;
  std::set<std::string> endedHandled_;
  platform::TaskSet tasks_{executor_, "tarvik.terminal.sessions"};
  platform::WeakPtrFactory<TerminalSessionManager> weak_{this};
};

}  // namespace tarvik
