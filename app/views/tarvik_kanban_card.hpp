#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::views {

/// One agent task on the task board: title, project and agent tags, a progress bar while
/// the agent works, the last message and the status. The whole card opens the task; a
/// small button at its top right opens the task's menu.
class TarvikKanbanCard final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    std::string project{};
    std::string status{};
    std::function<void()> onOpen{};
    std::function<void()> onMenu{};
    engine::Key cardKey{};
    engine::Key menuKey{};
    /// Shown after a small agent mark when no `agentLabel` is given.
    std::optional<std::string> agentName{};
    engine::WidgetRef agentLabel{};
    std::optional<std::string> detail{};
    bool running = false;
  };
  explicit TarvikKanbanCard(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  /// What assistive technology reads for the card: title, project, agent, status and
  /// detail joined with " · ", leaving out what is not given.
  std::string accessibleLabel() const;
  Props props;
};

inline constexpr double kTarvikKanbanCardWidth = 280;

}  // namespace tarvik::views
