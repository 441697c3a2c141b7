#pragma once

#include "app/agent/managed_agent_host.hpp"
#include "app/main_window/renewal_session.hpp"
#include "app/projects/project_registry.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {

class BuilderSessionStore;

/// Where the main window's session cards come from at one build.
struct AdeSessionCardSources {
  /// The agent team's cards, in the agent team's order.
  std::vector<RenewalSession> agentTeam{};
  /// The managed agent host's conversations in creation order.
  std::vector<std::shared_ptr<const ManagedAgentConversation>> conversations{};
  /// The registry's entries in registry order.
  std::vector<ProjectEntry> projects{};
  /// None: no builder cards.
  const BuilderSessionStore* builderSessions = nullptr;
  std::function<void(std::shared_ptr<const ManagedAgentConversation>)> openManaged{};
  std::function<void(std::string projectPath, std::string sessionId)> openBuilder{};
};

/// Every session card of the main window: the agent team's, then one per managed
/// conversation, then one per titled builder session of every registered project.
std::vector<RenewalSession> adeSessionCards(const AdeSessionCardSources& sources);

}  // namespace tarvik
