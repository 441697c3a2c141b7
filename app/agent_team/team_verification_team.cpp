#include "app/agent_team/team_verification_team.hpp"

#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_executor.hpp"

namespace tarvik {

std::vector<TeamRunSnapshot> AgentTeamVerificationTeam::runs() const { return controller_.runs(); }

TrustLookup AgentTeamVerificationTeam::trustLookup() const { return controller_.executor().trustLookup(); }

platform::Subscription AgentTeamVerificationTeam::addListener(std::function<void()> listener) {
  return controller_.addListener(std::move(listener));
}

}  // namespace tarvik
