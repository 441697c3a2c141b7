#include "app/views/settings_page_frame.hpp"

#include "app/design/components/layout/card.hpp"
#include "app/views/tarvik_terminal_section.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::views {

namespace settings_page_frame_detail {

constexpr engine::Color kSubtitle{0xFFB1B5BA};
constexpr engine::Color kHint{0xFF90959B};
constexpr engine::Color kFailure{0xFFFD9286};

}  // namespace settings_page_frame_detail

engine::WidgetRef tarvikSettingsCard(engine::Key key, engine::WidgetList children, double spacing) {
  return kit::Card({.key = std::move(key),
                    .variant = CoreCardVariant::filled,
                    .style = CoreCardStyle{.padding = CoreEdgeInsets{.left = 24, .top = 22, .right = 24, .bottom = 22},
                                           .borderRadius = CoreBorderRadius::circular(16),
                                           .borderWidth = 0,
                                           .backgroundColor = CoreColor(0xFF1D2025),
                                           .sizing = CoreCardSizing::expand},
                    .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                             .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                             .spacing = spacing,
                                             .children = std::move(children)})});
}

engine::WidgetRef tarvikSettingsCardTitle(std::string text) {
  return engine::Text({.text = std::move(text), .style = tarvikSettingsText(16, std::nullopt, engine::FontWeight::w700)});
}

engine::WidgetRef tarvikSettingsHint(std::string text, engine::Key key) {
  return engine::Text(
      {.key = std::move(key), .text = std::move(text), .style = tarvikSettingsText(13, settings_page_frame_detail::kHint)});
}

engine::WidgetRef tarvikSettingsFailure(std::string text, engine::Key key, bool live) {
  engine::WidgetRef line = engine::Text(
      {.key = std::move(key), .text = std::move(text), .style = tarvikSettingsText(13, settings_page_frame_detail::kFailure)});
  if (live) line = engine::Semantics({.properties = {.liveRegion = true}, .child = std::move(line)});
  return line;
}

engine::WidgetRef TarvikSettingsPageFrame::build(engine::BuildContext&) const {
  using namespace settings_page_frame_detail;
  engine::WidgetList column{engine::Text(
      {.key = props.headingKey,
       .text = props.heading,
       .style = tarvikSettingsText(28, std::nullopt, engine::FontWeight::w700, -0.02)})};
  if (props.subtitle) {
    column.push_back(engine::Text({.text = *props.subtitle, .style = tarvikSettingsText(15, kSubtitle)}));
  }
  for (const engine::WidgetRef& child : props.children) column.push_back(child);
  if (props.error) {
    column.push_back(tarvikSettingsFailure(*props.error, props.errorKey, props.errorLive));
  }
  return engine::LayoutBuilder({.builder = [column = std::move(column)](engine::BuildContext&,
                                                                        const engine::BoxConstraints& c) {
    const double side = c.maxWidth >= kWideFrom ? 44 : 20;
    return engine::SingleChildScrollView(
        {.child = engine::Padding(
             {.padding = engine::EdgeInsets::only(side, 32, side, 32),
              .child = engine::Align(
                  {.alignment = engine::Alignment::topLeft(),
                   .child = engine::ConstrainedBox(
                       {.constraints = {.maxWidth = kMaxContentWidth},
                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                 .spacing = 18,
                                                 .children = column})})})})});
  }});
}

}  // namespace tarvik::views
