#pragma once

#include "app/agent_team/agent_team_executor.hpp"
#include "app/agent_team/team_task_snapshot.hpp"
#include "app/design/core/styles/core_item_records.hpp"
#include "app/settings/agent_launch_profile.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class AgentTeamController;

/// What the user reads of a failure: a state error's message alone, any other failure's
/// own text.
std::string agentTeamFailureText(const std::exception& error);

/// Says that the program started for `agent` (any agent when none) is not installed, and
/// where its path is set.
std::string agentProgramMissingText(std::optional<CodingAgent> agent, const std::string& program);

/// Opens the task history dialog over `controller`, filtered to a run and a task when
/// given: by default the history dialog; tests put their own in its place. While it is
/// empty the entries that open it are disabled.
using AgentTeamHistoryOpener = std::function<void(engine::BuildContext&, AgentTeamController&,
                                                  std::optional<std::string> runId, std::optional<std::string> taskId)>;
AgentTeamHistoryOpener& agentTeamHistoryOpener();

/// The menu entries of one task, for the status the record holds now: history, rename,
/// the review mark, stop, and the clean-up of its worktree (or of its record). They act
/// through `context`, which must stay mounted while the menu shows.
std::vector<CoreMenuItem<engine::WidgetRef>> agentTeamTaskActions(engine::BuildContext& context,
                                                                  AgentTeamController& controller, std::string runId,
                                                                  TeamTaskSnapshot task);

/// Renames a task, or removes it with its worktree. A removal stopped by changes offers
/// to preserve them in a stash (then shows how to restore them) or to throw them away
/// after a typed confirmation. Closes itself once an action succeeds; failures stay in the
/// dialog. No action starts while another runs, and none of them dismisses it meanwhile.
class AgentTeamTaskDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    TeamTaskSnapshot task{};
    /// Rename: the new, trimmed title. Removal: the plain removal (the text is ignored).
    std::function<awaitable<void>(std::string)> onConfirm{};
    std::function<awaitable<void>()> onForce{};
    /// The stash reference holding the changes, or none when nothing was left to keep.
    std::function<awaitable<std::optional<std::string>>()> onPreserve{};
    bool rename = false;
  };
  explicit AgentTeamTaskDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;

  /// Changed entries listed before the remainder line.
  static constexpr std::size_t kListedChanges = 12;
};

/// Asks for "삭제" to be typed before a worktree's uncommitted, untracked and ignored files
/// are thrown away. Closes with true after the forced removal, false when cancelled.
class ForceWorktreeDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    std::string worktreePath{};
    std::vector<std::string> changes{};
    std::function<awaitable<void>()> onForce{};
  };
  explicit ForceWorktreeDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Shows the task dialog as a modal that a click beside it does not close; completes when
/// it is closed.
awaitable<void> showAgentTeamTaskDialog(engine::BuildContext& context, AgentTeamTaskDialog::Props props);
/// Shows the force dialog the same way; true after the forced removal.
awaitable<bool> showForceWorktreeDialog(engine::BuildContext& context, ForceWorktreeDialog::Props props);

}  // namespace tarvik
