#pragma once

#include "app/agent_team/team_run_snapshot.hpp"
#include "app/main_window/renewal_session.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class AgentTeamController;
class AgentTeamFeature;

/// The board's status text of a task ("대기", "검토 대기", ...).
std::string_view agentTeamSessionStatus(TeamTaskStatus status);

/// The session card of one task. Its open and menu actions act through `context`, which
/// must stay mounted while the card is shown (cards are rebuilt on every change).
RenewalSession agentTeamSession(engine::BuildContext& context, AgentTeamController& controller,
                                const TeamRunSnapshot& run, const TeamTaskSnapshot& task);

/// One card per task: runs in the controller's order, tasks in each run's order.
std::vector<RenewalSession> agentTeamSessions(engine::BuildContext& context, AgentTeamController& controller);

/// Every task of the agent team as a card of the main window's task board. Opens the
/// feature once and hands `builder` the cards inside a task host, rebuilt on every change
/// of the controller; an empty list until the controller is open and when it cannot open.
class AgentTeamSessions final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the view.
    AgentTeamFeature* feature = nullptr;
    std::function<engine::WidgetRef(engine::BuildContext&, std::vector<RenewalSession>)> builder{};
  };
  explicit AgentTeamSessions(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
