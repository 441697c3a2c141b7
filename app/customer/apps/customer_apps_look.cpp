#include "app/customer/apps/customer_apps_look.hpp"

#include "app/views/tarvik_fonts.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>

namespace tarvik {

AppsToneColours appsToneColours(AppsTone tone) {
  switch (tone) {
    case AppsTone::danger:
      return {engine::Color(0xFFFD9286u), engine::Color(0xFF3A1D22u)};
    case AppsTone::active:
      return {engine::Color(0xFF5FD27Fu), engine::Color(0xFF15301Fu)};
    case AppsTone::progress:
      return {engine::Color(0xFF7FB8FDu), engine::Color(0xFF172A47u)};
    case AppsTone::neutral:
      break;
  }
  return {engine::Color(0xFFB1B5BAu), engine::Color(0xFF2A2E34u)};
}

engine::TextStyle publicationTextStyle(const PublicationTextOptions& options) {
  engine::TextStyle style = views::tarvikFontStyle(options.mono ? views::kTarvikGeistMono : views::kTarvikPretendard);
  style.inherit = true;
  style.color = options.color.value_or(engine::Color(0xFFF4F5F6u));
  style.fontSize = options.size;
  style.fontWeight = options.weight;
  style.height = options.height;
  style.letterSpacing = options.mono ? 0.0 : (options.size >= 20 ? -0.02 : -0.01) * options.size;
  return style;
}

engine::WidgetRef appsThinBar(double fraction) {
  const double filled = std::clamp(fraction, 0.0, 1.0);
  return engine::ClipRRect(
      {.borderRadius = engine::BorderRadius::circular(2),
       .child = engine::Container(
           {.height = 4,
            .color = kAppsLine,
            .child = engine::Align({.alignment = engine::Alignment::centerLeft(),
                                    .child = engine::FractionallySizedBox(
                                        {.widthFactor = filled, .heightFactor = 1.0, .child = engine::ColoredBox({.color = kAppsBlue})})})})});
}

engine::WidgetRef appsComingSoonLine() {
  return publicationText("내 주소 연결과 스토어 출시는 준비 중이에요. 열리면 여기서 바로 시작할 수 있어요.",
                         {.key = engine::ValueKey("share.pro-soon"), .color = kAppsMuted, .size = 13});
}

engine::WidgetRef appsLiveMessage(const std::string& message) {
  return engine::Semantics({.key = engine::ValueKey("share.message"),
                            .properties = {.liveRegion = true},
                            .child = publicationText(message, {.size = 13})});
}

}  // namespace tarvik
