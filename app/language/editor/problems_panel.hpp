#pragma once

#include "app/language/editor/problems_state.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <vector>

namespace tarvik {

/// The problems tab of the bottom pane: counts and a severity filter, the visible
/// problems, the quick-fix area of the selected one. It owns nothing: it is rebuilt from a
/// `ProblemsState` and sends its actions as events (all disabled without a sink); a row
/// opens through `onRow`.
class TarvikProblemsPanel final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    ProblemsState state{};
    std::function<void(ProblemsEvent)> onEvent{};
    std::function<void(const TarvikProblemEntryRef&)> onRow{};
    /// Given the toolbar, the view shown in its place (the server status line).
    std::function<engine::WidgetRef(engine::WidgetRef toolbar)> statusBuilder{};
  };
  explicit TarvikProblemsPanel(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The problems that count on the tab's label: errors and warnings.
int tarvikProblemBadgeCount(const std::vector<TarvikProblemEntryRef>& entries);

}  // namespace tarvik
