#pragma once

#include "app/shell/managed_workspace_sessions.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tarvik::platform {
class Clock;
class PreferencesStore;
}  // namespace tarvik::platform

namespace tarvik {

class AgentTeamFeature;
class BuilderSessionStore;
class DesktopNotifications;
class DesktopSessionDatabase;
class IdeAiClient;
class ProcessLauncher;
class WorkspaceTrustStore;

/// The app-wide feature services of one development environment: the builder sessions
/// over the workspace's session database (their chats ask the IDE-AI client), the agent team, the repository trust store and
/// the managed agent sessions (made on first use). Owned by the application view; `retire`
/// ends them in the view's order without waiting: the managed sessions close and are
/// released once closed, the builder sessions are released, the agent team closes.
/// Loop thread only.
class AdeAppServices {
 public:
  struct Options {
    boost::asio::any_io_executor executor{};
    /// Must outlive the services and what `retire` leaves running, as must every pointer.
    platform::Clock* clock = nullptr;
    /// None: no managed sessions can be made.
    IdeAiClient* ideAi = nullptr;
    /// The workspace's session database, owned by the chain above; none: no builder sessions.
    DesktopSessionDatabase* database = nullptr;
    std::string scope;
    /// The scope's agent-team folder.
    std::filesystem::path agents;
    std::shared_ptr<ProcessLauncher> launcher;
    platform::PreferencesStore* preferences = nullptr;
    DesktopNotifications* notifications = nullptr;
    /// Where the stops that `retire` starts run (the managed sessions', the agent team's);
    /// they run to their end there. Must outlive `retire`. None: the services' own.
    platform::TaskSet* closes = nullptr;
    /// The managed sessions' conditions and guards (see `ManagedWorkspaceSessions`).
    ManagedWorkspaceSessions::Condition canStart{};
    ManagedWorkspaceSessions::AccessGuard requireAccess{};
    ManagedWorkspaceSessions::RequestGuard requestGuard{};
    ManagedWorkspaceSessions::Condition isBusy{};
    /// Called on every change of the managed sessions.
    std::function<void()> onManagedChanged{};
  };

  static constexpr const char* kNoManagedSessions = "현재 작업 공간에서는 새 세션을 시작할 수 없습니다.";

  explicit AdeAppServices(Options options);
  ~AdeAppServices();
  AdeAppServices(const AdeAppServices&) = delete;
  AdeAppServices& operator=(const AdeAppServices&) = delete;

  /// Made on first use; `StateError` when the environment has no IDE-AI client.
  ManagedWorkspaceSessions& managedSessions();
  ManagedWorkspaceSessions* existingManagedSessions() const;
  /// None without a session database, or when its rows could not be read.
  BuilderSessionStore* builderSessions() const { return builderSessions_.get(); }
  /// None once retired.
  AgentTeamFeature* agentTeam() const { return agentTeam_.get(); }
  /// Shared with the closes that `retire` starts.
  std::shared_ptr<AgentTeamFeature> sharedAgentTeam() const { return agentTeam_; }
  /// None without a preferences store.
  const WorkspaceTrustStore* trustStore() const { return trust_.get(); }
  /// Whether the folder's repository is trusted; false without a trust store.
  awaitable<bool> isTrusted(std::string folder) const;

  /// Ends everything; later calls do nothing.
  void retire();

 private:
  struct Managed;

  Options options_;
  std::unique_ptr<WorkspaceTrustStore> trust_;
  std::unique_ptr<BuilderSessionStore> builderSessions_;
  /// The pending write of the builder chats' drafts.
  platform::Subscription draftWrite_;
  std::shared_ptr<AgentTeamFeature> agentTeam_;
  std::shared_ptr<Managed> managed_;
  platform::Subscription managedListener_;
  bool retired_ = false;
  /// The stops `retire` starts when no `closes` was given.
  platform::TaskSet closes_;
};

}  // namespace tarvik
