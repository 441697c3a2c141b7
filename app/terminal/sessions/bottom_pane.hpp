#pragma once

#include "app/language/editor/problems_state.hpp"
#include "app/run/run_targets.hpp"
#include "app/views/problem_row.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvik {

class TerminalSessionManager;

enum class BottomPaneTab { terminal, problems, verificationLog };

/// "터미널" and "검증 로그"; the problems tab's label depends on its count
/// (`bottomPaneProblemsLabel`).
std::string_view bottomPaneTabLabel(BottomPaneTab tab);
/// "문제", with the count after a space unless it is 0.
std::string bottomPaneProblemsLabel(int count);

/// The language server's line above the problems.
struct BottomPaneServerStatus {
  views::TarvikServerStatusKind kind = views::TarvikServerStatusKind::starting;
  std::optional<std::string> detail{};
  std::optional<std::string> restartFailure{};
  std::function<void()> onRestart{};
};

/// The panel under the editor area: the folder's terminal sessions, its problems and the
/// agent team's verification log. It keeps no state: the workbench rebuilds it with the
/// selected tab and its callbacks, and the terminal tab rebuilds itself whenever the
/// session manager notifies.
class TarvikBottomPane final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    BottomPaneTab tab = BottomPaneTab::terminal;
    std::function<void(BottomPaneTab)> onTabSelected{};
    /// Absent while the folder's terminal service is not ready. Outlives the pane.
    TerminalSessionManager* manager = nullptr;
    /// The first four get run buttons.
    std::vector<RunTarget> runTargets{};
    std::function<void(const RunTarget&)> onRun{};
    /// Stops the active run.
    std::function<void()> onStopRun{};
    /// Runs the active run again.
    std::function<void()> onRerun{};
    /// Opens the preview pane.
    std::function<void()> onPreview{};
    /// Opens a new shell; absent when there is no manager.
    std::function<void()> onNewTerminal{};
    /// Used when no problems state is given.
    std::vector<TarvikProblemEntryRef> problems{};
    TarvikProblemEntryRef selectedProblem{};
    std::function<void(const TarvikProblemEntryRef&)> onProblemTap{};
    std::optional<ProblemsState> problemsState{};
    std::function<void(ProblemsEvent)> onProblemsEvent{};
    std::optional<BottomPaneServerStatus> serverStatus{};
    engine::WidgetRef verificationPane{};
    std::function<void()> onClose{};
  };
  explicit TarvikBottomPane(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
