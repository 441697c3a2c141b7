#pragma once

#include "app/settings/agent_launch_profile.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik {

/// The build and login switches of a task draft, with the sentence saying what the chosen
/// policy opens. The login switch shows only for an agent that has sign-in hosts.
class TeamNetworkSwitches final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Only used in the view keys.
    int draft = 0;
    CodingAgent provider = CodingAgent::codex;
    bool allowBuild = false;
    bool allowLogin = false;
    bool enabled = true;
    std::function<void(bool)> onBuildChanged{};
    std::function<void(bool)> onLoginChanged{};
  };
  explicit TeamNetworkSwitches(Props p) : StatelessWidget(p.key), props(std::move(p)) {}

  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
