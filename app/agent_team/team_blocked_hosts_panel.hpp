#pragma once

#include "app/agent_team/team_blocked_host.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <string_view>
#include <vector>

namespace tarvik {

/// The hosts the agent team's proxies refused, newest first, each with the reason and,
/// where a task switch would open it, a note saying which.
class TeamBlockedHostsPanel final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Oldest first, as the controller keeps them.
    std::vector<TeamBlockedHost> hosts{};
    /// None disables the clear button.
    std::function<void()> onClear{};
  };
  explicit TeamBlockedHostsPanel(Props p) : StatelessWidget(p.key), props(std::move(p)) {}

  /// The sentence for a refusal reason ("허용 목록에 없어요", ...).
  static std::string_view reasonText(BlockedHostReason reason);

  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
