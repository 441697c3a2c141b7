#pragma once

#include "app/agent/managed_agent_file_bridge.hpp"
#include "app/agent/managed_agent_host.hpp"
#include "app/settings/desktop_notifications.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvik {

class FileEditLockRegistry;
class FileWorkspaceGate;

/// A file that a managed agent is changing right now, for the editor's markers.
struct ManagedEditingFile {
  /// Relative to the project root, "/" separators.
  std::string path;
  std::string provider;
  bool operator==(const ManagedEditingFile&) const = default;
};

/// Connects the in-process agent host to the project folders on disk. Every file request
/// an agent raises is routed to one file bridge per canonical root (the folder's real path,
/// links resolved), opened on first use with the root's edit gate and a fresh edit-lease
/// registry; concurrent requests of a new root share one opening. Exclusive agent file work
/// of a root runs one operation at a time, after what people's saves queued before it on
/// the root's mutation lane, and is refused while the root is closing or other work holds
/// the files (tested on admission and again after the wait). Remembers which conversation
/// each project shows.
///
/// Loop thread only. Notifies on every change (its own and the host's and bridges'), never
/// after `dispose`. Call `close` and wait for it before `dispose`.
class ManagedWorkspaceSessions : public engine::ChangeNotifier {
 public:
  /// The name under which managed sessions appear to the rest of the workbench.
  static constexpr const char* kProviderName = "Tarvik AI";

  using Condition = std::function<bool()>;
  using AccessGuard = ManagedAgentHost::AccessCheck;
  /// Given the request's context and the paths it touches; throws to refuse.
  using RequestGuard = ManagedAgentFileBridge::BeforeApply;
  /// The one edit gate of a canonical root for the whole process; the gate must outlive
  /// the sessions. Empty: the process-wide `sharedGateForRoot`.
  using GateSource = std::function<awaitable<FileWorkspaceGate*>(std::string canonicalRoot)>;

  /// `runtime` serves backend `tarvikAgent` and must outlive the sessions. `canStart` tells
  /// whether new sessions may start now; `isBusy` whether other work holds the files.
  ManagedWorkspaceSessions(boost::asio::any_io_executor executor, Condition canStart, std::string owner,
                           AccessGuard requireAccess, RequestGuard requestGuard, AgentRuntime& runtime,
                           Condition isBusy, GateSource gates = {});
  ~ManagedWorkspaceSessions() override;

  ManagedAgentHost& host() { return *host_; }
  const ManagedAgentHost& host() const { return *host_; }
  const std::string& owner() const { return owner_; }

  /// Starts a conversation on the canonical form of `projectRoot` with the chosen provider
  /// and selects it for that root. `StateError` "현재 작업 공간에서는 새 세션을 시작할 수
  /// 없습니다." when closed, not allowed now, or the root is closing; a folder that does not
  /// exist fails with its file-system error; an unknown provider fails in the host.
  awaitable<std::shared_ptr<const ManagedAgentConversation>> start(std::optional<ManagedEditorContext> editorContext,
                                                                   std::string projectRoot, std::string prompt,
                                                                   ManagedAgentHost::ProviderKey providerKey,
                                                                   bool fileApproval);
  awaitable<void> refresh();
  /// Shows that conversation in its project. `ArgumentError` "sessionId" when the host holds
  /// none or several with that id.
  void select(const std::string& sessionId);
  /// Forgets the project's selection, so it shows the builder chat.
  void showBuilder(const std::string& projectRoot);
  std::shared_ptr<const ManagedAgentConversation> activeFor(const std::string& projectRoot) const;
  /// The selected conversation id of a project, if any.
  std::optional<std::string> selectedFor(const std::string& projectRoot) const;

  /// The real path of a folder with links resolved; throws `std::filesystem::filesystem_error`
  /// for a folder that cannot be resolved.
  static std::string canonicalRoot(const std::string& path);

