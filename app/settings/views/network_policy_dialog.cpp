#include "app/settings/views/network_policy_dialog.hpp"

#include "app/design/components/layout/card.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/settings/agent_launch_profile.hpp"
#include "app/settings/views/sandbox_section.hpp"
#include "app/settings/views/settings_section.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <array>
#include <utility>

namespace tarvik {

namespace network_policy_detail {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;
using kit::Theme;


WidgetRef subsection(BuildContext& context, std::string title, std::string text) {
  const auto& theme = Theme::of(context);
  return engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .spacing = 6,
       .children = {engine::Text({.text = std::move(title),
                                  .style = settingsThemedText(context, theme.typography().titleMedium, theme.colorScheme().onSurface())}),
                    engine::Text({.text = std::move(text),
                                  .style = settingsThemedText(context, theme.typography().bodySmall,
                                                      theme.colorScheme().onSurfaceVariant())})}});
}

WidgetRef policyCard(BuildContext& context, engine::Key key, std::string heading, WidgetList rows) {
  const auto& theme = Theme::of(context);
  engine::TextStyle headingStyle = settingsThemedText(context, theme.typography().labelLarge, theme.colorScheme().onSurface());
  headingStyle.fontWeight = engine::FontWeight::w700;
  rows.insert(rows.begin(), engine::Text({.text = std::move(heading), .style = headingStyle}));
  return settingsFilledCard(std::move(key), std::move(rows), 12, 18, 16);
}

int riskLevel(UploadRisk risk) {
  switch (risk) {
    case UploadRisk::high: return 2;
    case UploadRisk::medium: return 1;
    case UploadRisk::low: return 0;
  }
  return 0;
}

constexpr std::array<std::pair<BuildTarget, std::string_view>, 3> kPolicyGroups{{
    {BuildTarget::all, "모든 대상"},
    {BuildTarget::android, "Android"},
    {BuildTarget::applePlatform, "Apple 플랫폼 (iOS · macOS)"},
}};

}  // namespace network_policy_detail

engine::WidgetRef NetworkPolicyHostRow::build(engine::BuildContext& context) const {
  using namespace network_policy_detail;
  const auto& theme = Theme::of(context);
  const auto& scheme = theme.colorScheme();
  engine::TextStyle mono = views::tarvikFontStyle(views::kTarvikGeistMono);
  mono.fontSize = 12;
  mono.height = 1.5;
  mono.color = kit::CoreColorToToolkit::toValue(scheme.resolve(scheme.onSurface()));
  const engine::TextStyle muted = settingsThemedText(context, theme.typography().bodySmall, scheme.onSurfaceVariant());
  WidgetList line;
  if (props.access) {
    engine::TextStyle access = settingsThemedText(context, theme.typography().bodySmall, scheme.onSurface());
    access.fontWeight = engine::FontWeight::w600;
    line.push_back(engine::Text({.text = *props.access, .style = access}));
  }
  engine::TextStyle risk = props.riskLevel == 2   ? settingsThemedText(context, theme.typography().bodySmall, scheme.error())
                           : props.riskLevel == 1 ? settingsThemedText(context, theme.typography().bodySmall, scheme.warning())
                                                  : muted;
  if (props.riskLevel > 0) risk.fontWeight = engine::FontWeight::w700;
  line.push_back(engine::Text({.text = props.riskLabel, .style = risk}));
  line.push_back(engine::Text({.text = props.riskReason, .style = muted}));
  WidgetRef detail = engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .spacing = 4,
       .children = {engine::Text({.text = props.purpose, .style = muted}),
                    engine::Wrap({.spacing = 8, .runSpacing = 4, .children = std::move(line)})}});
  WidgetRef host = engine::Text({.text = props.host, .style = mono});
  return engine::LayoutBuilder(
      {.builder = [host, detail](BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
        if (c.maxWidth >= kHostColumnFrom) {
          return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                              .spacing = 16,
                              .children = {engine::SizedBox({.width = 312, .child = host}),
                                           engine::Expanded({.child = detail})}});
        }
        return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                               .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                               .spacing = 4,
                               .children = {host, detail}});
      }});
}

