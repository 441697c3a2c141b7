#include "app/shell/ade_app_services.hpp"

#include "app/agent/server_llm_provider.hpp"
#include "app/agent/tarvik_agent_session.hpp"
#include "app/agent_team/agent_team_feature.hpp"
#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/agent_team/desktop_agent_launcher.hpp"
#include "app/builder/builder_session_store.hpp"
#include "app/builder/workspace_edit_completion.hpp"
#include "app/knowledge/graph_project_knowledge.hpp"
#include "app/settings/desktop_notifications.hpp"
#include "app/settings/trust_store.hpp"
#include "app/shell/desktop_session_database.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

namespace tarvik {

namespace {

/// The builder sessions' rows in the workspace's session database, which the chain above
/// owns and closes: closing the rows leaves it open.
class AdeBorrowedSessionRows final : public BuilderSessionRows {
 public:
  explicit AdeBorrowedSessionRows(DesktopSessionDatabase& database) : database_(database) {}
  void writeSession(const nlohmann::ordered_json& row) override { database_.writeSession(row); }
  void activate(const std::string& project, const std::string& sessionId) override {
    database_.activate(project, sessionId);
  }
  std::vector<nlohmann::ordered_json> readSessions() override { return database_.readSessions(); }
  void close() override {}

 private:
  DesktopSessionDatabase& database_;
};

awaitable<void> adeCloseManaged(std::shared_ptr<void> keep, ManagedWorkspaceSessions* sessions) {
  try {
    co_await sessions->close();
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.agent", std::string("Managed session cleanup did not confirm shutdown. ") + error.what());
  }
  sessions->dispose();
  (void)keep;
}

awaitable<void> adeCloseAgentTeam(std::shared_ptr<AgentTeamFeature> feature) {
  try {
    co_await feature->close();
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.agent_team",
                         std::string("Agent team cleanup did not confirm shutdown during app disposal. ") + error.what());
  }
}

awaitable<bool> adeTrusted(const WorkspaceTrustStore* store, std::string folder) {
  if (!store) co_return false;
  const auto location = co_await store->resolver().locate(std::move(folder));
  co_return co_await store->trustOf(location.key) == WorkspaceTrust::trusted;
}

awaitable<void> adeAnnounce(DesktopNotifications* notifications, DesktopAttention attention) {
  co_await notifications->emit(std::move(attention));
}

}  // namespace

struct AdeAppServices::Managed {
  std::unique_ptr<TarvikAgentRuntime> runtime;
  std::unique_ptr<ManagedWorkspaceSessions> sessions;
  std::unique_ptr<ManagedSessionAttention> attention;
};

AdeAppServices::AdeAppServices(Options options)
    : options_(std::move(options)), closes_(options_.executor, "tarvik.agent") {
  if (!options_.clock) throw platform::ArgumentError("clock", "must be given");
  if (options_.preferences) trust_ = std::make_unique<WorkspaceTrustStore>(*options_.preferences);
  if (options_.database) {
    try {
      std::shared_ptr<WorkspaceTextCompleter> completer;
      if (options_.ideAi) completer = std::make_shared<ServerCompleter>(*options_.ideAi);
      // A typed draft is written once the typing paused this long.
      BuilderSessionStore::Later later = [this](std::function<void()> write) {
        draftWrite_ = options_.clock->callAfter(std::chrono::milliseconds(400), std::move(write));
      };
      builderSessions_ = std::make_unique<BuilderSessionStore>(std::make_unique<AdeBorrowedSessionRows>(*options_.database),
                                                               std::move(completer), std::move(later));
    } catch (const std::exception& error) {
      // The rows were checked when the database opened; a failure now leaves the chats out.
      platform::logWarning("tarvik.workspace", std::string("Builder sessions unreadable: ") + error.what());
    }
  }
  AgentTeamFeature::Options team;
  if (options_.preferences) {
    team.sandboxFactory = [executor = options_.executor, clock = options_.clock, preferences = options_.preferences] {
      return std::make_unique<AgentTeamSandbox>(
          executor, AgentTeamSandbox::Options{.openLauncher = desktopAgentLauncherOpener(executor, *clock, *preferences)});
    };
  }
  team.processLauncher = options_.launcher;
  team.baseDirectory = options_.agents;
  team.scopeKey = options_.scope;
  if (trust_) team.trustOf = trust_->lookup();
  team.clock = options_.clock;
  team.knowledge = std::make_shared<GraphProjectKnowledge>();
  agentTeam_ = std::make_shared<AgentTeamFeature>(options_.executor, std::move(team));
}

AdeAppServices::~AdeAppServices() { retire(); }

ManagedWorkspaceSessions* AdeAppServices::existingManagedSessions() const {
  return managed_ ? managed_->sessions.get() : nullptr;
}

ManagedWorkspaceSessions& AdeAppServices::managedSessions() {
  if (managed_) return *managed_->sessions;
  if (retired_ || !options_.ideAi) throw platform::StateError(kNoManagedSessions);
  auto managed = std::make_shared<Managed>();
  std::vector<std::shared_ptr<LlmProvider>> providers{std::make_shared<ServerLlmProvider>(*options_.ideAi)};
  managed->runtime = std::make_unique<TarvikAgentRuntime>(LlmProviderRegistry(std::move(providers)), *options_.clock);
  managed->sessions = std::make_unique<ManagedWorkspaceSessions>(options_.executor, options_.canStart, options_.scope,
                                                                 options_.requireAccess, options_.requestGuard,
                                                                 *managed->runtime, options_.isBusy);
  if (auto* notifications = options_.notifications) {
    managed->attention = std::make_unique<ManagedSessionAttention>(
        options_.executor, *managed->sessions,
        [notifications](DesktopAttention attention) { return adeAnnounce(notifications, std::move(attention)); });
  }
  managed_ = std::move(managed);
  if (options_.onManagedChanged) managedListener_ = managed_->sessions->addListener(options_.onManagedChanged);
  return *managed_->sessions;
}

awaitable<bool> AdeAppServices::isTrusted(std::string folder) const {
  co_return co_await adeTrusted(trust_.get(), std::move(folder));
}

// The stops start as the services go and run on after them, each to its end.
void AdeAppServices::retire() {
  if (retired_) return;
  retired_ = true;
  platform::TaskSet& closes = options_.closes ? *options_.closes : closes_;
  if (managed_) {
    if (managed_->attention) managed_->attention->dispose();
    managedListener_ = {};
    auto managed = std::move(managed_);
    ManagedWorkspaceSessions* sessions = managed->sessions.get();
    closes.spawn(platform::runUncancellable(adeCloseManaged(std::move(managed), sessions)));
  }
  if (builderSessions_) {
    builderSessions_->dispose();
    builderSessions_.reset();
    draftWrite_ = {};
  }
  if (agentTeam_) {
    closes.spawn(platform::runUncancellable(adeCloseAgentTeam(std::move(agentTeam_))));
  }
}

}  // namespace tarvik
