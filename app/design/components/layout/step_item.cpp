#include "app/design/components/layout/step_item.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

const char* stepStatusIconName(CoreStepStatus status) {
  switch (status) {
    case CoreStepStatus::done: return "circle-check";
    case CoreStepStatus::current: return "circle-dot";
    case CoreStepStatus::todo: return "circle";
    case CoreStepStatus::failed: return "circle-x";
  }
  return "circle";
}

ResolvedStepItem resolveStepItem(engine::BuildContext& context, CoreStepStatus status,
                                 const std::optional<CoreStepItemStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const CoreStepItemStyle s = resolveStyleChain(CoreStepItemStyle{}, {style});
  const CoreStepItemStyle& row = CoreStepItemStyle::defaultsByStatus().at(status);
  const auto text = [&](CoreTextStyleToken role, const std::optional<CoreTextStyle>& statusStyle,
                        const std::optional<CoreTextStyle>& own) {
    const CoreTextStyle t = CoreTextStyle{.token = role}.merge(statusStyle).merge(own);
    return CoreTextStyleToToolkit::toValue(
        t, theme, t.color ? std::optional(CoreColorToToolkit::toValue(theme.colorScheme().resolve(*t.color))) : std::nullopt);
  };
  return {.minHeight = s.minHeight.value_or(32) * k,
          .padding = CoreEdgeInsetsToToolkit::toGeometry(s.padding.value_or(CoreEdgeInsets{0, 6, 0, 6}), theme.geometry()) * k,
          .gap = CoreGapStyle{.gap = 10.0}.merge(s.gap),
          .noteGap = CoreGapStyle{.gap = 10.0},
          .iconStyle = CoreIconStyle{.size = 16.0}.merge(row.iconStyle).merge(s.iconStyle),
          .labelStyle = text(CoreTextStyleToken::labelLarge, row.titleTextStyle, s.titleTextStyle),
          .noteStyle = text(CoreTextStyleToken::labelSmall, row.detailTextStyle, s.detailTextStyle)};
}

engine::WidgetRef StepItem::build(engine::BuildContext& context) const {
  const ResolvedStepItem r = resolveStepItem(context, props.status, props.style);
  engine::WidgetList line{
      Icon({.name = {"lucide", stepStatusIconName(props.status)}, .style = r.iconStyle}),
      Gap({.style = r.gap}),
      engine::Expanded({.child = engine::Text({.text = props.label,
                                               .style = r.labelStyle,
                                               .softWrap = false,
                                               .overflow = engine::TextOverflow::ellipsis,
                                               .maxLines = 1})}),
  };
  if (props.note) {
    line.push_back(Gap({.style = r.noteGap}));
    line.push_back(engine::Text({.text = *props.note, .style = r.noteStyle, .softWrap = false, .maxLines = 1}));
  }
  return engine::ConstrainedBox(
      {.constraints = {.minHeight = r.minHeight},
       .child = engine::Padding(
           {.padding = r.padding,
            .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center, .children = std::move(line)})})});
}

}  // namespace tarvik::kit