engine::WidgetRef NetworkPolicyContents::build(engine::BuildContext& context) const {
  using namespace network_policy_detail;
  WidgetList items{subsection(context, "빌드 호스트",
                              "앱을 빌드할 때 접속하는 호스트입니다. 멀티에이전트는 이 호스트를 기본으로 열지 않고, "
                              "작업에서 「빌드 네트워크 허용」을 켤 때만 엽니다.")};
  for (const auto& [target, label] : kPolicyGroups) {
    const std::string name(platform::enumValueName(target));
    WidgetList rows;
    for (const DefaultHost& entry : SandboxDefaults::table()) {
      if (!entry.targets.contains(target)) continue;
      rows.push_back(NetworkPolicyHostRow({.key = engine::ValueKey("tarvik.settings.sandbox.policy." + entry.host),
                                           .host = entry.host,
                                           .purpose = entry.purpose,
                                           .riskLabel = std::string(uploadRiskLabel(entry.risk)),
                                           .riskLevel = riskLevel(entry.risk),
                                           .riskReason = entry.note}));
    }
    if (rows.empty()) continue;
    items.push_back(policyCard(context, engine::ValueKey("tarvik.settings.sandbox.policy.group." + name),
                               std::string(label), std::move(rows)));
  }
  items.push_back(subsection(context, "멀티에이전트 · CLI 별 허용 호스트",
                             "멀티에이전트의 CLI 는 모델을 부르는 호스트만 기본으로 엽니다. 위의 빌드 호스트는 작업에서 "
                             "「빌드 네트워크 허용」을, 로그인 호스트는 「로그인 호스트 허용」을 켤 때만 열립니다. 업로드가 "
                             "가능한 호스트는 기본으로 막습니다."));
  for (const CodingAgent agent : kCodingAgents) {
    const std::string prefix = "tarvik.settings.sandbox.agent." + std::string(platform::enumValueName(agentCliOf(agent)));
    WidgetList rows;
    for (const AgentHost& entry : AgentHostCatalog::of(agentCliOf(agent))) {
      rows.push_back(NetworkPolicyHostRow({.key = engine::ValueKey(prefix + ".host." + entry.host),
                                           .host = entry.host,
                                           .purpose = entry.purpose,
                                           .access = std::string(agentHostAccessLabel(entry.access)),
                                           .riskLabel = std::string(uploadRiskLabel(entry.risk)),
                                           .riskLevel = riskLevel(entry.risk),
                                           .riskReason = entry.note}));
    }
    items.push_back(policyCard(context, engine::ValueKey(prefix), std::string(codingAgentLabel(agent)), std::move(rows)));
  }
  items.push_back(views::TarvikAlert(
      {.key = engine::ValueKey(std::string("tarvik.settings.sandbox.policy.blocked_notice")),
       .title = "막힌 호스트는 실행 결과에서 알려 드립니다",
       .message = std::string("목록 밖의 호스트로 가는 요청은 프록시가 막습니다. 멀티에이전트 화면의 「정책 프록시가 막은 "
                              "호스트」에 이유와 함께 표시합니다. 80 · 443 이 아닌 포트, IP 주소로 직접 가는 요청, 사설 · "
                              "루프백 주소로 풀리는 이름은 목록에 넣어도 막힙니다."),
       .tone = views::TarvikAlertTone::info}));
  return engine::Column({.key = props.key,
                         .mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 24,
                         .children = std::move(items)});
}

std::shared_ptr<kit::DialogRoute> showNetworkPolicyDialog(engine::BuildContext& context) {
  kit::DialogBuilder builder = [](engine::BuildContext& dialogContext) -> engine::WidgetRef {
    return engine::Builder({.builder = [height = engine::MediaQuery::sizeOf(dialogContext).height * 0.6](
                                           engine::BuildContext& inner) -> engine::WidgetRef {
      return kit::DialogContent(
          {.key = engine::ValueKey(std::string("tarvik.settings.sandbox.policy.dialog")),
           .title = engine::Text("네트워크 정책 · 빌드 호스트 14개 · CLI별 목록"),
           .content = engine::SizedBox(
               {.height = height,
                .child = engine::SingleChildScrollView({.key = engine::ValueKey(std::string("tarvik.settings.sandbox.policy.scroll")),
                                                        .child = NetworkPolicyContents()})}),
           .actions = engine::WidgetList{views::TarvikButton(
               {.key = engine::ValueKey(std::string("tarvik.settings.sandbox.policy.close")),
                .label = "닫기",
                .onPressed = [&inner] { kit::closeDialogRouteOf(inner, std::any()); },
                .height = 32})},
           .style = CoreDialogStyle{.panelMaxWidth = 900}});
    }});
  };
  return kit::showDialog(std::move(builder), context, kit::ShowDialogOptions{.barrierDismissible = true});
}

}  // namespace tarvik
