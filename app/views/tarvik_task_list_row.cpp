#include "app/views/tarvik_task_list_row.hpp"

#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/layout/list_row.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::views {

namespace task_list_row_detail {

using engine::WidgetRef;

constexpr std::uint32_t kSelectedRow = 0xFF272B31;
constexpr std::uint32_t kTitleColor = 0xFFF2F4F6;
constexpr std::uint32_t kDetailColor = 0xFF90959B;

/// The amber waiting mark a warning badge shows in place of its dot.
WidgetRef awaitingDot() {
  return engine::Container({.width = 8,
                            .height = 8,
                            .decoration = engine::BoxDecoration{.color = engine::Color(0xFFFFB020),
                                                                .border = engine::Border::all(engine::Color(0xFFFFF3D6), 1.5),
                                                                .shape = engine::BoxShape::circle}});
}

}  // namespace task_list_row_detail

engine::WidgetRef TarvikTaskListRow::build(engine::BuildContext& context) const {
  using namespace task_list_row_detail;
  const bool warning = props.tone == CoreBadgeTone::warning;
  WidgetRef badge = kit::Badge({.tone = props.tone,
                                .form = CoreBadgeForm::label,
                                .size = CoreComponentSize::md,
                                .label = engine::Text({.text = props.status}),
                                .icon = warning ? awaitingDot() : WidgetRef{},
                                .showDot = !warning});
  WidgetRef open = TarvikButton({.key = props.openKey, .label = "열기", .onPressed = props.onOpen, .height = 32});

  auto titleArea = [&](std::optional<int> maxLines) {
    engine::WidgetList lines{engine::Text({.text = props.title,
                                           .style = tarvikInterfaceText(14, engine::FontWeight::w600, kTitleColor),
                                           .overflow = maxLines ? std::optional(engine::TextOverflow::ellipsis) : std::nullopt,
                                           .maxLines = maxLines})};
    if (props.detail) {
      lines.push_back(engine::Text({.text = *props.detail,
                                    .style = tarvikInterfaceText(12, engine::FontWeight::w400, kDetailColor),
                                    .overflow = maxLines ? std::optional(engine::TextOverflow::ellipsis) : std::nullopt,
                                    .maxLines = maxLines}));
    }
    engine::WidgetList row;
    if (props.agentLogo) {
      row.push_back(props.agentLogo);
      row.push_back(engine::SizedBox({.width = 6}));
    }
    row.push_back(engine::Flexible({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                             .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                             .spacing = 2,
                                                             .children = std::move(lines)})}));
    return kit::Clickable({.child = engine::Row({.children = std::move(row)}), .onPressed = props.onOpen});
  };

  const double scale = engine::MediaQuery::textScaleFactorOf(context);
  const auto divider = kit::CoreColorToToolkit::toValue(kit::ThemeContext::colorScheme(context).surfaceContainerHigh());
  return engine::Container(
      {.color = engine::Color(props.selected ? kSelectedRow : 0x00000000),
       .child = engine::Column(
           {.mainAxisSize = engine::MainAxisSize::min,
            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
            .children = {engine::Container({.height = 1, .color = divider}),
                         engine::LayoutBuilder({.builder = [=](engine::BuildContext&, const engine::BoxConstraints& c)
                                                    -> WidgetRef {
                           if (c.maxWidth >= kTarvikTaskRowWideWidth * scale) {
                             return engine::Padding(
                                 {.padding = engine::EdgeInsets::symmetric(12, 10),
                                  .child = kit::ListRow({.children = {kit::ListCol({.child = badge}),
                                                                      kit::ListCol({.expand = true, .child = titleArea(2)}),
                                                                      kit::ListCol({.child = open})}})});
                           }
                           return engine::Padding(
                               {.padding = engine::EdgeInsets::symmetric(12, 10),
                                .child = engine::Column(
                                    {.mainAxisSize = engine::MainAxisSize::min,
                                     .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                     .spacing = 8,
                                     .children = {engine::Wrap({.spacing = 12,
                                                                .runSpacing = 8,
                                                                .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                                                .children = {badge, open}}),
                                                  titleArea(std::nullopt)}})});
                         }})}})});
}

}  // namespace tarvik::views
