#pragma once

#include "app/settings/agent_launch_profile.hpp"
#include "engine/widgets/framework.hpp"

#include <string>
#include <string_view>

namespace tarvik {

/// The SVG of the agent's logo, shipped as "assets/agents/" + the agent's name + ".svg".
std::string_view codingAgentLogoSvg(CodingAgent agent);

/// The agent's logo in a square of `size`, announced as the display label and " 로고",
/// tinted with its own colour (Claude Code) or the theme's on-surface colour.
class CodingAgentLogo final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CodingAgent agent = CodingAgent::codex;
    double size = 20;
  };
  explicit CodingAgentLogo(Props p) : StatelessWidget(p.key), props(p) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The logo at 20, 8 apart from the display label, as wide as its content.
class CodingAgentLabel final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CodingAgent agent = CodingAgent::codex;
  };
  explicit CodingAgentLabel(Props p) : StatelessWidget(p.key), props(p) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
