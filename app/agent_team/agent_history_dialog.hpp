#pragma once

#include "app/agent_team/agent_history_event.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class AgentTeamController;

/// The local history of the agent team: every event of the workspace scope, or with both
/// ids the events of one task, newest first. For an existing task it takes checkpoints of
/// its worktree; an event with recorded files can be restored into a new folder. One
/// action runs at a time; while it runs every button and the close action are disabled.
class AgentHistoryDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    AgentTeamController* controller = nullptr;
    std::optional<std::string> runId{};
    std::optional<std::string> taskId{};
    std::function<void()> onClose{};
  };
  explicit AgentHistoryDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The text of an event's button: title, label, local time and the file part.
  static std::string eventLabel(const AgentHistoryEvent& event);

  Props props;
};

/// Shows the history dialog over `context` (a click outside does not close it) and
/// completes when it closes.
awaitable<void> showAgentHistory(engine::BuildContext& context, AgentTeamController& controller,
                                 std::optional<std::string> runId = {}, std::optional<std::string> taskId = {});

}  // namespace tarvik
