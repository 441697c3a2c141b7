#include "app/views/tarvik_kanban_card.hpp"

#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/chip.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/layout/card.hpp"
#include "app/design/components/menu/tooltip.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::views {

namespace kanban_card_detail {

using engine::WidgetRef;

constexpr std::uint32_t kTitleColor = 0xFFF2F4F6;
constexpr std::uint32_t kGreyText = 0xFF90959B;

}  // namespace kanban_card_detail

std::string TarvikKanbanCard::accessibleLabel() const {
  std::string label = props.title + " · " + props.project;
  if (props.agentName) label += " · " + *props.agentName;
  label += " · " + props.status;
  if (props.detail) label += " · " + *props.detail;
  return label;
}

engine::WidgetRef TarvikKanbanCard::build(engine::BuildContext&) const {
  using namespace kanban_card_detail;
  const auto small = tarvikInterfaceText(12, engine::FontWeight::w400, kGreyText);

  engine::WidgetList tags{kit::Chip({.label = props.project,
                                     .labelMaxLines = 2,
                                     .color = CoreChipColor::neutral,
                                     .variant = CoreChipVariant::outlined,
                                     .emphasis = CoreChipEmphasis::high,
                                     .size = CoreChipSize::md,
                                     .shape = CoreChipShape::rounded})};
  if (props.agentLabel) {
    tags.push_back(props.agentLabel);
  } else if (props.agentName) {
    tags.push_back(engine::Row(
        {.mainAxisSize = engine::MainAxisSize::min,
         .spacing = 4,
         .children = {kit::Icon({.name = {"lucide", "sparkles"},
                                 .style = CoreIconStyle{.size = 13, .color = CoreColor(kGreyText)}}),
                      engine::Flexible({.child = engine::Text({.text = *props.agentName,
                                                               .style = small,
                                                               .overflow = engine::TextOverflow::ellipsis,
                                                               .maxLines = 1})})}}));
  }

  engine::WidgetList lines{
      engine::Padding({.padding = engine::EdgeInsets::only(0, 0, 16, 0),
                       .child = engine::Text({.text = props.title,
                                              .style = tarvikInterfaceText(14, engine::FontWeight::w600, kTitleColor),
                                              .overflow = engine::TextOverflow::ellipsis,
                                              .maxLines = 4})}),
      engine::Wrap({.spacing = 6, .runSpacing = 6, .crossAxisAlignment = engine::WrapCrossAlignment::center,
                    .children = std::move(tags)})};
  if (props.running) {
    lines.push_back(kit::Progress({.size = CoreProgressSize::sm,
                                   .tone = CoreProgressTone::primary,
                                   .style = CoreProgressStyle{.trackColor = CoreColor(CoreColorToken::surfaceContainerHigh)}}));
  }
  if (props.detail) {
    lines.push_back(engine::Text(
        {.text = *props.detail, .style = small, .overflow = engine::TextOverflow::ellipsis, .maxLines = 4}));
  }
  lines.push_back(engine::Text(
      {.text = props.status, .style = small, .overflow = engine::TextOverflow::ellipsis, .maxLines = 4}));

  WidgetRef card = engine::ExcludeSemantics(
      {.child = kit::Card({.variant = CoreCardVariant::filled,
                           .style = CoreCardStyle{.padding = CoreEdgeInsets::symmetric(14, 12),
                                                  .borderRadius = CoreBorderRadius::circular(12),
                                                  .backgroundColor = CoreColor(CoreColorToken::surfaceContainerLow),
                                                  .sizing = CoreCardSizing::expand},
                           .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                    .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                    .spacing = 8,
                                                    .children = std::move(lines)})})});
  WidgetRef open = engine::Semantics(
      {.properties = {.label = accessibleLabel()},
       .child = kit::Button({.key = props.cardKey,
                             .child = engine::SizedBox({}),
                             .onPressed = props.onOpen,
                             .variant = CoreButtonVariant::ghost,
                             .style = CoreButtonStyle{.borderRadius = CoreBorderRadius::circular(12),
                                                      .padding = CoreEdgeInsets::all(0)},
                             .expand = true})});
  WidgetRef menu = kit::Tooltip(
      {.message = "작업 메뉴",
       .child = engine::SizedBox(
           {.width = 32,
            .height = 32,
            .child = kit::Button({.key = props.menuKey,
                                  .child = kit::Icon({.name = {"lucide", "ellipsis"},
                                                      .style = CoreIconStyle{.size = 16, .color = CoreColor(kGreyText)}}),
                                  .onPressed = props.onMenu,
                                  .variant = CoreButtonVariant::ghost,
                                  .style = CoreButtonStyle{.padding = CoreEdgeInsets::all(0)}})})});
  return engine::SizedBox(
      {.width = kTarvikKanbanCardWidth,
       .child = engine::Stack({.children = {card, engine::Positioned::fill(open),
                                            engine::Positioned({.top = 9, .right = 6, .child = menu})}})});
}

}  // namespace tarvik::views
