#include "app/agent_team/team_blocked_hosts_panel.hpp"

#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

namespace {

constexpr std::uint32_t kPanelSecondaryText = 0xFFB1B5BA;
constexpr std::uint32_t kPanelText = 0xFFE5E8EB;

engine::WidgetRef blockedHostEntry(const TeamBlockedHost& host) {
  const auto provider = host.provider();
  const std::string providerName = provider ? std::string(codingAgentName(*provider)) : "null";
  std::string target = host.host;
  if (host.reason == BlockedHostReason::port) target += ":" + std::to_string(host.port);
  const std::string first = provider ? std::string(codingAgentLabel(*provider)) + " · " + target : target;
  std::string second(TeamBlockedHostsPanel::reasonText(host.reason));
  if (const auto note = host.note()) second += " — " + *note;
  return engine::Column({
      .key = engine::ValueKey("team.blocked." + providerName + "." + host.host + "." +
                              std::string(platform::enumValueName(host.reason))),
      .mainAxisSize = engine::MainAxisSize::min,
      .crossAxisAlignment = engine::CrossAxisAlignment::start,
      .spacing = 2,
      .children = {engine::Text({.text = first,
                                 .style = views::tarvikInterfaceText(13, engine::FontWeight::w500, kPanelText)}),
                   engine::Text({.text = second,
                                 .style = views::tarvikInterfaceText(12, engine::FontWeight::w400,
                                                                     kPanelSecondaryText)})},
  });
}

}  // namespace

std::string_view TeamBlockedHostsPanel::reasonText(BlockedHostReason reason) {
  switch (reason) {
    case BlockedHostReason::notAllowed:
      return "허용 목록에 없어요";
    case BlockedHostReason::port:
      return "허용되지 않는 포트예요 (80 · 443 만 열려요)";
    case BlockedHostReason::ipLiteral:
      return "IP 주소로 직접 접속하는 것은 막혀 있어요";
    case BlockedHostReason::nonPublicAddress:
      return "사설·루프백 주소로 풀려서 막았어요";
  }
  return "?";
}

engine::WidgetRef TeamBlockedHostsPanel::build(engine::BuildContext&) const {
  engine::WidgetList rows;
  rows.push_back(engine::Row({
      .children = {engine::Expanded({.child = engine::Text(
                                         {.text = "정책 프록시가 막은 호스트",
                                          .style = views::tarvikInterfaceText(14, engine::FontWeight::w600,
                                                                              kPanelText)})}),
                   views::TarvikButton({.key = engine::ValueKey(std::string("team.blocked.clear")),
                                        .label = "목록 지우기",
                                        .onPressed = props.onClear,
                                        .quiet = true,
                                        .height = 32})},
  }));
  rows.push_back(engine::Text(
      {.text = "허용 목록 밖의 호스트는 접속이 막혀요. 빌드나 로그인에 필요한 호스트는 작업의 스위치로 열 수 있어요.",
       .style = views::tarvikInterfaceText(12, engine::FontWeight::w400, kPanelSecondaryText)}));
  for (auto it = props.hosts.rbegin(); it != props.hosts.rend(); ++it) rows.push_back(blockedHostEntry(*it));
  return engine::Column({.key = engine::ValueKey(std::string("team.blocked")),
                         .mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 8,
                         .children = std::move(rows)});
}

}  // namespace tarvik
