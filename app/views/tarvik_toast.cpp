#include "app/views/tarvik_toast.hpp"

#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/overlay/toast_layer.hpp"
#include "app/design/components/theme/theme.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <chrono>

namespace tarvik::views {

namespace {

constexpr double kToastMaxWidth = 420;
constexpr double kToastEdge = 24;

engine::TextStyle toastTextStyle(double size, double height, engine::FontWeight weight, engine::Color color) {
  engine::TextStyle style = tarvikFontStyle(kTarvikPretendard);
  style.fontSize = size;
  style.height = height;
  style.fontWeight = weight;
  style.letterSpacing = -0.01 * size;
  style.color = color;
  return style;
}

}  // namespace

engine::WidgetRef TarvikToast::build(engine::BuildContext&) const {
  const TarvikAlertToneStyle& tone = tarvikAlertToneStyle(props.tone);
  engine::WidgetList text{engine::Text(
      {.text = props.title, .style = toastTextStyle(14, 1.4, engine::FontWeight::w600, tone.title)})};
  if (props.message) {
    text.push_back(engine::Padding(
        {.padding = engine::EdgeInsets::only(0, 2),
         .child = engine::Text(
             {.text = *props.message, .style = toastTextStyle(13, 1.5, engine::FontWeight::w400, engine::Color(0xFFB1B5BA))})}));
  }
  if (!props.actions.empty()) {
    text.push_back(engine::Padding(
        {.padding = engine::EdgeInsets::only(0, 12),
         .child = engine::Wrap({.spacing = 8, .runSpacing = 8, .children = props.actions})}));
  }
  engine::WidgetRef close = kit::Button(
      {.child = props.closeIcon ? props.closeIcon : tarvikArtworkPicture("assets/alerts/close.svg", 16, 16),
       .onPressed = props.onClose,
       .variant = CoreButtonVariant::ghost,
       .size = CoreComponentSize::sm,
       .shape = CoreButtonShape::square,
       .style = CoreButtonStyle{.height = 32, .width = 32, .padding = CoreEdgeInsets::all(0)}});

  engine::WidgetRef row = engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::start,
       .children = {engine::ExcludeSemantics({.child = tarvikAlertGlyphDisc(props.tone)}), engine::SizedBox({.width = 12}),
                    engine::Expanded({.child = engine::Padding(
                                          {.padding = engine::EdgeInsets::only(0, 4),
                                           .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                    .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                    .children = std::move(text)})})}),
                    engine::SizedBox({.width = 8}),
                    engine::Semantics({.properties = {.label = std::string("닫기"), .button = true},
                                       .child = close})}});

  engine::WidgetRef card = engine::DecoratedBox(
      {.decoration = engine::BoxDecoration{.borderRadius = engine::BorderRadius::circular(14),
                                           .boxShadow = {engine::BoxShadow{.color = engine::Color(0x73000000),
                                                                           .offset = {0, 16},
                                                                           .blurRadius = 33.774}}},
       .child = tarvikAlertSurface(props.tone, engine::Padding({.padding = engine::EdgeInsets::fromLTRB(16, 14, 10, 14),
                                                               .child = row}))});
  return engine::Semantics(
      {.properties = {.liveRegion = true},
       .container = true,
       .child = engine::ConstrainedBox({.constraints = engine::BoxConstraints{.maxWidth = kToastMaxWidth}, .child = card})});
}

double tarvikToastWidthLimit(double availableWidth, double scaling) {
  return std::clamp(availableWidth - 2 * kToastEdge * scaling, 0.0, kToastMaxWidth);
}

engine::WidgetRef TarvikToastLayer::appBuilder(engine::BuildContext&, engine::WidgetRef child) {
  return TarvikToastLayer({.child = child ? std::move(child) : engine::SizedBox({.width = 0, .height = 0})});
}

engine::WidgetRef TarvikToastLayer::build(engine::BuildContext&) const {
  engine::WidgetRef child = props.child;
  return engine::LayoutBuilder({.builder = [child](engine::BuildContext& context, const engine::BoxConstraints& c) {
    const double limit = tarvikToastWidthLimit(c.maxWidth, kit::Theme::of(context).scaling());
    return kit::ToastLayer({.maxStackedEntries = 3,
                            .padding = engine::EdgeInsets::all(kToastEdge),
                            .expandMode = kit::ToastExpandMode::expandOnHover,
                            .collapsedScale = 0.9,
                            .expandingCurve = engine::Curves::easeOutCubic,
                            .expandingDuration = std::chrono::milliseconds(500),
                            .spacing = 8,
                            .toastConstraints = engine::BoxConstraints{.maxWidth = limit},
                            .child = child});
  }});
}

}  // namespace tarvik::views
