#include "app/views/tarvik_about_section.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/views/settings_page_frame.hpp"
#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_terminal_section.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::views {

namespace about_section_detail {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kLogoFill{0xFF4395F5};
constexpr engine::Color kVersions{0xFFB1B5BA};

engine::Key aboutKey(std::string name) { return engine::ValueKey("tarvik.settings.about" + name); }

WidgetRef logoTile() {
  return engine::Container(
      {.key = aboutKey(".logo"),
       .width = 48,
       .height = 48,
       .alignment = engine::Alignment::center(),
       .decoration = engine::BoxDecoration{.color = kLogoFill, .borderRadius = engine::BorderRadius::circular(12)},
       .child = tarvikArtworkPicture("assets/brand/tarvik.svg", 32, 32, aboutKey(".artwork"))});
}

WidgetRef identityRow(const TarvikAboutSection::Props& p) {
  WidgetList lines{engine::Text(
      {.text = "Tarvik IDE", .style = tarvikSettingsText(20, std::nullopt, engine::FontWeight::w700, -0.02)})};
  if (p.versions) {
    engine::TextStyle mono = tarvikFontStyle(kTarvikD2Coding);
    mono.fontSize = 12;
    mono.color = kVersions;
    mono.height = 1.5;
    lines.push_back(engine::Text({.key = aboutKey(".versions"), .text = *p.versions, .style = mono}));
  }
  return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                      .spacing = 14,
                      .children = {logoTile(),
                                   engine::Expanded({.child = engine::Column(
                                                         {.mainAxisSize = engine::MainAxisSize::min,
                                                          .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                          .spacing = 2,
                                                          .children = std::move(lines)})})}});
}

WidgetRef buttons(const TarvikAboutSection::Props& p) {
  std::function<void()> openDocumentation;
  if (!p.openingDocumentation) openDocumentation = p.onOpenDocumentation;
  return engine::Wrap(
      {.spacing = 8,
       .runSpacing = 8,
       .children = {TarvikButton({.key = aboutKey(".updates"),
                                  .label = "업데이트 확인",
                                  .onPressed = p.onCheckForUpdates,
                                  .height = 40,
                                  .leading = kit::Icon({.name = IconName{"lucide", "refresh-cw"},
                                                        .style = CoreIconStyle{.size = 16}})}),
                    TarvikButton({.key = aboutKey(".documentation"),
                                  .label = p.openingDocumentation ? "여는 중…" : "문서 열기",
                                  .onPressed = std::move(openDocumentation),
                                  .quiet = true}),
                    TarvikButton({.key = aboutKey(".licenses"),
                                  .label = "라이선스",
                                  .onPressed = p.onShowLicenses,
                                  .quiet = true})}});
}

}  // namespace about_section_detail

engine::WidgetRef TarvikAboutSection::build(engine::BuildContext&) const {
  using namespace about_section_detail;
  WidgetList children;
  if (props.extra) children.push_back(props.extra);
  WidgetList card{identityRow(props),
                  engine::Text({.text = "말로 앱을 만들고 고치며, 이 컴퓨터에 있는 프로젝트는 코드로 다듬는 데스크톱 개발 환경이에요.",
                                .style = tarvikSettingsText(14)}),
                  buttons(props)};
  if (props.error) card.push_back(tarvikSettingsFailure(*props.error, aboutKey(".error"), true));
  children.push_back(tarvikSettingsCard(aboutKey(""), std::move(card), 10));
  return TarvikSettingsPageFrame({.heading = "정보", .headingKey = aboutKey(".heading"), .children = std::move(children)});
}

}  // namespace tarvik::views
