#pragma once

#include "app/views/shell_layout.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <vector>

namespace tarvik::views {

/// The workbench's frame: the menu bar on top, the sidebar on the left, the panes the
/// layout shows in resizable splits, and the status bar at the bottom. The navigation and
/// inspector columns flank the workbench column, which stacks the editors above the
/// terminal. Holds no state of its own: the splits keep the user's drag while the set of
/// visible panes stays the same, and start again from the layout's seeds when it changes.
class TarvikShellScaffold final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikShellLayout layout{};
    /// The content of a pane; the workbench pane's content is the inner split, not this.
    std::function<engine::WidgetRef(engine::BuildContext&, TarvikPaneId)> paneBuilder{};
    engine::WidgetRef statusBar{};
    engine::WidgetRef menubar{};
    /// The panes of one split, in order, and their new fractions after a drag.
    std::function<void(const std::vector<TarvikPaneId>&, const std::vector<double>&)> onResize{};
    engine::WidgetRef sidebar{};
  };
  explicit TarvikShellScaffold(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views
