#pragma once

#include "app/agent_team/team_task_status.hpp"
#include "app/contracts/workspace_trust.hpp"
#include "app/settings/agent_launch_profile.hpp"
#include "app/settings/agent_settings_store.hpp"
#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tarvik {

class AgentTeamController;
struct KnowledgeTrace;

/// The agent-team destination of the main window: the composer of one to eight task
/// drafts with the run's concurrency and the knowledge switch, and beside or below it
/// every run of the project with a card per task. The page keeps only its presentation
/// (drafts and choices); runs, tasks, refused hosts and the controller's failure texts are
/// read from the controller on every build.
class AgentTeamPage final : public engine::StatefulWidget {
 public:
  /// Completes when the agent's command line runs; fails with the reason otherwise.
  using CheckAgent = std::function<awaitable<void>(AgentLaunchProfile)>;
  /// The repository's trust for a run of these agents; none when the user cancelled.
  using ConfirmTrust =
      std::function<awaitable<std::optional<WorkspaceTrust>>(std::string projectPath, std::set<CodingAgent> agents)>;

  struct Props {
    engine::Key key{};
    /// Must outlive the page.
    AgentTeamController* controller = nullptr;
    std::optional<std::string> projectPath{};
    std::function<void(const std::string&)> onOpenWorktree{};
    std::function<void()> onChooseProject{};
    std::function<void()> onAgentSettings{};
    std::function<void(std::shared_ptr<const KnowledgeTrace>)> onShowEvidence{};
    /// None: the profiles never load and the start stays disabled.
    std::optional<AgentSettingsStore> settingsStore{};
    CheckAgent checkAgent{};
    ConfirmTrust confirmTrust{};
  };
  explicit AgentTeamPage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;

  /// The width from which the composer and the run list stand side by side.
  static constexpr double kWideLayout = 1050;
  /// The most of a task's output its card shows, in characters.
  static constexpr std::size_t kOutputTail = 6000;
};

/// The last `characters` characters of `output` (all of it when shorter).
std::string agentTeamOutputTail(std::string_view output, std::size_t characters);

/// The colour of a task's status tag.
engine::Color agentTeamStatusColor(TeamTaskStatus status);

}  // namespace tarvik
