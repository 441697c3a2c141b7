#pragma once

#include "app/agent_team/team_run_snapshot.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class AgentTeamController;
class TarvikXtermSession;

/// Shows one task's terminal: in the main window's side slot when `context` lies inside
/// its task host (completes at once), else as a full-screen page (completes when it
/// closes). The terminal sessions stay the controller's; closing the page leaves them
/// running.
awaitable<void> showAgentTeamTerminal(engine::BuildContext& context, AgentTeamController& controller,
                                      std::string runId, std::string taskId);

/// The live terminal of a task, or its stored output, with its status, branch and a
/// cancel button; in full screen also a tab per task of the run.
class AgentTeamTerminalView final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<TeamRunSnapshot> run{};
    std::string selectedTaskId{};
    /// Not owned; none shows the stored output.
    TarvikXtermSession* session = nullptr;
    std::function<void()> onClose{};
    std::function<void(std::string)> onSelect{};
    std::function<void()> onCancel{};
    bool cancelling = false;
    std::optional<std::string> error{};
    bool embedded = false;
  };
  explicit AgentTeamTerminalView(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;

  static constexpr std::string_view kRunningHint =
      "입력과 권한 요청에 터미널에서 응답할 수 있습니다. 돌아가도 세션은 유지됩니다. 다음 대기 작업을 시작하려면 CLI를 "
      "종료하세요.";
};

/// Follows the controller and shows `AgentTeamTerminalView` for the chosen task.
class AgentTeamTerminalPage final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the page.
    AgentTeamController* controller = nullptr;
    std::string runId{};
    std::string taskId{};
    std::function<void()> onClose{};
    bool embedded = false;
  };
  explicit AgentTeamTerminalPage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
