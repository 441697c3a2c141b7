#include "app/settings/agent_label.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "engine/painting/image.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <map>

namespace tarvik {

namespace {

// Plain marks of our own, drawn in one colour so that the tint decides how they look.
constexpr std::string_view kCodexLogo =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#000" fill-rule="evenodd" )svg"
    R"svg(d="M12 1.5 21.1 6.75v10.5L12 22.5 2.9 17.25V6.75zm0 3L5.5 8.25v7.5L12 19.5l6.5-3.75v-7.5z"/>)svg"
    R"svg(<path fill="#000" d="M8 9.2 11.3 12 8 14.8l1.1 1.2L13.7 12 9.1 8zM13 14.6h4v1.6h-4z"/></svg>)svg";
constexpr std::string_view kClaudeLogo =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><g fill="#000">)svg"
    R"svg(<rect x="10.9" y="1.5" width="2.2" height="21" rx="1.1"/>)svg"
    R"svg(<rect x="10.9" y="1.5" width="2.2" height="21" rx="1.1" transform="rotate(45 12 12)"/>)svg"
    R"svg(<rect x="10.9" y="1.5" width="2.2" height="21" rx="1.1" transform="rotate(90 12 12)"/>)svg"
    R"svg(<rect x="10.9" y="1.5" width="2.2" height="21" rx="1.1" transform="rotate(135 12 12)"/></g></svg>)svg";
constexpr std::string_view kOpenCodeLogo =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#000" fill-rule="evenodd" )svg"
    R"svg(d="M4 2h16a2 2 0 0 1 2 2v16a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2zm1.5 3.5v13h13v-13z"/>)svg"
    R"svg(<path fill="#000" d="M8.5 8.5h7v7h-7z"/></svg>)svg";

constexpr engine::Color kClaudeTint = engine::Color(0xFFD99A7Du);

const engine::Svg& agentLogoPicture(CodingAgent agent) {
  static std::map<CodingAgent, engine::Svg> cache;
  auto it = cache.find(agent);
  if (it == cache.end()) {
    it = cache.emplace(agent, engine::Svg::fromString(std::string(codingAgentLogoSvg(agent)))).first;
  }
  return it->second;
}

}  // namespace

std::string_view codingAgentLogoSvg(CodingAgent agent) {
  switch (agent) {
    case CodingAgent::codex:
      return kCodexLogo;
    case CodingAgent::claude:
      return kClaudeLogo;
    case CodingAgent::opencode:
      return kOpenCodeLogo;
  }
  return kCodexLogo;
}

engine::WidgetRef CodingAgentLogo::build(engine::BuildContext& context) const {
  const engine::Color tint =
      props.agent == CodingAgent::claude
          ? kClaudeTint
          : kit::CoreColorToToolkit::toValue(
                kit::Theme::of(context).colorScheme().resolve(kit::Theme::of(context).colorScheme().onSurface()));
  return engine::Semantics(
      {.properties = {.label = std::string(codingAgentLabel(props.agent)) + " 로고", .image = true},
       .excludeSemantics = true,
       .child = engine::SvgPicture({.svg = agentLogoPicture(props.agent),
                                    .width = props.size,
                                    .height = props.size,
                                    .color = tint})});
}

engine::WidgetRef CodingAgentLabel::build(engine::BuildContext& context) const {
  const auto& theme = kit::Theme::of(context);
  const auto style = kit::CoreTextStyleToToolkit::toValue(
      theme.typography().labelMedium, theme,
      kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(theme.colorScheme().onSurface())));
  return engine::Row(
      {.mainAxisSize = engine::MainAxisSize::min,
       .spacing = 8,
       .children = {CodingAgentLogo({.agent = props.agent, .size = 20}),
                    engine::Text({.text = std::string(codingAgentLabel(props.agent)), .style = style})}});
}

}  // namespace tarvik
