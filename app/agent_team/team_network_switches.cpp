#include "app/agent_team/team_network_switches.hpp"

#include "app/agent_team/team_blocked_host.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

namespace {

constexpr std::uint32_t kSwitchSecondaryText = 0xFFB1B5BA;

engine::WidgetRef networkSwitch(const std::string& keyPrefix, int draft, const char* label, bool on, bool enabled,
                                const std::function<void(bool)>& onChanged) {
  std::function<void()> press;
  if (enabled && onChanged) press = [onChanged, on] { onChanged(!on); };
  return views::TarvikButton({.key = engine::ValueKey(keyPrefix + std::to_string(draft)),
                              .label = (on ? std::string("✓ ") : std::string()) + label,
                              .onPressed = std::move(press),
                              .quiet = !on,
                              .height = 32});
}

}  // namespace

engine::WidgetRef TeamNetworkSwitches::build(engine::BuildContext&) const {
  const auto cli = agentCliOf(props.provider);
  const bool hasLogin = !AgentHostCatalog::loginHosts(cli).empty();
  const bool login = props.allowLogin && hasLogin;

  engine::WidgetList switches;
  switches.push_back(networkSwitch("team.buildNetwork.", props.draft, "빌드 네트워크 허용", props.allowBuild,
                                   props.enabled, props.onBuildChanged));
  if (hasLogin) {
    switches.push_back(networkSwitch("team.loginNetwork.", props.draft, "로그인 호스트 허용", login, props.enabled,
                                     props.onLoginChanged));
  }
  const AgentNetworkPolicy policy{.cli = cli, .build = props.allowBuild, .login = login};
  return engine::Column({
      .mainAxisSize = engine::MainAxisSize::min,
      .crossAxisAlignment = engine::CrossAxisAlignment::start,
      .spacing = 8,
      .children = {engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(switches)}),
                   engine::Text({.key = engine::ValueKey("team.networkSummary." + std::to_string(props.draft)),
                                 .text = teamNetworkSummary(policy),
                                 .style = views::tarvikInterfaceText(12, engine::FontWeight::w400,
                                                                     kSwitchSecondaryText)})},
  });
}

}  // namespace tarvik
