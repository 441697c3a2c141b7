#pragma once

#include "app/agent_team/team_run_snapshot.hpp"
#include "app/contracts/launch_posture.hpp"
#include "engine/foundation/change_notifier.hpp"

#include <vector>

namespace tarvik {

class AgentTeamController;

/// What the verification controller reads of the agent-team controller: its runs, its
/// change notifications and the repository-trust lookup its executor uses.
class TeamVerificationTeam : public virtual engine::Listenable {
 public:
  /// Newest run first; tasks in request order.
  virtual std::vector<TeamRunSnapshot> runs() const = 0;
  virtual TrustLookup trustLookup() const = 0;
};

/// The agent-team controller as verification reads it; the trust lookup is its
/// executor's. The controller must outlive it.
class AgentTeamVerificationTeam final : public TeamVerificationTeam {
 public:
  explicit AgentTeamVerificationTeam(AgentTeamController& controller) : controller_(controller) {}
  std::vector<TeamRunSnapshot> runs() const override;
  TrustLookup trustLookup() const override;
  [[nodiscard]] platform::Subscription addListener(std::function<void()> listener) override;

 private:
  AgentTeamController& controller_;
};

}  // namespace tarvik
