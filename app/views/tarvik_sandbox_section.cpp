#include "app/views/tarvik_sandbox_section.hpp"

#include "app/views/settings_page_frame.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_terminal_section.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::views {

namespace sandbox_section_detail {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kDivider{0xFF31353C};
constexpr engine::Color kReason{0xFFB1B5BA};

/// One host: a divider above, then the host in a 280 px column beside its reason, or above
/// it when the row is narrow.
WidgetRef hostRow(const TarvikSandboxHost& h) {
  return engine::LayoutBuilder({.builder = [h](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
    engine::TextStyle mono = tarvikFontStyle(kTarvikD2Coding);
    mono.fontSize = 13;
    mono.color = engine::Color(0xFFF4F5F6);
    mono.height = 1.5;
    WidgetRef host =
        engine::Text({.key = engine::ValueKey("tarvik.settings.sandbox.host." + h.host), .text = h.host, .style = mono});
    WidgetRef reason = engine::Text({.text = h.reason, .style = tarvikSettingsText(13, kReason)});
    WidgetRef body;
    if (c.maxWidth >= TarvikSandboxSection::kHostColumnFrom) {
      body = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                          .spacing = 12,
                          .children = {engine::SizedBox({.width = 280, .child = std::move(host)}),
                                       engine::Expanded({.child = std::move(reason)})}});
    } else {
      body = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                             .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                             .spacing = 2,
                             .children = {std::move(host), std::move(reason)}});
    }
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = 10,
                           .children = {engine::SizedBox({.height = 1, .child = engine::ColoredBox({.color = kDivider})}),
                                        std::move(body)}});
  }});
}

}  // namespace sandbox_section_detail

engine::WidgetRef TarvikSandboxSection::build(engine::BuildContext&) const {
  using namespace sandbox_section_detail;
  WidgetList children;
  for (const TarvikSandboxGroup& group : props.groups) {
    WidgetList rows{tarvikSettingsCardTitle(group.label)};
    for (const TarvikSandboxHost& h : group.hosts) rows.push_back(hostRow(h));
    children.push_back(tarvikSettingsCard(engine::ValueKey("tarvik.settings.sandbox.group." + group.id), std::move(rows)));
  }
  children.push_back(engine::Align(
      {.alignment = engine::Alignment::centerLeft(),
       .child = TarvikButton({.key = engine::ValueKey(std::string("tarvik.settings.sandbox.show_policy")),
                              .label = "전체 " + std::to_string(props.hostCount) + "개 호스트 · 읽기 전용",
                              .onPressed = props.onShowPolicy,
                              .quiet = true,
                              .height = 32})}));
  children.push_back(engine::Text({.key = engine::ValueKey(std::string("tarvik.settings.sandbox.blocked_notice")),
                                   .text = "목록 밖 요청의 차단 사유는 실행 결과에서 확인할 수 있어요.",
                                   .style = tarvikSettingsText(13, kReason)}));
  return TarvikSettingsPageFrame({.heading = "샌드박스",
                                  .subtitle = "에이전트는 정책 프록시를 거쳐 허용된 호스트에만 접속해요. 아래는 주요 경로예요.",
                                  .children = std::move(children)});
}

}  // namespace tarvik::views