  /// The opened bridge of the conversation's root, or null.
  ManagedAgentFileBridge* bridgeFor(const ManagedAgentConversation& conversation) const;
  /// Files being changed by responding conversations of the project in their current turn
  /// (proposals applying or applied); each path once; empty for a folder that cannot be
  /// resolved.
  std::vector<ManagedEditingFile> editingFiles(const std::string& projectRoot) const;
  /// `kProviderName` once for every live conversation of the project.
  std::vector<std::string> ownedNames(const std::string& projectRoot) const;
  /// Live conversations of the project (a turn in flight, or not shut down yet).
  int liveCount(const std::string& projectRoot) const;

  /// Exclusive file operations admitted and not yet finished.
  int writing() const { return writing_; }
  bool isWriting() const { return writing_ > 0; }
  bool closed() const { return closed_; }
  bool isClosing(const std::string& projectRoot) const;

  /// The project's departure began: no session starts, no request is served and no
  /// exclusive work begins for it until `finishedDeparture`. Stops its live conversations
  /// one after another, closes and drops its bridge, then drains its mutation lane.
  awaitable<void> closeProject(std::string projectRoot);
  void finishedDeparture(const std::string& projectRoot);

  /// No new work; closes the host (every conversation) and then every opened bridge.
  awaitable<void> close();
  void dispose() override;

  /// Whether a conversation counts as live.
  static bool isLive(const ManagedAgentConversation& conversation);

  /// The process-wide edit gate of a canonical root, opened on the first call. Gates are
  /// never removed.
  static awaitable<FileWorkspaceGate*> sharedGateForRoot(std::string canonicalRoot);

 private:
  struct OpenBridge;

  awaitable<void> handle(ManagedAgentRequestContext context, AgentEvent request);
  awaitable<void> stopRequests(ManagedAgentRequestContext context);
  awaitable<FileEditResult> exclusive(ManagedAgentRequestContext context,
                                      std::function<awaitable<FileEditResult>()> action);
  awaitable<FileEditResult> exclusiveInTurn(ManagedAgentRequestContext context,
                                            std::function<awaitable<FileEditResult>()> action);
  /// One agent file operation per root at a time, process-wide.
  static platform::SerialLane& managedLanes();
  platform::SharedResult<std::shared_ptr<OpenBridge>> bridge(const ManagedAgentRequestContext& context);
  awaitable<std::shared_ptr<OpenBridge>> openBridge(ManagedAgentRequestContext context);
  bool closingOrClosed(const std::string& canonical) const;
  /// The canonical form, or the path as given when it cannot be resolved.
  static std::string rootKeyOf(const std::string& path);
  void notify();

  boost::asio::any_io_executor executor_;
  Condition canStart_;
  std::string owner_;
  AccessGuard requireAccess_;
  RequestGuard requestGuard_;
  AgentRuntime& runtime_;
  Condition isBusy_;
  GateSource gates_;
  std::unique_ptr<ManagedAgentHost> host_;
  platform::Subscription hostSubscription_;
  std::map<std::string, platform::SharedResult<std::shared_ptr<OpenBridge>>> pendingBridges_;
  std::map<std::string, std::shared_ptr<OpenBridge>> bridges_;
  std::map<std::string, std::string> selected_;
  std::set<std::string> closingRoots_;
  int writing_ = 0;
  bool closed_ = false;
  bool disposed_ = false;
};

/// Raises a desktop notice when a managed session starts waiting for approval (once per
/// waiting period) and when one fails (once). Announcement failures are ignored.
class ManagedSessionAttention {
 public:
  using Announce = std::function<awaitable<void>(DesktopAttention)>;

  /// `sessions` must outlive this object (or `dispose` first).
  ManagedSessionAttention(boost::asio::any_io_executor executor, ManagedWorkspaceSessions& sessions, Announce announce);
  ~ManagedSessionAttention();
  void dispose();

 private:
  void check();
  void announce(const std::string& sessionId, DesktopAttentionKind kind, const char* title, const char* text);

  ManagedWorkspaceSessions& sessions_;
  Announce announce_;
  platform::Subscription subscription_;
  /// The notices being raised: a notice raised before `dispose` is still shown; they stop
  /// with this object.
  platform::TaskSet announcements_;
  std::uint64_t counter_ = 0;
  std::set<std::string> approval_;
  std::set<std::string> failed_;
};

}  // namespace tarvik
