#include "app/shell/ade_app_session_cards.hpp"

#include "app/agent/managed_agent_status.hpp"
#include "app/builder/builder_session_store.hpp"
#include "app/projects/project_path_rules.hpp"
#include "app/shell/managed_workspace_sessions.hpp"

namespace tarvik {

namespace {

std::string adeCardProjectName(const std::vector<ProjectEntry>& projects, const std::string& path) {
  for (const auto& entry : projects) {
    if (isSameProjectPath(entry.path, path)) return entry.name;
  }
  return projectNameOf(path);
}

}  // namespace

std::vector<RenewalSession> adeSessionCards(const AdeSessionCardSources& sources) {
  std::vector<RenewalSession> cards = sources.agentTeam;
  for (const auto& conversation : sources.conversations) {
    if (!conversation) continue;
    RenewalSession card;
    card.id = conversation->id;
    card.projectPath = conversation->project;
    card.projectName = adeCardProjectName(sources.projects, conversation->project);
    card.title = conversation->messages.empty() ? std::string("새 세션") : conversation->messages.front().text;
    card.status = managedAgentStatus(*conversation);
    card.agentName = ManagedWorkspaceSessions::kProviderName;
    if (sources.openManaged) {
      card.onOpen = [open = sources.openManaged, conversation] { open(conversation); };
    }
    cards.push_back(std::move(card));
  }
  if (!sources.builderSessions) return cards;
  for (const auto& entry : sources.projects) {
    for (const BuilderSession* session : sources.builderSessions->sessionsFor(entry.path)) {
      auto title = session->workspaceTitle();
      if (!title) continue;
      RenewalSession card;
      card.id = session->id();
      card.projectPath = entry.path;
      card.projectName = entry.name;
      card.title = *title;
      card.status = session->workspaceStatus().value_or("대기");
      if (sources.openBuilder) {
        card.onOpen = [open = sources.openBuilder, path = entry.path, id = session->id()] { open(path, id); };
      }
      cards.push_back(std::move(card));
    }
  }
  return cards;
}

}  // namespace tarvik
